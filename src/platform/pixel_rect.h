// A rectangle of whole screen pixels: [x, x + width) x [y, y + height).
#pragma once

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};
