// What the title and the screens below it share: lines that can be chosen with a key or,
// once a pad has been used, with a marker that the d-pad (or the left stick) moves and A
// chooses; B goes back.
#pragma once

#include <span>
#include <string_view>

#include "platform/platform.h"

// A line that can be chosen: its key, and where it is drawn (its top, in pixels).
struct ChoosableLine {
  int key = 0;
  float y = 0;
};

// Whether a pad has moved or chosen on a screen since the program began (or since
// ForgetPadUse): only then is the marker drawn.
bool PadUsedOnScreens();
void ForgetPadUse();

// Draws the marker around line `marked` of `lines` when a pad has been used; the width is
// the longest line's, in the font's 8-pixel cells.
void DrawMarker(std::span<const ChoosableLine> lines, int marked, int widthChars);

// What a screen is to do with a key or a pad's button.
struct MenuInput {
  // The key pressed; A on a pad gives the marked line's key, B gives `backKey` and Start
  // `startKey` (as AwaitMenuInput was told). 0 when `redraw` is set or `leave` is.
  int key = 0;
  bool redraw = false;  // the marker moved: draw the screen again and wait again
  bool fromPad = false;
  std::optional<Leave> leave = std::nullopt;
};
// Waits for a key, a pad's button, the close button or a termination signal. The d-pad's up
// and down (and the left stick) move `marked` over `lines`, wrapping around.
MenuInput AwaitMenuInput(std::span<const ChoosableLine> lines, int& marked, int backKey,
                         int startKey);
