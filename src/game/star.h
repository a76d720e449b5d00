// A backdrop star: a tinted glyph at a depth that slows its parallax motion.
#pragma once

#include <cstdint>

#include "game/tlist.h"
#include "platform/image.h"

class Camera;
class StarIndex;

class Star {
 public:
  std::int32_t xValue = 0;
  std::int32_t yValue = 0;
  std::int32_t zValue = 0;  // depth divisor, 1 (near) to 15 (far)
  std::uint8_t colorR = 0;
  std::uint8_t colorG = 0;
  std::uint8_t colorB = 0;
  std::uint8_t f = 0;  // frame of the star picture

  static Star Create(int x, int y, int z, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                     std::uint8_t f);
  // Where the glyph's handle lands in the view, parallax applied.
  int screenX(const Camera& view) const;
  int screenY(const Camera& view) const;
  void draw(const Camera& view, const TImage& image) const;
  // Draws those of the first `budget` stars of the list (the match's detail level; visible
  // or not, they count) that fall inside the view, in list order. The index finds them; it
  // is built again first when the list has changed since.
  static void drawList(const TList<Star>& list, StarIndex& index, const Camera& view,
                       const TImage& image, int budget);
};
