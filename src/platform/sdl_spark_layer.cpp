#include "platform/sdl_spark_layer.h"

#include <SDL_opengl.h>

#include <algorithm>
#include <cstdint>

#include "platform/gl_texture.h"

namespace {

std::uint8_t UnitToByte(float v) {
  return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

}  // namespace

bool SdlSparkLayer::EnsureTexture(int displayW, int displayH) {
  const std::int64_t w = NextPowerOfTwo(displayW), h = NextPowerOfTwo(displayH);
  if (textures_[0] != 0 && w <= textureW_ && h <= textureH_) return true;
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  if (w > maxSize || h > maxSize) return false;
  if (textures_[0] == 0) glGenTextures(static_cast<GLsizei>(kTextures), textures_.data());
  for (unsigned texture : textures_) {
    glBindTexture(GL_TEXTURE_2D, texture);
    SetTextureSampling(GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0,
                 GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  }
  textureW_ = static_cast<int>(w), textureH_ = static_cast<int>(h);
  return true;
}

bool SdlSparkLayer::Draw(const Spark* sparks, std::size_t count, const Rect& clip, int blend,
                         int displayW, int displayH) {
  const std::int64_t cx0 = std::max<std::int64_t>(clip.x, 0);
  const std::int64_t cy0 = std::max<std::int64_t>(clip.y, 0);
  const std::int64_t cx1 = std::min<std::int64_t>(std::int64_t{clip.x} + clip.width, displayW);
  const std::int64_t cy1 = std::min<std::int64_t>(std::int64_t{clip.y} + clip.height, displayH);
  if (cx0 >= cx1 || cy0 >= cy1) return true;

  // The bounding box of the points that land, so that the layer is no larger than needed.
  std::int64_t x0 = cx1, y0 = cy1, x1 = cx0, y1 = cy0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::int64_t x = sparks[i].x, y = sparks[i].y;
    const bool in = x >= cx0 && x < cx1 && y >= cy0 && y < cy1;
    x0 = in ? std::min(x0, x) : x0, x1 = in ? std::max(x1, x + 1) : x1;
    y0 = in ? std::min(y0, y) : y0, y1 = in ? std::max(y1, y + 1) : y1;
  }
  if (x0 >= x1 || y0 >= y1) return true;
  const std::size_t w = static_cast<std::size_t>(x1 - x0), h = static_cast<std::size_t>(y1 - y0);
  // Uploading and blending the layer costs the driver about as much per layer pixel as a
  // point costs per point over this many pixels; sparser batches go as points.
  constexpr std::size_t kPixelsPerPoint = 32;
  if (w * h > count * kPixelsPerPoint) return false;
  if (!EnsureTexture(displayW, displayH)) return false;

  // The points inside, grouped by bands of rows with each band's in drawing order: every
  // pixel gets its points in the same order, and compositing walks the layer a band at a
  // time instead of jumping about all of it (which cost a cache miss per point).
  constexpr std::int64_t kBandRows = 8;
  const std::size_t bands = static_cast<std::size_t>((y1 - y0 + kBandRows - 1) / kBandRows);
  bandStart_.assign(bands + 1, 0);
  for (std::size_t i = 0; i < count; ++i) {
    const Spark& s = sparks[i];
    if (s.x < x0 || s.x >= x1 || s.y < y0 || s.y >= y1) continue;
    ++bandStart_[static_cast<std::size_t>((s.y - y0) / kBandRows) + 1];
  }
  for (std::size_t b = 0; b < bands; ++b) bandStart_[b + 1] += bandStart_[b];
  banded_.resize(bandStart_[bands]);
  for (std::size_t i = 0; i < count; ++i) {
    const Spark& s = sparks[i];
    if (s.x < x0 || s.x >= x1 || s.y < y0 || s.y >= y1) continue;
    banded_[bandStart_[static_cast<std::size_t>((s.y - y0) / kBandRows)]++] = s;
  }

  // Only the pixels the points touch are composited and cleared again afterwards: each
  // gets a slot of four floats, premultiplied red, green, blue and coverage.
  if (slot_.size() < w * h) slot_.resize(w * h, kNoSlot);
  if (bytes_.size() < w * h * 4) bytes_.resize(w * h * 4, 0);
  touched_.clear();
  sums_.clear();
  for (const Spark& s : banded_) {
    const std::size_t at =
        static_cast<std::size_t>(s.y - y0) * w + static_cast<std::size_t>(s.x - x0);
    if (slot_[at] == kNoSlot) {
      slot_[at] = static_cast<std::uint32_t>(touched_.size());
      touched_.push_back(static_cast<std::uint32_t>(at));
      sums_.insert(sums_.end(), 4, 0.0f);
    }
    float* px = &sums_[std::size_t{slot_[at]} * 4];
    const float a = s.alpha;
    const float r = s.r / 255.0f, g = s.g / 255.0f, b = s.b / 255.0f;
    if (blend == 3) {
      // This point over what lies below it in the layer.
      const float keep = 1 - a;
      px[0] = r * a + px[0] * keep, px[1] = g * a + px[1] * keep, px[2] = b * a + px[2] * keep;
      px[3] = a + px[3] * keep;
    } else if (a >= 0.5f) {
      px[0] = r, px[1] = g, px[2] = b, px[3] = 1;  // the mask replaces
    }
  }
  for (std::size_t t = 0; t < touched_.size(); ++t)
    for (int c = 0; c < 4; ++c)
      bytes_[std::size_t{touched_[t]} * 4 + c] = UnitToByte(sums_[t * 4 + c]);

  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, textures_[next_]);
  next_ = (next_ + 1) % kTextures;
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_RGBA,
                  GL_UNSIGNED_BYTE, bytes_.data());
  uploadedPixels_ += w * h;
  for (std::uint32_t at : touched_) {
    slot_[at] = kNoSlot;
    std::fill_n(&bytes_[std::size_t{at} * 4], 4, std::uint8_t{0});
  }
  glDisable(GL_ALPHA_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);  // the layer is premultiplied
  const float u1 = static_cast<float>(w) / static_cast<float>(textureW_);
  const float v1 = static_cast<float>(h) / static_cast<float>(textureH_);
  const float left = static_cast<float>(x0), top = static_cast<float>(y0);
  const float right = static_cast<float>(x1), bottom = static_cast<float>(y1);
  glColor4f(1, 1, 1, 1);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0), glVertex2f(left, top);
  glTexCoord2f(u1, 0), glVertex2f(right, top);
  glTexCoord2f(u1, v1), glVertex2f(right, bottom);
  glTexCoord2f(0, v1), glVertex2f(left, bottom);
  glEnd();
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  return true;
}
