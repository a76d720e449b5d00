// A flying ship in a player's view: its picture turned to its heading, its number upright.
#include "game/player.h"
#include "game/ship.h"
#include "platform/numeric.h"
#include "platform/platform.h"

int Ship::draw(const Player& player) {
  SetColor(255, 255, 255);
  SetAlpha(1);
  const auto p = player.viewPoint(xValue, yValue);
  if (!p || isAlive == 0) return 0;
  SetDrawAngle(angleValue);
  if (image != nullptr) BlitImage(*image, static_cast<float>(p->x), static_cast<float>(p->y), 0);
  SetDrawAngle(0);
  PrintText(IntToText(number), static_cast<float>(p->x - 4.0), static_cast<float>(p->y - 5.0));
  return 0;
}

int Ship::drawList(TList<Ship>& list, const Player& player) {
  list.ForEach([&](Ship& s) { s.draw(player); });
  return 0;
}
