#include "game/star.h"

#include "game/player.h"
#include "game/world.h"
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
  int sx = SaturateToInt(player.convertXZ(static_cast<float>(xValue), static_cast<float>(zValue)));
  int sy = SaturateToInt(player.convertYZ(static_cast<float>(yValue), static_cast<float>(zValue)));
  if (player.insideView(sx, sy)) {
    SetColor(colorR, colorG, colorB);
    BlitImage(image, static_cast<float>(sx), static_cast<float>(sy), f);
  }
  return 0;
}

int Star::drawList(TList<Star>& list, const Player& player, const TImage& image) {
  const int budget = world().detailLevel;
  int count = 0;
  list.ForEach([&](Star& star) {
    star.draw(player, image);
    return ++count < budget;
  });
  return 0;
}
