#include "game/particle.h"

#include <algorithm>
#include <cmath>

#include "game/match.h"
#include "game/particle_list.h"
#include "game/player.h"
#include "platform/numeric.h"
#include "platform/platform.h"
#include "platform/worker_pool.h"

namespace {
// Bursts double only at the very top of the detail budget.
int BurstFactor(const Match& match) {
  return std::max(1, match.detailLevel / 32768);
}

// One burst never exceeds this many sparks, so a frame time of hours cannot stall the game
// or exhaust memory; ordinary bursts are thousands of times smaller.
constexpr int kMaxBurst = 1 << 18;

int BurstSize(float count, int factor) {
  return std::clamp(SaturateToInt(static_cast<double>(count) * factor), -1, kMaxBurst);
}
}  // namespace

Particle Particle::Create(float x, float y, float xSpeed, float ySpeed, float r, float g, float b,
                          float life, std::uint8_t shedsTrail) {
  Particle p;
  p.xValue = x, p.yValue = y, p.xSpeed = xSpeed, p.ySpeed = ySpeed;
  p.colorR = LowByte(r), p.colorG = LowByte(g), p.colorB = LowByte(b);
  p.fullLife = p.life = life;
  p.shedsTrail = shedsTrail;
  return p;
}

void Particle::makeExplosion(Match& match, float count, float x, float y, float xSpeed,
                             float ySpeed) {
  const int factor = BurstFactor(match);
  const int n = BurstSize(count, factor);
  const double life = 1000.0 * std::sqrt(std::sqrt(static_cast<double>(count)));
  const int lifeMin = SaturateToInt(life), lifeMax = SaturateToInt(2 * life);
  RandomGenerator& random = match.random;
  for (long long i = 0; i <= n; ++i) {
    double a1 = random.Float(0, 360), r1 = random.Float(0, 4);
    double a2 = random.Float(0, 360), s = random.Float(0, 63);
    float l = static_cast<float>(random.Int(lifeMin, lifeMax));
    float red = static_cast<float>(random.Int(127, 255));
    match.particleList.AddLast(
        Create(static_cast<float>(x + CosDeg(a1) * r1), static_cast<float>(y + SinDeg(a1) * r1),
               static_cast<float>(xSpeed + CosDeg(a2) * s),
               static_cast<float>(ySpeed + SinDeg(a2) * s), red, 0, 0, l, 1));
  }
}

void Particle::makeAcceleration(Match& match, float count, float x, float y, float xSpeed,
                                float ySpeed, float angle) {
  const int factor = BurstFactor(match);
  const int n = BurstSize(count, factor);
  RandomGenerator& random = match.random;
  for (long long i = 0; i <= n; ++i) {
    double a = angle + static_cast<double>(random.Float(-2, 2));
    double s = random.Float(16, 1024);
    float life = static_cast<float>(random.Int(100, 600) * factor);
    float blue = static_cast<float>(random.Int(128, 255));
    float green = static_cast<float>(random.Int(128, 255));
    float red = static_cast<float>(random.Int(128, 255));
    match.particleList.AddLast(Create(x, y, static_cast<float>(xSpeed - CosDeg(a) * s),
                                      static_cast<float>(ySpeed - SinDeg(a) * s), red, green, blue,
                                      life, 0));
  }
}

// All visible sparks go to the backend in one batch, in list order.
void Particle::drawList(const ParticleList& list, const Camera& view) {
  const ParticleList::View cull{view.followX,    view.followY,    view.viewportX0, view.viewportY0,
                                view.viewportX1, view.viewportY1, view.viewportX2, view.viewportY2};
  const std::span<const Spark> sparks = list.Cull(cull, SharedDrawingPool());
  PlotPoints(sparks.data(), sparks.size());
}

void Particle::updateList(ParticleList& list, RandomGenerator& random, float dt) {
  list.Update(dt, random);
}
