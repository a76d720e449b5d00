/*
 * Turns a pass's hit events into pad rumbles: DamageOf sums the damage per ship, and RumbleForHits
 * shakes the pad of each ship with a positive sum, unless its bit is set in felt.
 */
#include "app/hit_rumble.h"

#include <algorithm>
#include <array>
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

// The damage of each ship's hits together.
std::array<double, 2> DamageOf(const GameEvents& events) {
  std::array<double, 2> damage{0, 0};
  for (const GameEvent& e : events)
    if (IsHit(e.kind) && (e.ship == 1 || e.ship == 2)) damage[e.ship - 1] += e.strength;
  return damage;
}

}  // namespace

RumbleStrength RumbleFor(double damage) {
  // Written as a negation so that NaN also gives no rumble.
  if (!(damage > 0)) return {0, 0};
  // Damage 144 is a quarter of the full 576; the root makes it 0.5, so the pad shakes at half
  // strength for 100 + 200 * 0.5 = 200 ms.
  const double s = std::sqrt(std::min(damage / kFullRumbleDamage, 1.0));
  return {static_cast<float>(s), kShortestMs + SaturateToInt((kLongestMs - kShortestMs) * s)};
}

std::uint8_t ShipsHit(const GameEvents& events) {
  const std::array<double, 2> damage = DamageOf(events);
  return static_cast<std::uint8_t>((damage[0] > 0 ? 1 : 0) | (damage[1] > 0 ? 2 : 0));
}

void RumbleForHits(const GameEvents& events, std::uint8_t felt) {
  const std::array<double, 2> damage = DamageOf(events);
  for (int i = 0; i < 2; ++i) {
    if (!(damage[i] > 0) || (felt >> i & 1) != 0) continue;
    const RumbleStrength r = RumbleFor(damage[i]);
    RumblePad(i + 1, r.strength, r.ms);
  }
}
