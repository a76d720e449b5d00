#include "game/star.h"

#include "game/player.h"
#include "platform/numeric.h"
#include "platform/platform.h"

Star Star::Create(int x, int y, int z, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                  std::uint8_t f) {
  Star s;
  s.xValue = x, s.yValue = y, s.zValue = z;
  s.colorR = r, s.colorG = g, s.colorB = b;
  s.f = f;
  return s;
}

int Star::draw(const Player& player, const TImage& image) {
  const auto p = player.viewPoint(static_cast<float>(xValue), static_cast<float>(yValue),
                                  static_cast<float>(zValue));
  if (p) {
    // Stars come first in a view, after whatever drew last: upright, opaque, blended.
    SetColor(colorR, colorG, colorB);
    SetAlpha(1);
    SetDrawAngle(0);
    SetBlend(3);
    BlitImage(image, static_cast<float>(p->x), static_cast<float>(p->y), f);
  }
  return 0;
}

int Star::drawList(TList<Star>& list, const Player& player, const TImage& image, int budget) {
  int count = 0;
  list.ForEach([&](Star& star) {
    star.draw(player, image);
    return ++count < budget;
  });
  return 0;
}
