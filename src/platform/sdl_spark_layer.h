// Many one-pixel points shown with one textured quad instead of one GL point each: the
// points are composited on the CPU, in order, into a premultiplied layer over their
// bounding box, and the layer is drawn once with "over" blending. Compositing "over" is
// associative, so the result is that of drawing each point in turn, up to the 8-bit
// rounding of the layer and of the frame buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/backend.h"

class SdlSparkLayer {
 public:
  // Forgets the texture; call when the GL context that held it is gone.
  void Reset() { texture_ = 0, textureW_ = textureH_ = 0; }

  // Draws the points inside `clip` (and the display) with blend mode 1 or 3. Needs the
  // scissor set to `clip`; leaves texturing and blending on, the layer's texture bound and
  // the blend function at source-alpha.
  void Draw(const Spark* sparks, std::size_t count, const Rect& clip, int blend, int displayW,
            int displayH);

 private:
  bool EnsureTexture(int displayW, int displayH);

  unsigned texture_ = 0;
  int textureW_ = 0, textureH_ = 0;
  std::vector<float> layer_;  // premultiplied red, green, blue and coverage, 0..1
  std::vector<std::uint8_t> bytes_;
};
