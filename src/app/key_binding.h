// The screens on which a player's seven keys are chosen anew, one prompt per key, ending
// with F3.
#pragma once

#include <optional>

#include "platform/platform.h"

class Player;

// Blocks until done, then returns nothing. Esc at a prompt, the window's close button on
// any of the screens, or a termination signal leave at once, with that reason: the
// program is then to end.
[[nodiscard]] std::optional<Leave> setKeys(Player& player);
