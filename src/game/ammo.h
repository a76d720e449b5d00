// A projectile in flight: laser shot, rocket or bomb. The kind is also the frame of the ammo
// picture that draws it and gives its shape for hit tests.
#pragma once

#include <cstdint>

#include "game/tlist.h"
#include "platform/image.h"

class Ship;
class Player;

// Projectile kinds; the same numbers are the slots of a ship's per-weapon arrays.
enum Weapon : int { kLaser = 0, kRockets = 1, kBombs = 2 };

class Ammo {
 public:
  std::uint8_t ammoType = 0;
  float xValue = 0;
  float yValue = 0;
  float xSpeed = 0;
  float ySpeed = 0;
  Ship* sourceShip = nullptr;  // set for bombs: the ship they never home on; not owned
  float angleValue = 0;
  std::uint8_t colorR = 0;
  std::uint8_t colorG = 0;
  std::uint8_t colorB = 0;
  float lifePoints = 0;  // ms left; removed once 0 or below at its turn

  static Ammo Create(float x, float y, float angle, float xSpeed, float ySpeed,
                     std::uint8_t ammoType);
  // b - a brought into (-180, 180].
  static float calculateRotate(float a, float b);
  // Motion, ship hits, thrust and the end explosion; called from updateList only.
  int update(float frameTime);
  // Projectile against projectile, then each one's update, removing spent ones.
  static int updateList(TList<Ammo>& list, float frameTime);
  static int drawList(TList<Ammo>& list, const Player& player, const TImage& image);
  int draw(const Player& player, const TImage& image);
};

// Sets the drawing colour that marks a projectile kind on the minimap and at the view's
// edge: blue lasers, green rockets, yellow bombs. False, colour untouched, for other kinds.
bool SetKindColor(std::uint8_t ammoType);
