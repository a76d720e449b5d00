// The author credit line, shown on the title screen and in the panel corner.
#pragma once

inline constexpr const char* kAuthorCredit = "Orvandel contributors";
