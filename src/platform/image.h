// Decoded pictures and read-back pixel maps.
#pragma once

#include <cstdint>
#include <vector>

// 0xAARRGGBB, the layout ReadPixel returns.
using Argb = std::uint32_t;

// A picture cut into equal frames. Pixels stay in memory so that hit tests and turned
// copies are computed in software; a backend may keep its own copy (a texture) keyed by id.
struct TImage {
  int width = 0;   // of one frame
  int height = 0;  // of one frame
  float handleX = 0;
  float handleY = 0;
  std::uint64_t id = 0;                   // unique per loaded image, 0 for an empty one
  std::vector<std::vector<Argb>> frames;  // each width * height, rows from the top

  int FrameCount() const { return static_cast<int>(frames.size()); }
  bool HasFrame(int frame) const { return frame >= 0 && frame < FrameCount(); }
};

struct TPixmap {
  int width = 0;
  int height = 0;
  std::vector<Argb> pixels;  // rows from the top
};
