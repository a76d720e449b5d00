// A single-pixel spark that flies at constant velocity and fades out over its life.
#pragma once

#include <cstdint>

class Player;
class ParticleList;

class Particle {
 public:
  float xValue = 0;
  float yValue = 0;
  float xSpeed = 0;
  float ySpeed = 0;
  std::uint8_t colorR = 0;
  std::uint8_t colorG = 0;
  std::uint8_t colorB = 0;
  std::uint8_t cp = 0;  // 1: sheds motionless trail particles now and then
  float al = 0;         // life left, ms; alpha is al / tm
  float tm = 0;         // full life, ms

  static Particle Create(float x, float y, float xSpeed, float ySpeed, float r, float g, float b,
                         float life, std::uint8_t cp);
  // Bursts appended to the world's particle list; both double at the top detail budget.
  static int makeExplosion(float count, float x, float y, float xSpeed, float ySpeed);
  static int makeAcceleration(float count, float x, float y, float xSpeed, float ySpeed,
                              float angle);
  int update(float dt);
  int draw(const Player& player);
  static int drawList(ParticleList& list, const Player& player);
  // Trails shed during the walk join `list`.
  static int updateList(ParticleList& list, float dt);
};
