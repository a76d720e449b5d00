// Projectile flight, bomb homing, hits and expiry. Called by the frame loop first in each
// frame's updates, before players and ships.
#include <algorithm>
#include <cmath>

#include "game/ammo.h"
#include "game/match.h"
#include "game/particle.h"
#include "game/projectile_grid.h"
#include "game/ship.h"
#include "platform/numeric.h"
#include "platform/platform.h"

namespace {

// Kinds above the bomb live, fly, hit and explode as a bomb does (see Create); only when
// two projectiles meet are they no bomb.
std::uint8_t KindOf(const Ammo& a) {
  return std::min<std::uint8_t>(a.ammoType, kBombs);
}

constexpr float kShipDamage[3] = {12, 192, 576};
constexpr GameEventKind kHitEvent[3] = {GameEventKind::kLaserHit, GameEventKind::kRocketHit,
                                        GameEventKind::kBombHit};
constexpr float kExplosionCount[3] = {5, 64, 128};
constexpr double kBombLaserCost = 10000;
constexpr double kAmmoBox = 8;

bool Touch(const TImage& image, const Ammo& a, const Ammo& b) {
  return PixelOverlap(image, SaturateToInt(a.xValue), SaturateToInt(a.yValue), a.ammoType,
                      a.angleValue, 1, 1, image, SaturateToInt(b.xValue), SaturateToInt(b.yValue),
                      b.ammoType, b.angleValue, 1, 1) != 0;
}

// Two projectiles that touch: same kinds, or two without a bomb, end each other; a bomb
// survives a laser shot at a cost in life, ends with a rocket and ends any other kind.
void Settle(Ammo& a, Ammo& b) {
  const std::uint8_t ka = a.ammoType, kb = b.ammoType;
  if (ka == kb || (ka != kBombs && kb != kBombs)) {
    a.lifePoints = b.lifePoints = 0;
    return;
  }
  Ammo& bomb = ka == kBombs ? a : b;
  Ammo& other = ka == kBombs ? b : a;
  other.lifePoints = 0;
  if (other.ammoType == kLaser)
    bomb.lifePoints = static_cast<float>(bomb.lifePoints - kBombLaserCost);
  else if (other.ammoType == kRockets)
    bomb.lifePoints = 0;
}

bool HitsShip(const TImage& ammoImage, const Ammo& a, const Ship& s) {
  if (s.isAlive == 0 || s.image == nullptr) return false;
  if (!(std::fabs(static_cast<double>(s.xValue) - a.xValue) < s.size &&
        std::fabs(static_cast<double>(s.yValue) - a.yValue) < s.size))
    return false;
  return PixelOverlap(*s.image, SaturateToInt(s.xValue), SaturateToInt(s.yValue), 0, s.angleValue,
                      1, 1, ammoImage, SaturateToInt(a.xValue), SaturateToInt(a.yValue), a.ammoType,
                      a.angleValue, 1, 1) != 0;
}

// The nearest flying ship other than the one that released the bomb; ties keep the earlier.
const Ship* BombTarget(const Match& match, const Ammo& bomb) {
  const Ship* target = nullptr;
  double best = 0;
  match.shipList.ForEach([&](const Ship& s) {
    if (s.isAlive == 0 || (bomb.sourceShip != 0 && s.number == bomb.sourceShip)) return;
    double d = std::hypot(static_cast<double>(s.xValue) - bomb.xValue,
                          static_cast<double>(s.yValue) - bomb.yValue);
    if (target == nullptr || d < best) target = &s, best = d;
  });
  return target;
}

// Turns toward where the target will be (led by up to one second) and thrusts hard only
// when already pointing within 5 degrees of it.
void Home(Match& match, Ammo& bomb, double t) {
  const Ship* target = BombTarget(match, bomb);
  if (target == nullptr) return;
  match.events.push_back(
      {GameEventKind::kBombHoming, target->number, bomb.xValue, bomb.yValue,
       static_cast<float>(std::hypot(static_cast<double>(target->xValue) - bomb.xValue,
                                     static_cast<double>(target->yValue) - bomb.yValue))});
  const double rvx = static_cast<double>(target->xSpeed) - bomb.xSpeed;
  const double rvy = static_cast<double>(target->ySpeed) - bomb.ySpeed;
  const double lead = std::min(std::hypot(rvx, rvy) / 200, 1.0);
  const float desired =
      static_cast<float>(Atan2Deg(static_cast<double>(target->yValue) - bomb.yValue + rvy * lead,
                                  static_cast<double>(target->xValue) - bomb.xValue + rvx * lead));
  const double diff = Ammo::calculateRotate(desired, bomb.angleValue);
  if (std::fabs(diff) < t / 10)
    bomb.angleValue = desired;
  else
    bomb.angleValue =
        static_cast<float>(diff >= 0 ? bomb.angleValue - t / 4 : bomb.angleValue + t / 4);
  const double f = std::fabs(diff) < 5 ? 1.0 / 6 : 1.0 / 64;
  const double a = bomb.angleValue;
  bomb.xSpeed = static_cast<float>(bomb.xSpeed + CosDeg(a) * t * f);
  bomb.ySpeed = static_cast<float>(bomb.ySpeed + SinDeg(a) * t * f);
  Particle::makeAcceleration(match, static_cast<float>(t * f),
                             static_cast<float>(bomb.xValue + CosDeg(a + 180) * 4),
                             static_cast<float>(bomb.yValue + SinDeg(a + 180) * 4), bomb.xSpeed,
                             bomb.ySpeed, bomb.angleValue);
}

void Thrust(Match& match, Ammo& rocket, double t) {
  const double a = rocket.angleValue;
  rocket.xSpeed = static_cast<float>(rocket.xSpeed + CosDeg(a) * t / 2);
  rocket.ySpeed = static_cast<float>(rocket.ySpeed + SinDeg(a) * t / 2);
  Particle::makeAcceleration(match, static_cast<float>(t / 8),
                             static_cast<float>(rocket.xValue - CosDeg(a) * 8),
                             static_cast<float>(rocket.yValue - SinDeg(a) * 8), rocket.xSpeed,
                             rocket.ySpeed, rocket.angleValue);
}

}  // namespace

