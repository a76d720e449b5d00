#include "game/particle.h"

#include <algorithm>
#include <cmath>

#include "game/match.h"
#include "game/particle_list.h"
#include "game/player.h"
#include "platform/near_sine_cosine.h"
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

// The random numbers are drawn here, spark by spark in the order they always were; the
// angles, radius and speed wait in the place and speed fields (settleBurst).
void Particle::makeExplosion(Match& match, float count, float x, float y, float xSpeed,
                             float ySpeed) {
  const int factor = BurstFactor(match);
  const int n = BurstSize(count, factor);
  const double life = 1000.0 * std::sqrt(std::sqrt(static_cast<double>(count)));
  const int lifeMin = SaturateToInt(life), lifeMax = SaturateToInt(2 * life);
  RandomGenerator& random = match.random;
  ParticleList& list = match.particleList;
  const std::size_t first = list.Count(), sparks = static_cast<std::size_t>(n + 1);
  const ParticleList::Fields f = list.Extend(sparks);
  for (std::size_t i = 0; i < sparks; ++i) {
    f.x[i] = random.Float(0, 360), f.y[i] = random.Float(0, 4);
    f.xSpeed[i] = random.Float(0, 360), f.ySpeed[i] = random.Float(0, 63);
    const float l = static_cast<float>(random.Int(lifeMin, lifeMax));
    const float red = static_cast<float>(random.Int(127, 255));
    f.life[i] = f.fullLife[i] = l;
    f.look[i] = {LowByte(red), 0, 0, 1};
  }
  list.AddBurst({SparkBurst::Kind::kExplosion, first, sparks, x, y, xSpeed, ySpeed, 0});
}

void Particle::makeAcceleration(Match& match, float count, float x, float y, float xSpeed,
                                float ySpeed, float angle) {
  const int factor = BurstFactor(match);
  const int n = BurstSize(count, factor);
  RandomGenerator& random = match.random;
  ParticleList& list = match.particleList;
  const std::size_t first = list.Count(), sparks = static_cast<std::size_t>(n + 1);
  const ParticleList::Fields f = list.Extend(sparks);
  for (std::size_t i = 0; i < sparks; ++i) {
    f.x[i] = random.Float(-2, 2), f.y[i] = random.Float(16, 1024);
    const float life = static_cast<float>(random.Int(100, 600) * factor);
    const float blue = static_cast<float>(random.Int(128, 255));
    const float green = static_cast<float>(random.Int(128, 255));
    const float red = static_cast<float>(random.Int(128, 255));
    f.life[i] = f.fullLife[i] = life;
    f.look[i] = {LowByte(red), LowByte(green), LowByte(blue), 0};
  }
  list.AddBurst({SparkBurst::Kind::kExhaust, first, sparks, x, y, xSpeed, ySpeed, angle});
}

// An explosion's spark holds the angle and distance of its place around the centre, then
// the angle and speed of its flight; an exhaust's spark the turn from the heading and the
// speed. Each field is float(base + CosDeg(angle) * scale) or the like: computed from
// NearSinCosDeg where that provably gives the same float, and from the C library's sine and
// cosine in the rare cases where it cannot tell (RoundsAlike).
void Particle::settleBurst(ParticleList& list, const SparkBurst& burst, std::size_t from,
                           std::size_t to) {
  const ParticleList::Fields f = list.FieldsOf(burst.first + from, to - from);
  const std::size_t n = to - from;
  if (burst.kind == SparkBurst::Kind::kExplosion) {
    for (std::size_t i = 0; i < n; ++i) {
      const double a1 = f.x[i], r1 = f.y[i], a2 = f.xSpeed[i], s = f.ySpeed[i];
      double s1, c1, s2, c2;
      NearSinCosDeg(a1, s1, c1), NearSinCosDeg(a2, s2, c2);
      float x, y, xSpeed, ySpeed;
      const bool same = NearSinCosApplies(a1) & NearSinCosApplies(a2) &
                        RoundsAlike(burst.x, c1, r1, x) & RoundsAlike(burst.y, s1, r1, y) &
                        RoundsAlike(burst.xSpeed, c2, s, xSpeed) &
                        RoundsAlike(burst.ySpeed, s2, s, ySpeed);
      if (same) [[likely]] {
        f.x[i] = x, f.y[i] = y, f.xSpeed[i] = xSpeed, f.ySpeed[i] = ySpeed;
      } else {
        f.x[i] = static_cast<float>(burst.x + CosDeg(a1) * r1);
        f.y[i] = static_cast<float>(burst.y + SinDeg(a1) * r1);
        f.xSpeed[i] = static_cast<float>(burst.xSpeed + CosDeg(a2) * s);
        f.ySpeed[i] = static_cast<float>(burst.ySpeed + SinDeg(a2) * s);
      }
    }
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      const double a = burst.angle + static_cast<double>(f.x[i]), s = f.y[i];
      double sa, ca;
      NearSinCosDeg(a, sa, ca);
      // base - v * s is base + (-v) * s, bit for bit.
      float xSpeed, ySpeed;
      const bool same = NearSinCosApplies(a) & RoundsAlike(burst.xSpeed, -ca, s, xSpeed) &
                        RoundsAlike(burst.ySpeed, -sa, s, ySpeed);
      f.x[i] = burst.x, f.y[i] = burst.y;
      if (same) [[likely]] {
        f.xSpeed[i] = xSpeed, f.ySpeed[i] = ySpeed;
      } else {
        f.xSpeed[i] = static_cast<float>(burst.xSpeed - CosDeg(a) * s);
        f.ySpeed[i] = static_cast<float>(burst.ySpeed - SinDeg(a) * s);
      }
    }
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
