// The screens on which a player's seven keys are chosen anew, one prompt per key, ending
// with F3.
#pragma once

#include <optional>

#include "platform/platform.h"

class Player;

// Blocks until done; the keys chosen are kept in the settings (settings.h) and saved., then returns
// nothing. Esc at a prompt, the window's close button on any of the screens, or a termination
// signal leave at once, with that reason: the program is then to end.
[[nodiscard]] std::optional<Leave> setKeys(Player& player);

// Gives players 1 and 2 of the world's match the keys kept in the settings, where a player
// chose some; the help then shows the keys themselves.
void UseKeptKeys();
