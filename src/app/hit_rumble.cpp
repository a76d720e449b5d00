#include "app/hit_rumble.h"

#include <algorithm>
#include <cmath>

#include "game/match.h"
#include "platform/numeric.h"
#include "platform/platform.h"

namespace {

constexpr double kFullRumbleDamage = 576;  // a bomb hit
constexpr int kShortestMs = 100, kLongestMs = 300;

}  // namespace

ShipHealth ReadShipHealth(const Match& match) {
  ShipHealth h;
  if (match.ShipA() == nullptr) return h;
  h.lifePoints[0] = match.ShipA()->lifePoints;
  h.lifePoints[1] = match.ShipB()->lifePoints;
  return h;
}

RumbleStrength RumbleFor(double damage) {
  if (!(damage > 0)) return {0, 0};
  const double s = std::sqrt(std::min(damage / kFullRumbleDamage, 1.0));
  return {static_cast<float>(s), kShortestMs + SaturateToInt((kLongestMs - kShortestMs) * s)};
}

void RumbleForHits(const ShipHealth& before, const Match& match) {
  const ShipHealth after = ReadShipHealth(match);
  for (int i = 0; i < 2; ++i) {
    const double damage = static_cast<double>(before.lifePoints[i]) - after.lifePoints[i];
    if (!(damage > 0)) continue;
    const RumbleStrength r = RumbleFor(damage);
    RumblePad(i + 1, r.strength, r.ms);
  }
}
