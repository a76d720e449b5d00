// A flying ship in a player's view: its picture turned to its heading, its number upright.
#include "game/player.h"
#include "game/ship.h"
#include "platform/numeric.h"
#include "platform/platform.h"

void Ship::draw(const Camera& view) const {
  SetColor(255, 255, 255);
  SetAlpha(1);
  const auto p = view.viewPoint(xValue, yValue);
  if (!p || isAlive == 0) return;
  SetDrawAngle(angleValue);
  if (image != nullptr) BlitImage(*image, static_cast<float>(p->x), static_cast<float>(p->y), 0);
  SetDrawAngle(0);
  PrintText(IntToText(number), static_cast<float>(p->x - 4.0), static_cast<float>(p->y - 5.0));
}

void Ship::drawList(const TList<Ship>& list, const Camera& view) {
  list.ForEach([&](const Ship& s) { s.draw(view); });
}
