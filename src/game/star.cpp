#include "game/star.h"

#include "game/player.h"
#include "game/star_index.h"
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

int Star::screenX(const Player& player) const {
  return SaturateToInt(player.convertXZ(static_cast<float>(xValue), static_cast<float>(zValue)));
}

int Star::screenY(const Player& player) const {
  return SaturateToInt(player.convertYZ(static_cast<float>(yValue), static_cast<float>(zValue)));
}

int Star::draw(const Player& player, const TImage& image) const {
  const auto p = player.viewPoint(static_cast<float>(xValue), static_cast<float>(yValue),
                                  static_cast<float>(zValue));
  if (p) {
    SetColor(colorR, colorG, colorB);
    BlitImage(image, static_cast<float>(p->x), static_cast<float>(p->y), f);
  }
  return 0;
}

int Star::drawList(TList<Star>& list, const Player& player, const TImage& image, int budget) {
  // Stars come first in a view, after whatever drew last: upright, opaque, blended. Set
  // once here, since a star itself changes only the colour.
  SetAlpha(1);
  SetDrawAngle(0);
  SetBlend(3);
  // Stars never move, so the index outlives frames; a changed list is indexed again.
  static StarIndex index;
  if (!index.IsBuiltFrom(list)) index.Build(list);
  index.Draw(player, budget, image);
  return 0;
}
