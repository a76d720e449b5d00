// Sparks: bursts, motion, fading, trails, removal and drawing.
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <span>
#include <vector>

#include "both_builds.h"
#include "headless_fixture.h"
#include "platform/numeric.h"
#include "platform/worker_pool.h"

namespace {

class ParticleTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    MakeWorld();
  }
  ParticleList& particles() { return world().match.particleList; }
};

TEST_F(ParticleTest, BurstSizesFollowTheCountAndTheTopDetailBudget) {
  struct Case {
    float count;
    int detail;
    size_t made;
  } cases[] = {{0, 16384, 1},   {5, 16384, 6},  {5, 65535, 6},    {5, 65536, 11},
               {0.9f, 4096, 1}, {-3, 16384, 0}, {128, 16384, 129}};
  for (const Case& c : cases) {
    world().match.detailLevel = c.detail;
    particles().Clear();
    Particle::makeExplosion(world().match, c.count, 0, 0, 0, 0);
    EXPECT_EQ(particles().Count(), c.made) << "explosion " << c.count << " at " << c.detail;
    particles().Clear();
    Particle::makeAcceleration(world().match, c.count, 0, 0, 0, 0, 0);
    EXPECT_EQ(particles().Count(), c.made) << "exhaust " << c.count << " at " << c.detail;
  }
}

TEST_F(ParticleTest, ExplosionSparksAreRedTrailingAndLiveByTheFourthRootOfTheCount) {
  Particle::makeExplosion(world().match, 16, 100, 50, 10, 0);
  particles().ForEach([](Particle& p) {
    EXPECT_GE(p.colorR, 127);
    EXPECT_EQ(p.colorG + p.colorB, 0);
    EXPECT_EQ(p.shedsTrail, 1);
    EXPECT_GE(p.life, 2000);  // 1000 x 16^(1/4)
    EXPECT_LE(p.life, 4000);
    EXPECT_EQ(p.life, p.fullLife);
    EXPECT_LE(std::hypot(p.xValue - 100, p.yValue - 50), 4.001);
    EXPECT_LE(std::hypot(p.xSpeed - 10, p.ySpeed), 63.001);
  });
  particles().Clear();
  Particle::makeExplosion(world().match, 0, 0, 0, 0, 0);
  EXPECT_EQ(particles().At(0).life, 0);  // never visible
}

TEST_F(ParticleTest, ExhaustLeavesBackwardWithoutTrails) {
  world().match.detailLevel = 65536;
  Particle::makeAcceleration(world().match, 50, 0, 0, 0, 0,
                             0);  // heading right: thrown to the left
  particles().ForEach([](Particle& p) {
    EXPECT_LT(p.xSpeed, -15);
    EXPECT_LE(std::abs(p.ySpeed), 1024 * std::sin(2 * 3.14159265 / 180) + 0.01);
    EXPECT_EQ(p.shedsTrail, 0);
    EXPECT_GE(p.fullLife, 200);  // doubled at the top budget
    EXPECT_LE(p.fullLife, 1200);
    EXPECT_GE(p.colorR, 128);
  });
}

// A burst as it was made before bursts were made in bulk: spark by spark, each placed and
// sped on its own, through AddLast.
void ExplosionOneByOne(ParticleList& list, RandomGenerator& random, int n, double life) {
  const int lifeMin = SaturateToInt(life), lifeMax = SaturateToInt(2.0 * life);
  for (int i = 0; i <= n; ++i) {
    double a1 = random.Float(0, 360), r1 = random.Float(0, 4);
    double a2 = random.Float(0, 360), s = random.Float(0, 63);
    float l = static_cast<float>(random.Int(lifeMin, lifeMax));
    float red = static_cast<float>(random.Int(127, 255));
    list.AddLast(Particle::Create(static_cast<float>(12.5f + CosDeg(a1) * r1),
                                  static_cast<float>(-3.0f + SinDeg(a1) * r1),
                                  static_cast<float>(40.0f + CosDeg(a2) * s),
                                  static_cast<float>(-7.0f + SinDeg(a2) * s), red, 0, 0, l, 1));
  }
}
void ExhaustOneByOne(ParticleList& list, RandomGenerator& random, int n) {
  for (int i = 0; i <= n; ++i) {
    double a = 33.0f + static_cast<double>(random.Float(-2, 2));
    double s = random.Float(16, 1024);
    float life = static_cast<float>(random.Int(100, 600));
    float blue = static_cast<float>(random.Int(128, 255));
    float green = static_cast<float>(random.Int(128, 255));
    float red = static_cast<float>(random.Int(128, 255));
    list.AddLast(Particle::Create(12.5f, -3, static_cast<float>(40.0f - CosDeg(a) * s),
                                  static_cast<float>(-7.0f - SinDeg(a) * s), red, green, blue, life,
                                  0));
  }
}

