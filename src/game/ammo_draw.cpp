// A projectile in a player's view: the frame of its kind, turned to its heading.
#include "game/ammo.h"
#include "game/player.h"
#include "platform/numeric.h"
#include "platform/platform.h"

// Colour and alpha are set for each projectile, so what was drawn before cannot tint or fade it.
// One for which the view gives no point is skipped.
void Ammo::draw(const Camera& view, const TImage& image) const {
  SetColor(255, 255, 255);
  SetAlpha(1);
  const auto p = view.viewPoint(xValue, yValue);
  if (!p) return;
  SetDrawAngle(angleValue);
  BlitImage(image, static_cast<float>(p->x), static_cast<float>(p->y), ammoType);
}

void Ammo::drawList(const TList<Ammo>& list, const Camera& view, const TImage& image) {
  list.ForEach([&](const Ammo& a) { a.draw(view, image); });
}

bool SetKindColor(std::uint8_t ammoType) {
  static constexpr float kColours[3][3] = {{0, 0, 255}, {0, 255, 0}, {255, 255, 0}};
  // Has to come before the lookup, as a kind above the bomb would read past the three rows.
  if (ammoType > kBombs) return false;
  SetColor(kColours[ammoType][0], kColours[ammoType][1], kColours[ammoType][2]);
  return true;
}
