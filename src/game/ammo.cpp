#include "game/ammo.h"

#include <cmath>

#include "platform/platform.h"

Ammo Ammo::Create(float x, float y, float angle, float xSpeed, float ySpeed,
                  std::uint8_t ammoType) {
  Ammo a;
  a.xValue = x, a.yValue = y, a.angleValue = angle;
  a.xSpeed = xSpeed, a.ySpeed = ySpeed;
  a.ammoType = ammoType;
  if (ammoType == kLaser)
    a.lifePoints = RandomFloat(1000, 1500);
  else if (ammoType == kRockets)
    a.lifePoints = RandomFloat(20000, 30000);
  else
    a.lifePoints = RandomFloat(60000, 70000);
  return a;
}

float Ammo::calculateRotate(float a, float b) {
  double d = std::fmod(static_cast<double>(b) - a, 360.0);
  if (d > 180) d -= 360;
  if (d <= -180) d += 360;
  return static_cast<float>(d);
}
