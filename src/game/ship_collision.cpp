#include "game/ship_collision.h"

#include <cmath>

#include "game/match.h"
#include "platform/numeric.h"
#include "platform/platform.h"

void CollideShips(Match& match) {
  Ship* a = match.ShipA();
  Ship* b = match.ShipB();
  if (a == nullptr || a == b || a->isAlive == 0 || b->isAlive == 0) return;
  if (a->image == nullptr || b->image == nullptr) return;
  if (!PixelOverlap(*a->image, SaturateToInt(a->xValue), SaturateToInt(a->yValue), 0, a->angleValue,
                    1, 1, *b->image, SaturateToInt(b->xValue), SaturateToInt(b->yValue), 0,
                    b->angleValue, 1, 1))
    return;

  // Each ship is pushed away from the other by half the vector between their centres and
  // hurt by three times its length, so a glancing contact hurts more than a deep one.
  const double dx = static_cast<double>(b->xValue) - a->xValue;
  const double dy = static_cast<double>(b->yValue) - a->yValue;
  const double dist = std::sqrt(dx * dx + dy * dy);
  const double angle = Atan2Deg(dy, dx);
  a->xSpeed = static_cast<float>(a->xSpeed - CosDeg(angle) * dist / 2);
  a->ySpeed = static_cast<float>(a->ySpeed - SinDeg(angle) * dist / 2);
  b->xSpeed = static_cast<float>(b->xSpeed + CosDeg(angle) * dist / 2);
  b->ySpeed = static_cast<float>(b->ySpeed + SinDeg(angle) * dist / 2);

  const float damage = static_cast<float>(dist * 3);
  a->damage(match, damage, static_cast<float>(a->xValue + dx / 3),
            static_cast<float>(a->yValue + dy / 3));
  b->damage(match, damage, static_cast<float>(b->xValue - dx / 3),
            static_cast<float>(b->yValue - dy / 3));
  for (const Ship* s : {a, b})
    match.events.push_back({GameEventKind::kShipsCollide, s->number, s->xValue, s->yValue, damage});
}
