// A batch point: one pixel with its own colour and opacity, drawn with the batch's blend
// mode and clip rectangle.
#pragma once

#include <algorithm>
#include <cstdint>

struct Spark {
  int x = 0, y = 0;
  std::uint8_t r = 255, g = 255, b = 255;
  float alpha = 1;  // 0..1, as ClampAlpha leaves it
};

// Opacity as the drawing state keeps it: above 1 becomes 1, anything not >= 0 (negative or
// NaN) becomes 0.
inline float ClampAlpha(float alpha) {
  return alpha >= 0 ? std::min(alpha, 1.0f) : 0.0f;
}
