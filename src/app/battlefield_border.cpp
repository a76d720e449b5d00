#include "app/battlefield_border.h"

#include "game/world.h"

void ApplyBorderRule() {
  World& w = world();
  // Damage comes in whole units per 16 ms, so frames shorter than that cost a ship nothing.
  const float shipDamage = static_cast<float>(w.frameTime / 16);
  w.shipList.ForEach([&](Ship& s) {
    if (!OutsideSquare(s.xValue, s.yValue, kFieldHalf)) return;
    s.damage(shipDamage, s.xValue, s.yValue);
    w.events.push_back({GameEventKind::kBorderDamage, s.number, s.xValue, s.yValue, shipDamage});
  });
  const double ageing = 4.0 * static_cast<double>(w.frameTime);
  w.ammoList.ForEach([&](Ammo& a) {
    if (OutsideSquare(a.xValue, a.yValue, kFieldHalf))
      a.lifePoints = static_cast<float>(a.lifePoints - ageing);
  });
}