// Bursts made in bulk (the random numbers drawn first, the places and speeds computed after,
// on the pool's threads from two tasks' worth on) are the bursts made spark by spark: the
// same sparks in the same order and the generator left in the same state, below, at and
// above the pool's threshold, a burst alone or a step's bursts held together, on any pool.
// Held bursts of two tasks' worth are settled on the pool's threads while more are added:
// with single sparks added between them, or bursts alone, whose arrays grow while some are
// being settled (in tasks of 16 sparks, long enough that they are). On both builds.
TEST_F(ParticleTest, BurstsMadeInBulkAreTheBurstsMadeSparkBySpark) {
  struct Burst {
    bool exhaust;
    int sparks;
  };
  struct Case {
    std::vector<Burst> bursts;
    bool held;
    bool singlesBetween = true;
  } cases[] = {
      {{{false, 1}}, false},
      {{{false, 2047}}, false},
      {{{false, 2048}}, false},
      {{{false, 5000}}, false},
      {{{true, 2047}}, false},
      {{{true, 4097}}, false},
      {{{false, 129}, {true, 5}, {false, 257}, {true, 1}}, true},  // 392 held
      {{{false, 1500}, {true, 547}, {false, 1}}, true},            // 2,048 held
      {{{false, 129}, {true, 5}, {false, 2900}, {true, 1}, {false, 257}}, true},
      {{{false, 2100}, {true, 5}, {false, 3000}, {false, 1}, {true, 4097}, {false, 2500}}, true},
      {{{false, 2100}, {false, 3000}, {true, 4097}, {false, 1}, {true, 2049}, {false, 9000}},
       true,
       false},
  };
  OnBothBuilds([&] {
    for (int threads : {1, 2, 3}) {
      for (const std::size_t perTask : {1024, 16}) {
        WorkerPool pool(threads);
        ParticleList::UseWorkerPool(&pool, perTask);
        for (const Case& c : cases) {
          SCOPED_TRACE(::testing::Message()
                       << threads << " threads, tasks of " << perTask << ", " << c.bursts.size()
                       << " bursts, the first of " << c.bursts[0].sparks);
          Match& match = world().match;
          match.detailLevel = 16384;
          SeedRandom(77);
          particles() = ParticleList();  // arrays with no room to spare
          particles().AddLast(Particle::Create(1, 2, 3, 4, 5, 6, 7, 8, 1));
          ParticleList expected = particles();
          RandomGenerator random = match.random;
          {
            std::optional<ParticleList::BurstHold> hold;
            if (c.held) hold.emplace(particles());
            for (const Burst& b : c.bursts) {
              const float count = static_cast<float>(b.sparks - 1);
              if (b.exhaust) {
                Particle::makeAcceleration(match, count, 12.5f, -3, 40, -7, 33);
                ExhaustOneByOne(expected, random, b.sparks - 1);
              } else {
                Particle::makeExplosion(match, count, 12.5f, -3, 40, -7);
                ExplosionOneByOne(expected, random, b.sparks - 1,
                                  1000.0 * std::sqrt(std::sqrt(static_cast<double>(count))));
              }
              // A spark added on its own between bursts keeps its place among them.
              if (!c.singlesBetween) continue;
              particles().AddLast(Particle::Create(9, 9, 9, 9, 9, 9, 9, 9, 0));
              expected.AddLast(Particle::Create(9, 9, 9, 9, 9, 9, 9, 9, 0));
            }
          }
          ASSERT_EQ(particles().Count(), expected.Count());
          for (std::size_t i = 0; i < expected.Count(); ++i)
            ASSERT_EQ(particles().At(i), expected.At(i)) << "spark " << i;
          EXPECT_TRUE(particles() == expected);
          EXPECT_TRUE(match.random == random);
        }
      }
    }
  });
  ParticleList::UseWorkerPool(nullptr);
}

