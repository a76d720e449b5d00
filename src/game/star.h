// A backdrop star: a tinted glyph at a depth that slows its parallax motion.
#pragma once

#include <cstdint>

#include "game/tlist.h"
#include "platform/image.h"

class Player;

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
  int draw(const Player& player, const TImage& image);
  // Draws the first `budget` stars of the list (the world's detail level), visible or not.
  static int drawList(TList<Star>& list, const Player& player, const TImage& image, int budget);
};