void Ammo::update(Match& match, const TImage& image, float frameTime) {
  const double t = frameTime;
  xValue = static_cast<float>(xValue + xSpeed * t / 1000);
  yValue = static_cast<float>(yValue + ySpeed * t / 1000);
  lifePoints = static_cast<float>(lifePoints - t);

  // Every flying ship it overlaps is hit, the releasing one included.
  const std::uint8_t kind = KindOf(*this);
  match.shipList.ForEach([&](Ship& s) {
    if (!HitsShip(image, *this, s)) return;
    s.damage(match, kShipDamage[kind], xValue, yValue);
    match.events.push_back({kHitEvent[kind], s.number, xValue, yValue, kShipDamage[kind]});
    lifePoints = -1;
  });

  if (kind == kRockets)
    Thrust(match, *this, t);
  else if (kind == kBombs)
    Home(match, *this, t);

  if (lifePoints <= 0)
    Particle::makeExplosion(match, kExplosionCount[kind], xValue, yValue, xSpeed, ySpeed);
}

void Ammo::meet(const TImage& image, Ammo& a, Ammo& b) {
  if (Touch(image, a, b)) Settle(a, b);
}

void Ammo::updateList(Match& match, const TImage& image, float frameTime) {
  TList<Ammo>& list = match.ammoList;
  // A projectile leaves the list only at its own turn, so one already spent still meets
  // the later ones, and a pair that still touches is settled again from the other side.
  // The grid gives each projectile the same partners, in list order, that a walk over
  // the whole list would; update neither adds projectiles nor removes others, so the
  // walk below meets the grid's entries in their order.
  ProjectileGrid grid;
  grid.Build(list, kAmmoBox);
  std::size_t turn = 0;
  list.ForEach([&](Ammo& a) {
    const std::size_t i = turn++;
    const bool filed = i < grid.Size() && &grid.At(i) == &a;  // always, as said above
    if (filed) {
      grid.ForEachNear(i, [&](Ammo& b) {
        const bool bothFlying = a.lifePoints > 0 && b.lifePoints > 0;
        meet(image, a, b);
        if (bothFlying && (a.lifePoints <= 0 || b.lifePoints <= 0))
          match.events.push_back({GameEventKind::kProjectilesMeet, 0, a.xValue, a.yValue, 1});
      });
    }
    a.update(match, image, frameTime);
    if (filed) grid.Moved(i);
    if (a.lifePoints <= 0) {
      if (filed) grid.Drop(i);
      list.Remove(a);
    }
  });
}
