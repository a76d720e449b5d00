// A projectile in flight: laser shot, rocket or bomb. The kind is also the frame of the ammo
// picture that draws it and gives its shape for hit tests.
#pragma once

#include <cstdint>

#include "game/tlist.h"
#include "platform/image.h"

class Camera;
class RandomGenerator;
struct Match;
struct Scenery;

// Projectile kinds; the same numbers are the slots of a ship's per-weapon arrays.
enum Weapon : int { kLaser = 0, kRockets = 1, kBombs = 2 };

class Ammo {
 public:
  std::uint8_t ammoType = 0;
  float xValue = 0;
  float yValue = 0;
  float xSpeed = 0;
  float ySpeed = 0;
  std::int32_t sourceShip = 0;  // for bombs, the number of the ship they never home on
  float angleValue = 0;
  std::uint8_t colorR = 0;
  std::uint8_t colorG = 0;
  std::uint8_t colorB = 0;
  float lifePoints = 0;  // ms left; removed once 0 or below at its turn

  // Its life in ms is drawn from `random`, by kind.
  static Ammo Create(RandomGenerator& random, float x, float y, float angle, float xSpeed,
                     float ySpeed, std::uint8_t ammoType);
  // b - a brought into (-180, 180].
  static float calculateRotate(float a, float b);
  // Motion, ship hits, thrust and the end explosion; called from updateList only. `image`
  // is the ammo picture, which gives projectiles their shapes.
  void update(Match& match, const TImage& image, float frameTime);
  // Settles two projectiles whose pictures touch (see updateList); others are left alone.
  static void meet(const TImage& image, Ammo& a, Ammo& b);
  // In list order, each projectile meets every other one less than 8 units away in x and
  // in y, then updates and leaves the list if spent.
  static void updateList(Match& match, const TImage& image, float frameTime);
  static void drawList(const TList<Ammo>& list, const Camera& view, const TImage& image);
  void draw(const Camera& view, const TImage& image) const;

  bool operator==(const Ammo&) const = default;
};

// Sets the drawing colour that marks a projectile kind on the minimap and at the view's
// edge: blue lasers, green rockets, yellow bombs. False, colour untouched, for other kinds.
bool SetKindColor(std::uint8_t ammoType);
