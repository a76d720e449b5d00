/*
 * Turns a star's world position into screen coordinates through the camera and draws its tinted
 * frame there. drawList sets the alpha, angle and blend shared by the whole batch, brings the
 * index up to date and lets it call draw for the stars it picks, so draw itself sets nothing but
 * the colour.
 */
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

int Star::screenX(const Camera& view) const {
  return SaturateToInt(view.convertXZ(static_cast<float>(xValue), static_cast<float>(zValue)));
}

int Star::screenY(const Camera& view) const {
  return SaturateToInt(view.convertYZ(static_cast<float>(yValue), static_cast<float>(zValue)));
}

void Star::draw(const Camera& view, const TImage& image) const {
  const auto p = view.viewPoint(static_cast<float>(xValue), static_cast<float>(yValue),
                                static_cast<float>(zValue));
  if (p) {
    SetColor(colorR, colorG, colorB);
    BlitImage(image, static_cast<float>(p->x), static_cast<float>(p->y), f);
  }
}

void Star::drawList(const TList<Star>& list, StarIndex& index, const Camera& view,
                    const TImage& image, int budget) {
  // Stars come first in a view, after whatever drew last: upright, opaque, blended. Set
  // once here, since a star itself changes only the colour.
  SetAlpha(1);
  SetDrawAngle(0);
  SetBlend(3);
  // The stamp also changes when a modifiable element is merely handed out, so a non-const First or
  // ForEach on the list leads to a rebuild here even if it altered nothing.
  if (!index.IsBuiltFrom(list)) index.Build(list);
  index.Draw(view, budget, image);
}
