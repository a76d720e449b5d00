/*
 * Create fills a new ship from its arguments and the weapon constants; Remake puts an existing one
 * back into flight and leaves the rest as it was, such as lifeAttempts, which Die has already
 * lowered.
 */
#include "game/ship.h"

#include "platform/numeric.h"

Ship Ship::Create(const std::string& name, int playerNumber, int number, float x, float y,
                  float angle, float acceleration, float angleAccel, float speedMax,
                  const TImage* image, float lifePoints, float lifeAttempts) {
  Ship s;
  s.name = name;
  s.playerNumber = playerNumber;
  s.number = number;
  s.xValue = x, s.yValue = y, s.angleValue = angle;
  s.acceleration = acceleration, s.angleAccel = angleAccel, s.speedMax = speedMax;
  s.image = image;
  s.lifePoints = lifePoints;
  s.lifeAttempts = SaturateToInt(lifeAttempts);
  s.ammoUseTime = {0, 0, 0};
  s.size = kShipSize;
  s.ammoMax = kAmmoMax;
  // Bombs regrow by t / 30000 a frame, so from 0.5 the charge reaches its limit of 1 after 15000
  // ms.
  s.ammo = {0, kAmmoMax[kRockets], kBombChargeAtStart};
  s.ammoUseTimeMax = kAmmoUseTimeMax;
  s.isAlive = 1;
  return s;
}

void Ship::Remake(const std::string& newName, int newNumber, float x, float y, float angle,
                  float newAcceleration, float newAngleAccel, float newSpeedMax, const TImage*,
                  float newLifePoints) {
  // The ship keeps the picture it was created with.
  name = newName;
  number = newNumber;
  xValue = x, yValue = y, angleValue = angle;
  acceleration = newAcceleration, angleAccel = newAngleAccel, speedMax = newSpeedMax;
  // A wreck keeps drifting and turning, so without this the new life would start with its motion.
  xSpeed = ySpeed = angleSpeed = 0;
  lifePoints = newLifePoints;
  size = kShipSize;
  ammo[kLaser] = 0;
  // Relies on the limits Create stored; a default-built ship would get 0 rockets.
  ammo[kRockets] = ammoMax[kRockets];
  ammo[kBombs] = kBombChargeAtStart;
  isAlive = 1;
}
