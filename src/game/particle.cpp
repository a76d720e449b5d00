#include "game/particle.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>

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

// A spark of either kind draws six numbers; they are drawn in bulk (RandomGenerator::Fill),
// this many sparks' worth at a time, and read in the order the draws would make them.
constexpr std::size_t kDrawsPerSpark = 6;
constexpr std::size_t kSparksPerFill = 128;

// Draw k of each of m sparks' numbers, as RandomGenerator::FloatOf(min, max) gives it, into
// out[0..m): four sparks at a time.
void FloatsFrom(const std::uint32_t* raw, std::size_t k, std::size_t m, float min, float max,
                float* out) {
  std::size_t j = 0;
  for (; j + 4 <= m; j += 4)
    RandomGenerator::FloatsOf(raw + kDrawsPerSpark * j + k, kDrawsPerSpark, min, max, out + j);
  for (; j < m; ++j) out[j] = RandomGenerator::FloatOf(raw[kDrawsPerSpark * j + k], min, max);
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
  std::uint32_t raw[kDrawsPerSpark * kSparksPerFill];
  for (std::size_t block = 0; block < sparks; block += kSparksPerFill) {
    const std::size_t m = std::min(kSparksPerFill, sparks - block);
    random.Fill(raw, kDrawsPerSpark * m);
    FloatsFrom(raw, 0, m, 0, 360, &f.x[block]), FloatsFrom(raw, 1, m, 0, 4, &f.y[block]);
    FloatsFrom(raw, 2, m, 0, 360, &f.xSpeed[block]);
    FloatsFrom(raw, 3, m, 0, 63, &f.ySpeed[block]);
    for (std::size_t j = 0; j < m; ++j) {
      const std::uint32_t* d = raw + kDrawsPerSpark * j;
      const float l = static_cast<float>(RandomGenerator::IntOf(d[4], lifeMin, lifeMax));
      const float red = static_cast<float>(RandomGenerator::IntOf(d[5], 127, 255));
      f.life[block + j] = f.fullLife[block + j] = l;
      f.look[block + j] = {LowByte(red), 0, 0, 1};
    }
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
  std::uint32_t raw[kDrawsPerSpark * kSparksPerFill];
  for (std::size_t block = 0; block < sparks; block += kSparksPerFill) {
    const std::size_t m = std::min(kSparksPerFill, sparks - block);
    random.Fill(raw, kDrawsPerSpark * m);
    FloatsFrom(raw, 0, m, -2, 2, &f.xSpeed[block]);
    FloatsFrom(raw, 1, m, 16, 1024, &f.ySpeed[block]);
    for (std::size_t j = 0; j < m; ++j) {
      const std::uint32_t* d = raw + kDrawsPerSpark * j;
      const float life = static_cast<float>(RandomGenerator::IntOf(d[2], 100, 600) * factor);
      const float blue = static_cast<float>(RandomGenerator::IntOf(d[3], 128, 255));
      const float green = static_cast<float>(RandomGenerator::IntOf(d[4], 128, 255));
      const float red = static_cast<float>(RandomGenerator::IntOf(d[5], 128, 255));
      f.life[block + j] = f.fullLife[block + j] = life;
      f.look[block + j] = {LowByte(red), LowByte(green), LowByte(blue), 0};
    }
  }
  list.AddBurst({SparkBurst::Kind::kExhaust, first, sparks, x, y, xSpeed, ySpeed, angle});
}

namespace {
using lanes4::Doubles, lanes4::Floats;

// Four floats of a field from index i as doubles, and four floats back; past the field's end, lanes
// read 0 and are not written.
void Load4(std::span<const float> field, std::size_t i, Doubles& out) {
  Floats v{};
  const std::size_t lanes = std::min<std::size_t>(4, field.size() - i);
  if (lanes == 4)
    std::memcpy(&v, field.data() + i, sizeof v);
  else
    std::memcpy(&v, field.data() + i, lanes * sizeof(float));
  out = __builtin_convertvector(v, Doubles);
}
void Store4(std::span<float> field, std::size_t i, Floats v) {
  const std::size_t lanes = std::min<std::size_t>(4, field.size() - i);
  if (lanes == 4)
    std::memcpy(field.data() + i, &v, sizeof v);
  else
    std::memcpy(field.data() + i, &v, lanes * sizeof(float));
}
}  // namespace

// An explosion's spark holds the angle and distance of its place around the centre, then
// the angle and speed of its flight; an exhaust's spark the turn from the heading and the
// speed, in its speed fields. Each field is float(base + CosDeg(angle) * scale) or the like,
// four sparks at a time (AroundDeg).
void Particle::settleBurst(ParticleList& list, const SparkBurst& burst, std::size_t from,
                           std::size_t to) {
  const ParticleList::Fields f = list.FieldsOf(burst.first + from, to - from);
  const std::size_t n = to - from;
  // The bases in every lane, made once: loads the compiler might otherwise repeat.
  const double bx = burst.x, by = burst.y, bxs = burst.xSpeed, bys = burst.ySpeed;
  const Doubles x0 = {bx, bx, bx, bx}, y0 = {by, by, by, by};
  const Doubles xSpeed0 = {bxs, bxs, bxs, bxs}, ySpeed0 = {bys, bys, bys, bys};
  if (burst.kind == SparkBurst::Kind::kExplosion) {
    for (std::size_t i = 0; i < n; i += 4) {
      Doubles a1, r1, a2, s;
      Load4(f.x, i, a1), Load4(f.y, i, r1), Load4(f.xSpeed, i, a2), Load4(f.ySpeed, i, s);
      Floats x, y, xSpeed, ySpeed;
      AroundDeg(x0, y0, a1, r1, x, y), AroundDeg(xSpeed0, ySpeed0, a2, s, xSpeed, ySpeed);
      Store4(f.x, i, x), Store4(f.y, i, y), Store4(f.xSpeed, i, xSpeed);
      Store4(f.ySpeed, i, ySpeed);
    }
  } else {
    std::fill(f.x.begin(), f.x.end(), burst.x);
    std::fill(f.y.begin(), f.y.end(), burst.y);
    for (std::size_t i = 0; i < n; i += 4) {
      Doubles turn, s;
      Load4(f.xSpeed, i, turn), Load4(f.ySpeed, i, s);
      const Doubles a = static_cast<double>(burst.angle) + turn;
      // base - v * s is base + v * (-s), bit for bit.
      Floats xSpeed, ySpeed;
      AroundDeg(xSpeed0, ySpeed0, a, -s, xSpeed, ySpeed);
      Store4(f.xSpeed, i, xSpeed), Store4(f.ySpeed, i, ySpeed);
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
