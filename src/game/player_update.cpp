// A player's actions turned into steering, thrust and weapon release. Called by the frame
// loop after the projectiles and before the ships, so new projectiles first move next frame.
#include <algorithm>
#include <array>

#include "game/ammo.h"
#include "game/match.h"
#include "game/pad_actions.h"
#include "game/particle.h"
#include "game/player.h"
#include "game/ship.h"
#include "platform/numeric.h"
#include "platform/platform.h"

namespace {

constexpr float kTurnLimit = 360;
constexpr double kLaserSide = 65, kRocketSide = 65;

// Two laser shots from both sides of the nose, the right-hand one first. Each velocity
// component has its own jitter and muzzle speed; the y draws come first.
void ReleaseLaserPair(Match& match, const Ship& s, double a, double r) {
  RandomGenerator& random = match.random;
  for (double o : {kLaserSide, -kLaserSide}) {
    double jy = random.Float(-0.25f, 0.25f);
    double vy = random.Float(500, 540);
    double jx = random.Float(-0.5f, 0.5f);
    double vx = random.Float(500, 540);
    match.ammoList.AddLast(
        Ammo::Create(random, static_cast<float>(s.xValue + CosDeg(a + o) * (r - 4)),
                     static_cast<float>(s.yValue + SinDeg(a + o) * (r - 4)), static_cast<float>(a),
                     static_cast<float>(s.xSpeed + CosDeg(a + jx) * vx),
                     static_cast<float>(s.ySpeed + SinDeg(a + jy) * vy), kLaser));
  }
}

// Two rockets, the left-hand one first.
void ReleaseRocketPair(Match& match, const Ship& s, double a, double r) {
  RandomGenerator& random = match.random;
  for (double o : {-kRocketSide, kRocketSide}) {
    double j = a + random.Float(-1, 1);
    double v = random.Float(400, 440);
    match.ammoList.AddLast(
        Ammo::Create(random, static_cast<float>(s.xValue + CosDeg(a + o) * (r - 2)),
                     static_cast<float>(s.yValue + SinDeg(a + o) * (r - 2)), static_cast<float>(a),
                     static_cast<float>(s.xSpeed + CosDeg(j) * v),
                     static_cast<float>(s.ySpeed + SinDeg(j) * v), kRockets));
  }
}

// One bomb straight ahead of the nose; it never homes on the ship that released it.
void ReleaseBomb(Match& match, const Ship& s, double a, double r) {
  double j = a + match.random.Float(-1, 1);
  double v = match.random.Float(200, 300);
  Ammo bomb = Ammo::Create(match.random, static_cast<float>(s.xValue + CosDeg(a) * (r + 8)),
                           static_cast<float>(s.yValue + SinDeg(a) * (r + 8)),
                           static_cast<float>(a), static_cast<float>(s.xSpeed + CosDeg(j) * v),
                           static_cast<float>(s.ySpeed + SinDeg(j) * v), kBombs);
  bomb.sourceShip = s.number;
  match.ammoList.AddLast(bomb);
}

// Below half the limit the laser can fire; holding the key heats it, releasing it cools it
// twice as fast. From half the limit on it keeps heating, key or not, until it passes the
// limit and drops to cold.
void UpdateLaser(Match& match, Ship& s, bool held, double dt, float t, double a, double r) {
  double heat = s.ammo[kLaser];
  const double limit = s.ammoMax[kLaser];
  const double lock = s.laserLockHeat();
  if (held) {
    if (t - static_cast<double>(s.ammoUseTime[kLaser]) > s.ammoUseTimeMax[kLaser] && heat < lock) {
      s.ammoUseTime[kLaser] = t;
      ReleaseLaserPair(match, s, a, r);
      match.events.push_back({GameEventKind::kLaserPair, s.number, s.xValue, s.yValue, 1});
    }
    heat += dt;
    if (heat > limit) heat = 0;
  } else {
    heat = heat < lock ? heat - 2 * dt : heat + dt;
    if (heat < 0) heat = 0;
    if (heat > limit) heat = 0;
  }
  const bool wasLocked = s.ammo[kLaser] >= lock;
  s.ammo[kLaser] = static_cast<float>(heat);
  if (!wasLocked && s.ammo[kLaser] >= lock)
    match.events.push_back({GameEventKind::kLaserLock, s.number, s.xValue, s.yValue, 1});
}

}  // namespace