// Settled sparks are made of their parked draws as the draws one by one make them: the
// places and speeds the floats the C library's sine and cosine give, bit for bit, the lives
// and colours the generator's Int. For random draws, around quarter turns (where a place of
// 0 + cos 90 x r is a tiny float of either sign) and at the ends of the draws' range, and for
// headings the quick sine and cosine leave to the library (huge, infinite, NaN). On both
// builds of the settling.
TEST_F(ParticleTest, SettledSparksAreMadeOfTheirDrawsAsDrawsOneByOneMakeThem) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Raw draws of 0, 30, 45, 90 (and its neighbours), 180, 270 degrees and the top of the range.
  const std::uint32_t edges[] = {0,          1,          0x15555555, 0x20000000,
                                 0x3fffffff, 0x40000000, 0x40000001, 0x80000000,
                                 0xc0000000, 0xfffffffe, 0xffffffff};
  const std::size_t kEdges = std::size(edges);
  std::mt19937 engine(5);
  const auto random = [&] { return static_cast<std::uint32_t>(engine()); };
  const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
  using Draws = std::array<std::uint32_t, 6>;
  // Parks each spark's draws in its six number fields, as the bursts do.
  const auto park = [&](std::size_t n, const auto& draw) {
    particles().Clear();
    const ParticleList::Fields f = particles().Extend(n);
    const std::span<float> fields[6] = {f.x, f.y, f.xSpeed, f.ySpeed, f.life, f.fullLife};
    std::vector<Draws> drawn(n);
    for (std::size_t i = 0; i < n; ++i) {
      drawn[i] = draw(i);
      for (std::size_t k = 0; k < 6; ++k) std::memcpy(&fields[k][i], &drawn[i][k], sizeof(float));
    }
    return drawn;
  };
  const auto floatOf = RandomGenerator::FloatOf;
  const auto intOf = RandomGenerator::IntOf;
  const std::size_t n = std::size_t{1} << 19;
  OnBothBuilds([&] {
    for (const float base : {0.0f, 12.5f, -3000.25f}) {
      SCOPED_TRACE(::testing::Message() << "base " << base);
      // An explosion: the first sparks take every pair of edge angles, with radii 0 and 1.
      const std::vector<Draws> drawn = park(n, [&](std::size_t i) {
        const bool edge = i < 2 * kEdges * kEdges;
        return Draws{edge ? edges[i % kEdges] : random(),
                     edge ? static_cast<std::uint32_t>(i / (kEdges * kEdges)) << 30 : random(),
                     edge ? edges[i / kEdges % kEdges] : random(),
                     edge ? edges[i % kEdges] : random(),
                     random(),
                     random()};
      });
      particles().AddBurst(
          {SparkBurst::Kind::kExplosion, 0, n, base, base / 2, base + 1, -base, 0, 40, 90, 1});
      for (std::size_t i = 0; i < n; ++i) {
        const Particle p = particles().At(i);
        const Draws& d = drawn[i];
        const double a = floatOf(d[0], 0, 360), r = floatOf(d[1], 0, 4);
        const double b = floatOf(d[2], 0, 360), s = floatOf(d[3], 0, 63);
        ASSERT_EQ(bits(p.xValue), bits(static_cast<float>(base + CosDeg(a) * r))) << i;
        ASSERT_EQ(bits(p.yValue), bits(static_cast<float>(base / 2 + SinDeg(a) * r))) << i;
        ASSERT_EQ(bits(p.xSpeed), bits(static_cast<float>(base + 1 + CosDeg(b) * s))) << i;
        ASSERT_EQ(bits(p.ySpeed), bits(static_cast<float>(-base + SinDeg(b) * s))) << i;
        const float life = static_cast<float>(intOf(d[4], 40, 90));
        const float red = static_cast<float>(intOf(d[5], 127, 255));
        ASSERT_EQ(p, Particle::Create(p.xValue, p.yValue, p.xSpeed, p.ySpeed, red, 0, 0, life, 1))
            << i;
      }
      // Exhaust: a heading plus a small turn, thrown backward; lives doubled.
      for (const float heading : {33.0f, 90.0f, -270.0f, 1e30f, nan}) {
        const std::vector<Draws> thrown = park(n / 8 + 3, [&](std::size_t i) {
          return Draws{i < kEdges ? edges[i] : random(),
                       i < kEdges ? 0x40000000u : random(),
                       random(),
                       random(),
                       random(),
                       random()};
        });
        particles().AddBurst(
            {SparkBurst::Kind::kExhaust, 0, n / 8 + 3, base, 7, base / 4, 0, heading, 100, 600, 2});
        for (std::size_t i = 0; i < n / 8 + 3; ++i) {
          const Particle p = particles().At(i);
          const Draws& d = thrown[i];
          const double a = heading + static_cast<double>(floatOf(d[0], -2, 2));
          const double s = floatOf(d[1], 16, 1024);
          const float xSpeed = static_cast<float>(base / 4 - CosDeg(a) * s);
          const float ySpeed = static_cast<float>(0.0f - SinDeg(a) * s);
          ASSERT_EQ(bits(p.xSpeed), bits(xSpeed)) << heading << " " << i;
          ASSERT_EQ(bits(p.ySpeed), bits(ySpeed)) << heading << " " << i;
          const float life = static_cast<float>(intOf(d[2], 100, 600) * 2);
          const float blue = static_cast<float>(intOf(d[3], 128, 255));
          const float green = static_cast<float>(intOf(d[4], 128, 255));
          const float red = static_cast<float>(intOf(d[5], 128, 255));
          Particle rest = p;  // the rest, the speeds (NaN for a NaN heading) compared above
          rest.xSpeed = rest.ySpeed = 0;
          ASSERT_EQ(rest, Particle::Create(base, 7, 0, 0, red, green, blue, life, 0))
              << heading << " " << i;
        }
      }
    }
  });
}

