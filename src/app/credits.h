// Lines shown both on the title screen and in the panel corner.
#pragma once

inline constexpr const char* kGameForLine = "Game for 2 players";
inline constexpr const char* kVersionLine = "Orvandel version 1.0";
inline constexpr const char* kAuthorCredit = "Orvandel contributors";
