// The screens on which a player's seven keys are chosen anew, one prompt per key, ending
// with F3. Blocks until done; Esc at a prompt, or the window's close button on any of the
// screens, ends the program.
#pragma once

class Player;

void setKeys(Player& player);