// A burst parked before its tempering settles as the burst of its tempered words: both
// kinds, whole groups of four and a short last one, on both builds.
TEST_F(ParticleTest, ABurstParkedUntemperedSettlesAsItsTemperedWords) {
  std::mt19937 engine(11);
  const auto temper = [](std::uint32_t y) {
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    return y ^ (y >> 18);
  };
  OnBothBuilds([&] {
    for (const SparkBurst::Kind kind : {SparkBurst::Kind::kExplosion, SparkBurst::Kind::kExhaust})
      for (const std::size_t n : {1, 4, 1027}) {
        std::vector<std::uint32_t> words(6 * n);
        for (std::uint32_t& w : words) w = static_cast<std::uint32_t>(engine());
        ParticleList settled[2];
        for (const bool tempered : {false, true}) {
          ParticleList& list = settled[tempered];
          const ParticleList::Fields f = list.Extend(n);
          const std::span<float> fields[6] = {f.x, f.y, f.xSpeed, f.ySpeed, f.life, f.fullLife};
          for (std::size_t i = 0; i < n; ++i)
            for (std::size_t k = 0; k < 6; ++k) {
              const std::uint32_t w = tempered ? temper(words[6 * i + k]) : words[6 * i + k];
              std::memcpy(&fields[k][i], &w, sizeof w);
            }
          list.AddBurst({kind, 0, n, 3.5f, -8, 40, 2.25f, 77, 100, 600, 2, tempered});
        }
        for (std::size_t i = 0; i < n; ++i)
          ASSERT_EQ(settled[0].At(i), settled[1].At(i))
              << static_cast<int>(kind) << ", " << n << " sparks: spark " << i;
      }
  });
}

TEST_F(ParticleTest, CreateKeepsTheLowEightBitsOfItsColours) {
  Particle p = Particle::Create(0, 0, 0, 0, 255.9f, 256, -1, 10, 0);
  EXPECT_EQ(p.colorR, 255);
  EXPECT_EQ(p.colorG, 0);
  EXPECT_EQ(p.colorB, 255);
  // Colours beyond any byte saturate first: NaN counts as 0, the extremes as the widest
  // integers, whose low bytes are all ones and all zeros.
  Particle q = Particle::Create(0, 0, 0, 0, NAN, 1e30f, -1e30f, 10, 0);
  EXPECT_EQ(q.colorR, 0);
  EXPECT_EQ(q.colorG, 255);
  EXPECT_EQ(q.colorB, 0);
}

