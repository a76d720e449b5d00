// A projectile in a player's view: the frame of its kind, turned to its heading.
#include "game/ammo.h"
#include "game/player.h"
#include "platform/numeric.h"
#include "platform/platform.h"

int Ammo::draw(const Player& player, const TImage& image) {
  SetColor(255, 255, 255);
  SetAlpha(1);
  const auto p = player.viewPoint(xValue, yValue);
  if (!p) return 0;
  SetDrawAngle(angleValue);
  BlitImage(image, static_cast<float>(p->x), static_cast<float>(p->y), ammoType);
  return 0;
}

int Ammo::drawList(TList<Ammo>& list, const Player& player, const TImage& image) {
  list.ForEach([&](Ammo& a) { a.draw(player, image); });
  return 0;
}

bool SetKindColor(std::uint8_t ammoType) {
  static constexpr float kColours[3][3] = {{0, 0, 255}, {0, 255, 0}, {255, 255, 0}};
  if (ammoType > kBombs) return false;
  SetColor(kColours[ammoType][0], kColours[ammoType][1], kColours[ammoType][2]);
  return true;
}
