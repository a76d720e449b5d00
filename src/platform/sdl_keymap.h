// Windows virtual-key codes for SDL scancodes.
#pragma once

// The virtual-key code (1..255) of the key at the physical position `scancode` (an
// SDL_Scancode value), or 0 for keys the game has no code for.
int VirtualKeyFromScancode(int scancode);
