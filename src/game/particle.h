// A single-pixel spark that flies at constant velocity and fades out over its life.
#pragma once

#include <cstdint>

class Camera;
class ParticleList;
class RandomGenerator;
struct Match;

class Particle {
 public:
  float xValue = 0;
  float yValue = 0;
  float xSpeed = 0;
  float ySpeed = 0;
  std::uint8_t colorR = 0;
  std::uint8_t colorG = 0;
  std::uint8_t colorB = 0;
  std::uint8_t shedsTrail = 0;  // 1: sheds motionless trail particles now and then
  float life = 0;               // ms left; alpha is life / fullLife
  float fullLife = 0;           // ms

  static Particle Create(float x, float y, float xSpeed, float ySpeed, float r, float g, float b,
                         float life, std::uint8_t shedsTrail);
  // Bursts appended to the match's particles; both double at the top detail budget.
  static void makeExplosion(Match& match, float count, float x, float y, float xSpeed,
                            float ySpeed);
  static void makeAcceleration(Match& match, float count, float x, float y, float xSpeed,
                               float ySpeed, float angle);
  // The sparks inside the view, in one batch.
  static void drawList(const ParticleList& list, const Camera& view);
  // Moves, ages and removes the sparks; trails shed on the way join the list.
  static void updateList(ParticleList& list, RandomGenerator& random, float dt);

  bool operator==(const Particle&) const = default;
};
