// Ship motion, damage, death and respawn. Called by the frame loop after the projectiles
// and the players have been updated, before the frame is drawn.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "game/match.h"
#include "game/particle.h"
#include "game/ship.h"
#include "platform/near_sine_cosine.h"
#include "platform/numeric.h"
#include "platform/platform.h"
#include "platform/random_generator.h"

namespace {

constexpr float kSmokeBelow = 512;
constexpr float kRespawnDelay = 5000;
constexpr int kFireballSparks = 1024;

// `count` glowing sparks thrown from around the ship: the fireball and the smouldering wreck.
// Each draws seven numbers: its place's angle and distance, its flight's angle and speed
// (squared), its life, green and red. Four at a time: their numbers drawn together, their
// places and speeds worked out together (AroundDeg).
void EmitEmbers(Match& match, const Ship& s, float radius, float speed, int count) {
  constexpr int kDraws = 7;
  std::uint32_t raw[4 * kDraws];
  const double sx = s.xValue, sy = s.yValue, sxs = s.xSpeed, sys = s.ySpeed;
  const lanes4::Doubles x0 = {sx, sx, sx, sx}, y0 = {sy, sy, sy, sy};
  const lanes4::Doubles xSpeed0 = {sxs, sxs, sxs, sxs}, ySpeed0 = {sys, sys, sys, sys};
  for (int first = 0; first < count; first += 4) {
    const int lanes = std::min(4, count - first);
    match.random.Fill(raw, static_cast<std::size_t>(kDraws * lanes));
    lanes4::Doubles a{}, r{}, b{}, v{};
    for (int j = 0; j < lanes; ++j) {
      const std::uint32_t* d = raw + kDraws * j;
      a[j] = RandomGenerator::FloatOf(d[0], 0, 360);
      r[j] = RandomGenerator::FloatOf(d[1], 0, radius);
      b[j] = RandomGenerator::FloatOf(d[2], 0, 360);
      const double w = RandomGenerator::FloatOf(d[3], 0, speed);
      v[j] = w * w;
    }
    lanes4::Floats x, y, xSpeed, ySpeed;
    AroundDeg(x0, y0, a, r, x, y), AroundDeg(xSpeed0, ySpeed0, b, v, xSpeed, ySpeed);
    for (int j = 0; j < lanes; ++j) {
      const std::uint32_t* d = raw + kDraws * j;
      const float life = static_cast<float>(RandomGenerator::IntOf(d[4], 1000, 10000));
      const float green = static_cast<float>(RandomGenerator::IntOf(d[5], 0, 63));
      const float red = static_cast<float>(RandomGenerator::IntOf(d[6], 128, 255));
      match.particleList.AddLast(
          Particle::Create(x[j], y[j], xSpeed[j], ySpeed[j], red, green, 0, life, 1));
    }
  }
}

// The ship's picture, turned as the ship is, bursts into one spark per visible pixel.
void ShatterPicture(Match& match, const Ship& s) {
  if (s.image == nullptr || !s.image->HasFrame(0)) return;
  const int m = std::max(s.image->width, s.image->height);
  const int n = SaturateToInt(std::ceil(m * std::sqrt(2.0)));
  const int h = n / 2;
  const TPixmap turned = TurnImage(*s.image, 0, s.angleValue, n);
  for (int py = 0; py < turned.height; ++py) {
    for (int px = 0; px < turned.width; ++px) {
      const std::uint32_t c = ReadPixel(turned, px, py) & 0xFFFFFFu;
      if (c == 0) continue;
      const double dx = px - h, dy = py - h;
      double k = match.random.Float(0, 2);
      k = k * k * k * k;
      double life = match.random.Float(10, 100);
      life *= life;
      match.particleList.AddLast(Particle::Create(
          static_cast<float>(s.xValue + dx), static_cast<float>(s.yValue + dy),
          static_cast<float>(s.xSpeed + dx * k), static_cast<float>(s.ySpeed + dy * k),
          static_cast<float>((c >> 16) & 0xFF), static_cast<float>((c >> 8) & 0xFF),
          static_cast<float>(c & 0xFF), static_cast<float>(life), 1));
    }
  }
}

void Die(Match& match, Ship& s) {
  s.lifePoints = 0;
  if (s.lifeAttempts > INT_MIN) --s.lifeAttempts;
  s.isAlive = 0;
  s.respawnTimeout = kRespawnDelay;
  EmitEmbers(match, s, s.size / 2, 100, kFireballSparks);
  ShatterPicture(match, s);
  match.events.push_back({GameEventKind::kShipBreaks, s.number, s.xValue, s.yValue, 1});
}

void Respawn(Ship& s) {
  const ShipDrive& d = kRespawnDrive;
  s.Remake(s.name, s.number, ShipStartX(s.number), kShipStartY, kShipStartAngle, d.acceleration,
           d.angleAccel, d.speedMax, s.image, kShipLifePoints);
}

}  // namespace

void Ship::damage(Match& match, float amount, float x, float y) {
  lifePoints = static_cast<float>(static_cast<double>(lifePoints) - amount);
  Particle::makeExplosion(match, static_cast<float>(amount / 4.0), x, y, xSpeed, ySpeed);
}

void Ship::update(Match& match, float frameTime) {
  const double t = frameTime;
  ammo[kRockets] = static_cast<float>(ammo[kRockets] + t / 10000);
  if (ammo[kRockets] > ammoMax[kRockets]) ammo[kRockets] = ammoMax[kRockets];
  ammo[kBombs] = static_cast<float>(ammo[kBombs] + t / ammoUseTimeMax[kBombs]);
  if (ammo[kBombs] > ammoMax[kBombs]) ammo[kBombs] = ammoMax[kBombs];

  xValue = static_cast<float>(xValue + xSpeed * t / 1000);
  yValue = static_cast<float>(yValue + ySpeed * t / 1000);
  angleValue = static_cast<float>(angleValue + angleSpeed * t / 1000);

  if (isAlive != 0) {
    if (lifePoints < kSmokeBelow)
      Particle::makeExplosion(match, static_cast<float>(t / 5), xValue, yValue, xSpeed, ySpeed);
    if (lifePoints > 0) return;
    // A ship that dies is a wreck for the rest of this update too.
    Die(match, *this);
  }

  // A wreck takes no more harm, drifts on, smoulders and comes back while lives remain.
  lifePoints = 0;
  respawnTimeout = static_cast<float>(respawnTimeout - t);
  if (respawnTimeout <= 0) {
    if (lifeAttempts > 0) {
      Respawn(*this);
      match.events.push_back({GameEventKind::kRespawn, number, xValue, yValue, 1});
    }
    return;
  }
  // The frame keeps effectLevel within 0..1: one ember per frame, two at full effects.
  const int extra = std::min(SaturateToInt(match.effectLevel), 1);
  EmitEmbers(match, *this, size / 8, 8, extra + 1);
}

void Ship::updateList(Match& match, float frameTime) {
  match.shipList.ForEach([&](Ship& s) { s.update(match, frameTime); });
}
