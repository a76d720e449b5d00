// What the X server shows in an SDL window (kept apart: Xlib's macros clash with the
// platform's names).
#pragma once

#include <cstdint>
#include <vector>

struct SDL_Window;

// The window's top-left width x height pixels as 0xFFRRGGBB, rows from the top; empty if
// the window is not an X11 one or cannot be read.
std::vector<std::uint32_t> ShownPixels(SDL_Window* window, int width, int height);

// Sends the window a press (or release) of the key W as the X server's own event, from a
// connection of its own, and waits until the server has handled it. False if the window is
// not an X11 one.
bool SendKeyW(SDL_Window* window, bool press);
