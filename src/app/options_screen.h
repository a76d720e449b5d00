// The options screen, reached from the title: sound, the computer's skill, the renderer and
// new keys for either player. Every change is kept in the settings and saved at once.
#pragma once

#include <optional>

#include "platform/platform.h"

// Shows the options until Esc or B goes back to the title (nothing returned), or the close
// button or a termination signal (the reason to leave).
[[nodiscard]] std::optional<Leave> RunOptionsScreen();
// Prints the options' lines as they stand.
void DrawOptionsLines();