TEST_F(ParticleTest, UpdateListRemovesOnlyNegativeLifeAndAgesTheRest) {
  particles().AddLast(Particle::Create(0, 0, 1000, 0, 1, 1, 1, 0, 0));   // al 0: updated
  particles().AddLast(Particle::Create(0, 0, 0, 0, 1, 1, 1, -0.5f, 0));  // removed
  particles().AddLast(Particle::Create(0, 0, 0, 500, 1, 1, 1, 100, 0));
  Particle::updateList(particles(), world().match.random, 16);
  ASSERT_EQ(particles().Count(), 2u);
  EXPECT_EQ(particles().At(0).life, -16);
  EXPECT_EQ(particles().At(0).xValue, 16);
  EXPECT_EQ(particles().At(1).yValue, 8);
  Particle::updateList(particles(), world().match.random, 16);
  EXPECT_EQ(particles().Count(), 1u);
}

// The update as a walk over a list that grows while it runs made it: each particle in turn
// removed or moved, aged and given its chance to shed a trail; a trail appended while the
// last element is handled lies beyond the walk's end and is kept as shed.
std::vector<Particle> WalkedUpdate(std::vector<Particle> items, RandomGenerator& random, float dt) {
  std::vector<Particle> kept;
  for (std::size_t i = 0; i < items.size(); ++i) {
    Particle p = items[i];
    const bool last = i + 1 == items.size();
    if (p.life < 0) continue;
    p.xValue = static_cast<float>(p.xValue + static_cast<double>(p.xSpeed) * dt / 1000);
    p.yValue = static_cast<float>(p.yValue + static_cast<double>(p.ySpeed) * dt / 1000);
    p.life -= dt;
    kept.push_back(p);
    if (p.shedsTrail != 0 && random.Int(0, 127) == 0 && p.xSpeed != 0 && p.ySpeed != 0) {
      const Particle trail =
          Particle::Create(p.xValue, p.yValue, 0, 0, p.colorR, p.colorG, p.colorB, p.life / 2, 0);
      (last ? kept : items).push_back(trail);
    }
  }
  return kept;
}

// The list's update is that walk, particle by particle and draw by draw: lists with and
// without trail-shedding particles, removals at the front, inside and at the end, and a last
// particle that sheds before any other does; long lists moved in chunks on pools of 1 and 3
// threads (tasks of 16 x 16 sparks here), short ones on the calling thread; lists long enough
// that picked draws fall close together. On both builds of the moves.
TEST_F(ParticleTest, UpdateIsTheWalkOfAGrowingList) {
  struct Case {
    int particles;
    int shedEvery;    // 0: none sheds
    int removeEvery;  // 0: none removed
    bool lastShedsFirst;
  } cases[] = {{0, 1, 0, false},     {1, 1, 0, true},      {5, 1, 0, true},
               {4000, 0, 7, false},  {4000, 1, 0, false},  {4000, 3, 5, false},
               {4001, 2, 1, false},  {301, 1, 2, true},    {4000, 1, 4000, false},
               {30000, 1, 0, false}, {30001, 3, 11, false}};
  std::mt19937 fields(8);
  std::uniform_real_distribution<float> place(-500, 500), speed(-60, 60), life(-50, 3000);
  OnBothBuilds([&] {
    for (int threads : {1, 3})
      for (const Case& c : cases) {
        WorkerPool pool(threads);
        ParticleList::UseWorkerPool(&pool, 16);
        SCOPED_TRACE(::testing::Message()
                     << threads << " threads, " << c.particles << " particles, every "
                     << c.shedEvery << " sheds, every " << c.removeEvery << " removed");
        std::vector<Particle> items;
        for (int i = 0; i < c.particles; ++i) {
          const bool removed = c.removeEvery != 0 && i % c.removeEvery == c.removeEvery - 1;
          const bool sheds = c.shedEvery != 0 && i % c.shedEvery == 0;
          items.push_back(Particle::Create(place(fields), place(fields), speed(fields),
                                           speed(fields), 200, 30, 9,
                                           removed ? -1 - life(fields) : 100 + life(fields),
                                           sheds || (c.lastShedsFirst && i + 1 == c.particles)));
        }
        // A seed whose draws let only the last particle shed a trail, when asked for.
        std::uint32_t seed = 3;
        for (; c.lastShedsFirst; ++seed) {
          RandomGenerator probe;
          probe.Seed(seed);
          int shedders = 0;
          for (const Particle& p : items) shedders += p.shedsTrail != 0 && !(p.life < 0);
          bool onlyLast = true;
          for (int k = 0; k + 1 < shedders; ++k) onlyLast &= probe.Int(0, 127) != 0;
          if (onlyLast && probe.Int(0, 127) == 0) break;
        }
        for (int step = 0; step < 3; ++step) {
          RandomGenerator random;
          random.Seed(seed + static_cast<std::uint32_t>(step));
          RandomGenerator expectedRandom = random;
          particles().Clear();
          for (const Particle& p : items) particles().AddLast(p);
          Particle::updateList(particles(), random, 16);
          items = WalkedUpdate(items, expectedRandom, 16);
          ASSERT_EQ(particles().Count(), items.size()) << "step " << step;
          for (std::size_t i = 0; i < items.size(); ++i)
            ASSERT_EQ(particles().At(i), items[i]) << "step " << step << ", particle " << i;
          EXPECT_TRUE(random == expectedRandom);
        }
      }
  });
  ParticleList::UseWorkerPool(nullptr);
}

