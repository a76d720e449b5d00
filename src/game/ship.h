// A player's spacecraft. Angles are degrees; heading a points along (cos a, sin a) with y
// down the screen, so 0 points right, 270 up, and a growing angle turns clockwise.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "game/ammo.h"
#include "game/tlist.h"
#include "platform/image.h"

class Camera;
struct Match;

// What a ship starts and comes back with. Ship n (1 or 2) starts and respawns at
// ShipStartX(n), on the x axis, nose up; after a respawn it turns twice as fast as at the start.
struct ShipDrive {
  float acceleration, angleAccel, speedMax;
};
inline constexpr ShipDrive kStartDrive{50, 100, 200};
inline constexpr ShipDrive kRespawnDrive{50, 200, 200};
inline constexpr float kShipLifePoints = 1000;
inline constexpr float kShipSize = 48;
inline constexpr float kShipStartY = 0;
inline constexpr float kShipStartAngle = 270;
inline float ShipStartX(int number) {
  return static_cast<float>(static_cast<double>(number) * 1000 - 1500);
}
// The stock of each weapon slot: laser heat (ms), rocket salvos, bomb charge.
inline constexpr std::array<float, 3> kAmmoMax{6000, 16, 1};
inline constexpr float kBombChargeAtStart = 0.5f;
inline constexpr std::array<float, 3> kAmmoUseTimeMax{100, 1000, 30000};

class Ship {
 public:
  std::string name;
  std::int32_t playerNumber = 0;  // the player who flies it; 0: none
  std::int32_t number = 0;        // 1 or 2: label, marker and respawn point
  float xValue = 0;
  float yValue = 0;
  float angleValue = 0;  // never wrapped
  float xSpeed = 0;
  float ySpeed = 0;
  float angleSpeed = 0;
  float acceleration = 0;
  float angleAccel = 0;
  float speedMax = 0;  // kept for the record; nothing limits the speed
  float size = 0;
  // Frame 0 is the picture and hit shape. One of the match's fixed pictures, which never
  // change while it plays, so a copy of the match may share it.
  const TImage* image = nullptr;
  std::array<float, 3> ammo{};  // laser heat (ms), rocket salvos, bomb charge
  std::array<float, 3> ammoMax{};
  std::array<float, 3> ammoUseTime{};     // gameTime of the last release
  std::array<float, 3> ammoUseTimeMax{};  // least interval; for bombs the regrowth period
  std::int32_t lifeAttempts = 0;          // counts the present life
  float lifePoints = 0;
  float respawnTimeout = 0;
  std::int32_t isAlive = 0;

  // From half its limit on the laser cannot fire and heats on until it passes the limit.
  double laserLockHeat() const { return static_cast<double>(ammoMax[kLaser]) / 2; }

  // Takes life points and shows an explosion in the match where the blow lands.
  void damage(Match& match, float amount, float x, float y);
  // Regrowth, motion, smoke, death, smouldering and respawn for one frame.
  void update(Match& match, float frameTime);
  void draw(const Camera& view) const;
  static void updateList(Match& match, float frameTime);
  static void drawList(const TList<Ship>& list, const Camera& view);
  static Ship Create(const std::string& name, int playerNumber, int number, float x, float y,
                     float angle, float acceleration, float angleAccel, float speedMax,
                     const TImage* image, float lifePoints, float lifeAttempts);
  void Remake(const std::string& name, int number, float x, float y, float angle,
              float acceleration, float angleAccel, float speedMax, const TImage* image,
              float lifePoints);

  bool operator==(const Ship&) const = default;
};
