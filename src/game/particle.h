// A single-pixel spark that flies at constant velocity and fades out over its life.
#pragma once

#include <cstddef>
#include <cstdint>

class Camera;
class ParticleList;
class RandomGenerator;
struct Match;

// A burst of sparks whose random numbers are drawn, in order, and parked as drawn in the
// sparks' six number fields (x, y, xSpeed, ySpeed, life, fullLife hold a spark's draws 0 to 5
// as raw 32-bit words), while everything made of them (the angles, radii and speeds, the
// places and speeds from their sine and cosine, the lives and colours) waits to be computed:
// each spark from its own numbers, so in any order and on any thread.
struct SparkBurst {
  enum class Kind : std::uint8_t { kExplosion, kExhaust };
  Kind kind = Kind::kExplosion;
  std::size_t first = 0, count = 0;              // the sparks, in the list
  float x = 0, y = 0, xSpeed = 0, ySpeed = 0;    // where it starts, and its source's speed
  float angle = 0;                               // exhaust: the heading it is thrown against
  int lifeMin = 0, lifeMax = 0, lifeFactor = 1;  // a life is Int(lifeMin, lifeMax) x factor
  // False: the parked words are the generator's before their tempering
  // (RandomGenerator::FillUntempered), which is applied as they are settled.
  bool tempered = true;
  bool operator==(const SparkBurst&) const = default;
};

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
  // Gives sparks [from, to) of a burst their places, speeds, lives and colours from the
  // numbers parked in them. Called by ParticleList::SettleBursts, from several threads on
  // disjoint ranges.
  static void settleBurst(ParticleList& list, const SparkBurst& burst, std::size_t from,
                          std::size_t to);
  // The sparks inside the view, in one batch.
  static void drawList(const ParticleList& list, const Camera& view);
  // Moves, ages and removes the sparks; trails shed on the way join the list.
  static void updateList(ParticleList& list, RandomGenerator& random, float dt);

  bool operator==(const Particle&) const = default;
};
