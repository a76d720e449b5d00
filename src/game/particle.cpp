#include "game/particle.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "game/match.h"
#include "game/particle_list.h"
#include "game/player.h"
#include "platform/near_sine_cosine.h"
#include "platform/numeric.h"
#include "platform/platform.h"
#include "platform/wide_vectors.h"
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
// this many sparks' worth at a time, and parked in the sparks' six number fields.
constexpr std::size_t kDrawsPerSpark = 6;
constexpr std::size_t kSparksPerFill = 128;

// The six number fields of a run of sparks, from its first.
struct NumberFields {
  float *x, *y, *xSpeed, *ySpeed, *life, *fullLife;
};

// Parks four sparks' draws, raw[0..24) in draw order, at index i of the six fields: the six
// vectors of four words turned into six of four sparks.
[[gnu::always_inline]] inline void ParkFour(const std::uint32_t* raw, const NumberFields& to,
                                            std::size_t i) {
  using Words4 = RandomGenerator::Words4;
  Words4 v0, v1, v2, v3, v4, v5;
  std::memcpy(&v0, raw, 16), std::memcpy(&v1, raw + 4, 16), std::memcpy(&v2, raw + 8, 16);
  std::memcpy(&v3, raw + 12, 16), std::memcpy(&v4, raw + 16, 16), std::memcpy(&v5, raw + 20, 16);
  // Spark j's draw k is word 6j + k: draws 0 and 1 lie in v0, v1, v3 and v4, draws 2 and 3 in
  // v0, v2, v3 and v5, draws 4 and 5 in v1, v2, v4 and v5.
  const Words4 a = __builtin_shufflevector(v0, v1, 0, 6, 1, 7);
  const Words4 b = __builtin_shufflevector(v3, v4, 0, 6, 1, 7);
  const Words4 c = __builtin_shufflevector(v0, v2, 2, 4, 3, 5);
  const Words4 d = __builtin_shufflevector(v3, v5, 2, 4, 3, 5);
  const Words4 e = __builtin_shufflevector(v1, v2, 0, 6, 1, 7);
  const Words4 f = __builtin_shufflevector(v4, v5, 0, 6, 1, 7);
  const Words4 draw0 = __builtin_shufflevector(a, b, 0, 1, 4, 5);
  const Words4 draw1 = __builtin_shufflevector(a, b, 2, 3, 6, 7);
  const Words4 draw2 = __builtin_shufflevector(c, d, 0, 1, 4, 5);
  const Words4 draw3 = __builtin_shufflevector(c, d, 2, 3, 6, 7);
  const Words4 draw4 = __builtin_shufflevector(e, f, 0, 1, 4, 5);
  const Words4 draw5 = __builtin_shufflevector(e, f, 2, 3, 6, 7);
  std::memcpy(to.x + i, &draw0, 16), std::memcpy(to.y + i, &draw1, 16);
  std::memcpy(to.xSpeed + i, &draw2, 16), std::memcpy(to.ySpeed + i, &draw3, 16);
  std::memcpy(to.life + i, &draw4, 16), std::memcpy(to.fullLife + i, &draw5, 16);
}

// Parks m sparks' draws, raw[0, 6 m) in draw order: spark j's draw k in field k at index j.
// Always inlined into the plain and wide builds (wide_vectors.h).
[[gnu::always_inline]] inline void ParkDraws(const std::uint32_t* raw, std::size_t m,
                                             const NumberFields& to) {
  std::size_t j = 0;
  for (; j + 4 <= m; j += 4) ParkFour(raw + kDrawsPerSpark * j, to, j);
  for (; j < m; ++j) {
    const std::uint32_t* d = raw + kDrawsPerSpark * j;
    std::memcpy(to.x + j, d, 4), std::memcpy(to.y + j, d + 1, 4);
    std::memcpy(to.xSpeed + j, d + 2, 4), std::memcpy(to.ySpeed + j, d + 3, 4);
    std::memcpy(to.life + j, d + 4, 4), std::memcpy(to.fullLife + j, d + 5, 4);
  }
}

void ParkDrawsPlain(const std::uint32_t* raw, std::size_t m, const NumberFields& to) {
  ParkDraws(raw, m, to);
}
ORVANDEL_WIDE_TARGET void ParkDrawsWide(const std::uint32_t* raw, std::size_t m,
                                        const NumberFields& to) {
  ParkDraws(raw, m, to);
}

