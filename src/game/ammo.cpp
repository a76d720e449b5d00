/*
 * Creates projectiles and measures the turn between two headings.
 */
#include "game/ammo.h"

#include <cmath>

#include "platform/random_generator.h"

Ammo Ammo::Create(RandomGenerator& random, float x, float y, float angle, float xSpeed,
                  float ySpeed, std::uint8_t ammoType) {
  Ammo a;
  a.xValue = x, a.yValue = y, a.angleValue = angle;
  a.xSpeed = xSpeed, a.ySpeed = ySpeed;
  a.ammoType = ammoType;
  if (ammoType == kLaser)
    a.lifePoints = random.Float(1000, 1500);
  else if (ammoType == kRockets)
    a.lifePoints = random.Float(20000, 30000);
  else
    a.lifePoints = random.Float(60000, 70000);
  return a;
}

float Ammo::calculateRotate(float a, float b) {
  // The remainder lies between -360 and 360, so one correction is enough: from 350 to 10 it is
  // -340, which becomes 20; from 10 to 350 it is 340, which becomes -20.
  double d = std::fmod(static_cast<double>(b) - a, 360.0);
  if (d > 180) d -= 360;
  if (d <= -180) d += 360;
  return static_cast<float>(d);
}
