// Many one-pixel points shown with one textured quad instead of one GL point each: the
// points are composited on the CPU, in order, into a premultiplied layer over their
// bounding box, and the layer is drawn once with "over" blending. Compositing "over" is
// associative, so the result is that of drawing each point in turn, up to the 8-bit
// rounding of the layer and of the frame buffer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/backend.h"

class SdlSparkLayer {
 public:
  // Forgets the textures; call when the GL context that held them is gone.
  void Reset() { textures_ = {}, next_ = 0, textureW_ = textureH_ = 0; }

  // Draws the points inside `clip` (and the display) with blend mode 1 or 3. Needs the
  // scissor set to `clip`; leaves texturing and blending on, the layer's texture bound and
  // the blend function at source-alpha. False, having drawn nothing, when the points are too
  // sparse for a layer to pay (or the display too large for a texture): draw them singly.
  bool Draw(const Spark* sparks, std::size_t count, const Rect& clip, int blend, int displayW,
            int displayH);
  // The layer pixels uploaded so far, over all draws.
  std::uint64_t UploadedPixels() const { return uploadedPixels_; }

 private:
  bool EnsureTexture(int displayW, int displayH);

  // Draws take the textures in turn. A software rasterizer such as llvmpipe draws a frame's
  // commands later, on threads of its own, and an upload into a texture that a queued draw
  // still reads makes it finish all of them first; with one texture each view's layer of a
  // frame has its own, and the layers are uploaded without waiting.
  static constexpr std::size_t kTextures = 4;
  std::array<unsigned, kTextures> textures_{};
  std::size_t next_ = 0;  // the texture the next draw takes
  int textureW_ = 0, textureH_ = 0;
  std::uint64_t uploadedPixels_ = 0;
  static constexpr std::uint32_t kNoSlot = 0xFFFFFFFFu;
  // Per layer pixel, its place in touched_, or kNoSlot; all kNoSlot between draws.
  std::vector<std::uint32_t> slot_;
  std::vector<std::size_t> bandStart_;  // per band of rows, where its points begin in banded_
  std::vector<Spark> banded_;           // the points inside, band by band
  std::vector<std::uint32_t> touched_;  // layer pixels the points reach, first touch first
  std::vector<float> sums_;          // per touched pixel: premultiplied red, green, blue, coverage
  std::vector<std::uint8_t> bytes_;  // the layer as uploaded; all zero between draws
};