// Appends n sparks holding the next n x 6 numbers of the match's generator, drawn in order
// and not yet tempered: spark j's draw k in field k (SparkBurst). Returns the first one's
// index.
std::size_t AddDrawnSparks(Match& match, std::size_t n) {
  ParticleList& list = match.particleList;
  const std::size_t first = list.Count();
  const ParticleList::Fields f = list.Extend(n);
  const auto park = WideVectors() ? ParkDrawsWide : ParkDrawsPlain;
  std::uint32_t raw[kDrawsPerSpark * kSparksPerFill];
  for (std::size_t block = 0; block < n; block += kSparksPerFill) {
    const std::size_t m = std::min(kSparksPerFill, n - block);
    match.random.FillUntempered(raw, kDrawsPerSpark * m);
    park(raw, m,
         {f.x.data() + block, f.y.data() + block, f.xSpeed.data() + block, f.ySpeed.data() + block,
          f.life.data() + block, f.fullLife.data() + block});
  }
  return first;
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

// The random numbers are drawn here, spark by spark in the order they always were; all that
// is made of them waits in the burst (settleBurst).
void Particle::makeExplosion(Match& match, float count, float x, float y, float xSpeed,
                             float ySpeed) {
  const int factor = BurstFactor(match);
  const int n = BurstSize(count, factor);
  const double life = 1000.0 * std::sqrt(std::sqrt(static_cast<double>(count)));
  const int lifeMin = SaturateToInt(life), lifeMax = SaturateToInt(2 * life);
  const std::size_t sparks = static_cast<std::size_t>(n + 1);
  const std::size_t first = AddDrawnSparks(match, sparks);
  match.particleList.AddBurst({SparkBurst::Kind::kExplosion, first, sparks, x, y, xSpeed, ySpeed, 0,
                               lifeMin, lifeMax, 1, false});
}

void Particle::makeAcceleration(Match& match, float count, float x, float y, float xSpeed,
                                float ySpeed, float angle) {
  const int factor = BurstFactor(match);
  const int n = BurstSize(count, factor);
  const std::size_t sparks = static_cast<std::size_t>(n + 1);
  const std::size_t first = AddDrawnSparks(match, sparks);
  match.particleList.AddBurst({SparkBurst::Kind::kExhaust, first, sparks, x, y, xSpeed, ySpeed,
                               angle, 100, 600, factor, false});
}

namespace {
using lanes4::Doubles, lanes4::Floats;

// The draws parked in four sparks of a field from index i, tempered here when parked before
// their tempering (SparkBurst::tempered).
template <bool kTempered>
[[gnu::always_inline]] inline RandomGenerator::Words4 Load4(std::span<const float> field,
                                                            std::size_t i) {
  RandomGenerator::Words4 v;
  std::memcpy(&v, field.data() + i, sizeof v);
  if constexpr (!kTempered) RandomGenerator::Temper(v);
  return v;
}
[[gnu::always_inline]] inline void Store4(std::span<float> field, std::size_t i, Floats v) {
  std::memcpy(field.data() + i, &v, sizeof v);
}
// RandomGenerator::FloatOf(raw, min, max) of four parked words, widened to double (by
// reference: the vector's ABI by value depends on the target).
template <bool kTempered>
[[gnu::always_inline]] inline void FloatsOf(std::span<const float> field, std::size_t i, float min,
                                            float max, Doubles& out) {
  out = __builtin_convertvector(RandomGenerator::FloatsOf(Load4<kTempered>(field, i), min, max),
                                Doubles);
}
// Four sparks' looks from index i, as words of red, green, blue and the trail byte from the
// lowest.
using Ints4 = RandomGenerator::Ints4;
[[gnu::always_inline]] inline void StoreLooks(std::span<ParticleList::Look> field, std::size_t i,
                                              Ints4 v) {
  static_assert(sizeof(ParticleList::Look) == 4 && offsetof(ParticleList::Look, shedsTrail) == 3);
  std::memcpy(field.data() + i, &v, sizeof v);
}

// An explosion's spark draws the angle and distance of its place around the centre, the
// angle and speed of its flight, its life and its red; an exhaust's spark the turn from the
// heading and the speed it is thrown at, its life, blue, green and red. A place or speed is
// float(base + CosDeg(angle) * scale) or the like, four sparks at a time (AroundDeg). The
// sparks of f, all of one burst and a multiple of four, in place; always inlined into the
// plain and wide builds.
template <bool kTempered>
[[gnu::always_inline]] inline void SettleSparks(const ParticleList::Fields& f,
                                                const SparkBurst& burst) {
  const std::size_t n = f.x.size();
  // The lives and colours first, four sparks at a time: an exhaust's are parked in the speed
  // fields. A colour is an int from 127 or 128 to 255, so its byte is the int itself.
  const bool exhaust = burst.kind == SparkBurst::Kind::kExhaust;
  const std::span<const float> lives = exhaust ? f.xSpeed : f.life;
  for (std::size_t i = 0; i < n; i += 4) {
    constexpr auto IntsOf = RandomGenerator::IntsOf;
    const Ints4 life =
        IntsOf(Load4<kTempered>(lives, i), burst.lifeMin, burst.lifeMax) * burst.lifeFactor;
    Ints4 look;
    if (exhaust) {
      const Ints4 blue = IntsOf(Load4<kTempered>(f.ySpeed, i), 128, 255);
      const Ints4 green = IntsOf(Load4<kTempered>(f.life, i), 128, 255);
      const Ints4 red = IntsOf(Load4<kTempered>(f.fullLife, i), 128, 255);
      look = red | green << 8 | blue << 16;  // sheds no trail
    } else {
      const Ints4 red = IntsOf(Load4<kTempered>(f.fullLife, i), 127, 255);
      look = red | 1 << 24;  // sheds a trail
    }
    const Floats lifeFloats = __builtin_convertvector(life, Floats);
    Store4(f.life, i, lifeFloats), Store4(f.fullLife, i, lifeFloats);
    StoreLooks(f.look, i, look);
  }
  // The bases in every lane, made once: loads the compiler might otherwise repeat.
  const double bx = burst.x, by = burst.y, bxs = burst.xSpeed, bys = burst.ySpeed;
  const Doubles x0 = {bx, bx, bx, bx}, y0 = {by, by, by, by};
  const Doubles xSpeed0 = {bxs, bxs, bxs, bxs}, ySpeed0 = {bys, bys, bys, bys};
  if (!exhaust) {
    for (std::size_t i = 0; i < n; i += 4) {
      Doubles a1, r1, a2, s;
      FloatsOf<kTempered>(f.x, i, 0, 360, a1), FloatsOf<kTempered>(f.y, i, 0, 4, r1);
      FloatsOf<kTempered>(f.xSpeed, i, 0, 360, a2), FloatsOf<kTempered>(f.ySpeed, i, 0, 63, s);
      Floats x, y, xSpeed, ySpeed;
      AroundDeg(x0, y0, a1, r1, x, y), AroundDeg(xSpeed0, ySpeed0, a2, s, xSpeed, ySpeed);
      Store4(f.x, i, x), Store4(f.y, i, y), Store4(f.xSpeed, i, xSpeed);
      Store4(f.ySpeed, i, ySpeed);
    }
  } else {
    for (std::size_t i = 0; i < n; i += 4) {
      Doubles turn, s;
      FloatsOf<kTempered>(f.x, i, -2, 2, turn), FloatsOf<kTempered>(f.y, i, 16, 1024, s);
      const Doubles a = static_cast<double>(burst.angle) + turn;
      // base - v * s is base + v * (-s), bit for bit.
      Floats xSpeed, ySpeed;
      AroundDeg(xSpeed0, ySpeed0, a, -s, xSpeed, ySpeed);
      Store4(f.xSpeed, i, xSpeed), Store4(f.ySpeed, i, ySpeed);
    }
    std::fill(f.x.begin(), f.x.end(), burst.x);
    std::fill(f.y.begin(), f.y.end(), burst.y);
  }
}

void SettleSparksPlain(const ParticleList::Fields& f, const SparkBurst& burst) {
  if (burst.tempered)
    SettleSparks<true>(f, burst);
  else
    SettleSparks<false>(f, burst);
}
ORVANDEL_WIDE_TARGET void SettleSparksWide(const ParticleList::Fields& f, const SparkBurst& burst) {
  if (burst.tempered)
    SettleSparks<true>(f, burst);
  else
    SettleSparks<false>(f, burst);
}

// Up to four sparks copied out of the list, the lanes past them zero.
struct FourSparks {
  float x[4]{}, y[4]{}, xSpeed[4]{}, ySpeed[4]{}, life[4]{}, fullLife[4]{};
  ParticleList::Look look[4]{};
  ParticleList::Fields Fields() { return {x, y, xSpeed, ySpeed, life, fullLife, look}; }
};

// Copies the first n sparks of `from` into `to`, n < 4.
void CopySparks(const ParticleList::Fields& from, const ParticleList::Fields& to, std::size_t n) {
  for (std::size_t j = 0; j < n; ++j) {
    to.x[j] = from.x[j], to.y[j] = from.y[j], to.xSpeed[j] = from.xSpeed[j];
    to.ySpeed[j] = from.ySpeed[j], to.life[j] = from.life[j], to.fullLife[j] = from.fullLife[j];
    to.look[j] = from.look[j];
  }
}
}  // namespace

// Whole groups of four in place; the last one to three sparks settled as a group of four
// whose other lanes are zero, then copied back.
void Particle::settleBurst(ParticleList& list, const SparkBurst& burst, std::size_t from,
                           std::size_t to) {
  const auto settle = WideVectors() ? SettleSparksWide : SettleSparksPlain;
  const std::size_t whole = (to - from) / 4 * 4;
  if (whole > 0) settle(list.FieldsOf(burst.first + from, whole), burst);
  if (from + whole == to) return;
  const ParticleList::Fields rest = list.FieldsOf(burst.first + from + whole, to - from - whole);
  FourSparks four;
  CopySparks(rest, four.Fields(), rest.x.size());
  settle(four.Fields(), burst);
  CopySparks(four.Fields(), rest, rest.x.size());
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
