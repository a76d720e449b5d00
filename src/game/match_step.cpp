/*
 * Advances a match by one frame, each step working in place on the shared Match. The steps take
 * their time from match.frameTime, which StepMatch does not set, so BeginFrame has to run first
 * and once only, since each call adds to gameTime. Projectiles move before the frame's new actions
 * are handed out.
 */
#include "game/match_step.h"

#include <algorithm>

#include "game/battlefield_border.h"
#include "game/computer_pilot.h"
#include "game/match.h"
#include "game/scenery.h"
#include "game/ship_collision.h"

namespace {
constexpr int kDetailPerMs = 64;
constexpr int kSlowFrame = 20;
}  // namespace

void BeginFrame(Match& match, std::int64_t step) {
  match.events.clear();
  match.frameTime = step;
  match.gameTime += step;
}

// The bursts of sparks a step makes are held and settled together, on every core when they
// are many (ParticleList::BurstHold).
void StepProjectiles(Match& match, const Scenery& scenery) {
  const ParticleList::BurstHold hold(match.particleList);
  Ammo::updateList(match, scenery.ammoImage, static_cast<float>(match.frameTime));
}

void GiveActions(Match& match, const std::array<PilotActions, 2>& actions) {
  int seat = 0;
  // The index stops at 1, so a longer player list would reuse the second entry, not read past the
  // array.
  match.playerList.ForEach([&](Player& p) { p.actions = actions[std::min(seat++, 1)]; });
  FlyComputerPilots(match);
}

void StepShips(Match& match) {
  const float t = static_cast<float>(match.frameTime);
  const ParticleList::BurstHold hold(match.particleList);
  Player::updateList(match, t);
  Ship::updateList(match, t);
  Particle::updateList(match.particleList, match.random, t);
  // Lowered last, so bursts made earlier in this step are sized by the old level.
  match.detailLevel = LowerDetailAfter(match.frameTime, match.detailLevel);
}

void StepContacts(Match& match) {
  CollideShips(match);
  ApplyBorderRule(match);
}

void StepMatch(Match& match, const Scenery& scenery, const std::array<PilotActions, 2>& actions) {
  StepProjectiles(match, scenery);
  GiveActions(match, actions);
  StepShips(match);
  StepContacts(match);
}

int LowerDetailAfter(std::int64_t stepMs, int detail) {
  // A 120 ms step takes 100 * 64 = 6400 off: 16384 becomes 9984.
  if (stepMs > kSlowFrame)
    detail = static_cast<int>(
        std::max<std::int64_t>(kDetailMin, detail - (stepMs - kSlowFrame) * kDetailPerMs));
  return std::max(detail, kDetailMin);
}