TEST_F(ParticleTest, TrailsAreShedOnlyByMovingTrailParticles) {
  auto shedOver = [&](Particle p, int updates) {  // the trails shed besides the particle
    particles().Clear();
    particles().AddLast(p);
    for (int i = 0; i < updates; ++i) Particle::updateList(particles(), world().match.random, 1);
    return particles().Count() - 1;
  };
  EXPECT_GT(shedOver(Particle::Create(0, 0, 5, 5, 200, 0, 0, 1e9f, 1), 2000), 5u);
  EXPECT_EQ(shedOver(Particle::Create(0, 0, 5, 0, 200, 0, 0, 1e9f, 1), 2000), 0u);
  EXPECT_EQ(shedOver(Particle::Create(0, 0, 0, 5, 200, 0, 0, 1e9f, 1), 2000), 0u);
  EXPECT_EQ(shedOver(Particle::Create(0, 0, 5, 5, 200, 0, 0, 1e9f, 0), 2000), 0u);

  particles().Clear();
  particles().AddLast(Particle::Create(0, 0, 5, 5, 200, 10, 20, 1000, 1));
  while (particles().Count() == 1) Particle::updateList(particles(), world().match.random, 2);
  const Particle parent = particles().At(0);
  const Particle trail = particles().At(1);
  EXPECT_EQ(trail.xSpeed, 0);
  EXPECT_EQ(trail.shedsTrail, 0);
  EXPECT_EQ(trail.fullLife, parent.life / 2);
  EXPECT_EQ(trail.life, trail.fullLife);
  EXPECT_EQ(trail.colorG, 10);
  EXPECT_EQ(trail.xValue, parent.xValue);
}

TEST_F(ParticleTest, DrawingCullsAtTheViewEdgesAndFadesByLife) {
  // Player 1's view: 0..512 x 0..512, centre (256, 256).
  const Camera view = world().match.playerList.First()->camera(ShipA());
  auto draw = [&](const Particle& p) {
    ParticleList list;
    list.AddLast(p);
    Particle::drawList(list, view);
  };
  SetBlend(3);
  struct Case {
    float dx, dy;
    bool drawn;
  } cases[] = {{0, 0, true},    {-256, 0, false}, {-255, 0, true}, {255.5f, 0, true},
               {256, 0, false}, {0, -256, false}, {0, 255, true}};
  for (const Case& c : cases) {
    SetViewport(0, 0, 1024, 768);
    Cls();
    Particle p =
        Particle::Create(ShipA().xValue + c.dx, ShipA().yValue + c.dy, 0, 0, 255, 255, 255, 100, 0);
    draw(p);
    int x = static_cast<int>(256 + c.dx), y = static_cast<int>(256 + c.dy);
    EXPECT_EQ(PixelAt(x, y) != 0, c.drawn) << c.dx << "," << c.dy;
  }
  Cls();
  Particle half = Particle::Create(ShipA().xValue, ShipA().yValue, 0, 0, 255, 255, 255, 100, 0);
  half.life = 50;
  draw(half);
  EXPECT_EQ(PixelAt(256, 256), 0x808080u);
}

}  // namespace
