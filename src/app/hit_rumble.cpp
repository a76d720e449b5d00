#include "app/hit_rumble.h"

#include <algorithm>
#include <cmath>

#include "platform/numeric.h"
#include "platform/platform.h"

namespace {

constexpr double kFullRumbleDamage = 576;  // a bomb hit
constexpr int kShortestMs = 100, kLongestMs = 300;

bool IsHit(GameEventKind kind) {
  return kind == GameEventKind::kLaserHit || kind == GameEventKind::kRocketHit ||
         kind == GameEventKind::kBombHit || kind == GameEventKind::kShipsCollide;
}

}  // namespace

RumbleStrength RumbleFor(double damage) {
  if (!(damage > 0)) return {0, 0};
  const double s = std::sqrt(std::min(damage / kFullRumbleDamage, 1.0));
  return {static_cast<float>(s), kShortestMs + SaturateToInt((kLongestMs - kShortestMs) * s)};
}

void RumbleForHits(const GameEvents& events) {
  double damage[2] = {0, 0};
  for (const GameEvent& e : events)
    if (IsHit(e.kind) && (e.ship == 1 || e.ship == 2)) damage[e.ship - 1] += e.strength;
  for (int i = 0; i < 2; ++i) {
    if (!(damage[i] > 0)) continue;
    const RumbleStrength r = RumbleFor(damage[i]);
    RumblePad(i + 1, r.strength, r.ms);
  }
}