void Player::update(Match& match, float frameTime) const {
  Ship* ship = match.FindShip(shipNumber);
  if (ship == nullptr || ship->isAlive == 0) return;
  Ship& s = *ship;
  const double dt = frameTime;
  const float t = static_cast<float>(match.gameTime);
  const double turnStep = s.angleAccel * dt / 250;

  if (actions[PilotAction::kTurnAnticlockwise])
    s.angleSpeed = static_cast<float>(s.angleSpeed - turnStep);
  if (actions[PilotAction::kTurnClockwise])
    s.angleSpeed = static_cast<float>(s.angleSpeed + turnStep);

  // Centering brakes the rotation and stops it at 0, never reversing it.
  if (actions[PilotAction::kCentering]) {
    if (s.angleSpeed < 0)
      s.angleSpeed = static_cast<float>(std::min(0.0, s.angleSpeed + turnStep));
    else if (s.angleSpeed > 0)
      s.angleSpeed = static_cast<float>(std::max(0.0, s.angleSpeed - turnStep));
  }
  s.angleSpeed = std::clamp(s.angleSpeed, -kTurnLimit, kTurnLimit);

  const double a = s.angleValue;
  const double r = s.size / 2.0;
  if (actions[PilotAction::kThrust]) {
    s.xSpeed = static_cast<float>(s.xSpeed + CosDeg(a) * dt * s.acceleration / 1000);
    s.ySpeed = static_cast<float>(s.ySpeed + SinDeg(a) * dt * s.acceleration / 1000);
    Particle::makeAcceleration(match, frameTime, static_cast<float>(s.xValue - CosDeg(a) * (r - 4)),
                               static_cast<float>(s.yValue - SinDeg(a) * (r - 4)), s.xSpeed,
                               s.ySpeed, s.angleValue);
  }

  UpdateLaser(match, s, actions[PilotAction::kLaser], dt, t, a, r);

  if (actions[PilotAction::kRockets] && s.ammo[kRockets] >= 1 &&
      t - static_cast<double>(s.ammoUseTime[kRockets]) > s.ammoUseTimeMax[kRockets]) {
    s.ammoUseTime[kRockets] = t;
    ReleaseRocketPair(match, s, a, r);
    match.events.push_back({GameEventKind::kRocketPair, s.number, s.xValue, s.yValue, 1});
    s.ammo[kRockets] = static_cast<float>(s.ammo[kRockets] - 1.0);
  }

  if (actions[PilotAction::kBomb] && s.ammo[kBombs] >= 1) {
    s.ammoUseTime[kBombs] = t;
    ReleaseBomb(match, s, a, r);
    match.events.push_back({GameEventKind::kBombReleased, s.number, s.xValue, s.yValue, 1});
    s.ammo[kBombs] = static_cast<float>(s.ammo[kBombs] - 1.0);
  }
}

PilotActions HeldKeyActions(const Player& player) {
  PilotActions held;
  for (int i = 0; i < kPilotActionCount; ++i)
    held.Set(static_cast<PilotAction>(i), IsDown(player.*kKeyActions[i].key) != 0);
  return held;
}

std::array<PilotActions, 2> ReadPilotActions(const TList<Player>& players) {
  std::array<PilotActions, 2> actions;
  int seat = 0;
  players.ForEach([&](const Player& p) {
    if (seat < 2) (actions[seat] = HeldKeyActions(p)) |= PadActions(PadOf(seat + 1));
    ++seat;
  });
  return actions;
}

void Player::updateList(Match& match, float frameTime) {
  match.playerList.ForEach([&](const Player& p) { p.update(match, frameTime); });
}
