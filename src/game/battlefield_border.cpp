#include "game/battlefield_border.h"

#include "game/match.h"

void ApplyBorderRule(Match& match) {
  // Damage comes in whole units per 16 ms, so frames shorter than that cost a ship nothing.
  const float shipDamage = static_cast<float>(match.frameTime / 16);
  match.shipList.ForEach([&](Ship& s) {
    if (!OutsideSquare(s.xValue, s.yValue, kFieldHalf)) return;
    s.damage(match, shipDamage, s.xValue, s.yValue);
    match.events.push_back(
        {GameEventKind::kBorderDamage, s.number, s.xValue, s.yValue, shipDamage});
  });
  const double ageing = 4.0 * static_cast<double>(match.frameTime);
  match.ammoList.ForEach([&](Ammo& a) {
    if (OutsideSquare(a.xValue, a.yValue, kFieldHalf))
      a.lifePoints = static_cast<float>(a.lifePoints - ageing);
  });
}
