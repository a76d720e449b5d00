// Sparks: bursts, motion, fading, trails, removal and drawing.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <vector>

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
// on the pool's threads from 2,048 sparks on) are the bursts made spark by spark: the same
// sparks in the same order and the generator left in the same state, below, at and above
// the pool's threshold, a burst alone or a step's bursts held together, on any pool.
TEST_F(ParticleTest, BurstsMadeInBulkAreTheBurstsMadeSparkBySpark) {
  struct Burst {
    bool exhaust;
    int sparks;
  };
  struct Case {
    std::vector<Burst> bursts;
    bool held;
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
  };
  for (int threads : {1, 3}) {
    WorkerPool pool(threads);
    ParticleList::UseWorkerPool(&pool);
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << threads << " threads, " << c.bursts.size()
                                        << " bursts, the first of " << c.bursts[0].sparks);
      Match& match = world().match;
      match.detailLevel = 16384;
      SeedRandom(77);
      particles().Clear();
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
  ParticleList::UseWorkerPool(nullptr);
}

// Settled sparks are the floats the C library's sine and cosine give, bit for bit: for the
// angles the game draws, around quarter turns (where a place of 0 + cos 90 x r is a tiny
// float of either sign), and for angles the quick sine and cosine leave to the library
// (huge, infinite, NaN).
TEST_F(ParticleTest, SettledSparksAreTheFloatsOfTheLibrarysSineAndCosine) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float edges[] = {0,      90,    180,   270,    360, -90,  45,  30,       -0.0f,
                         1e-30f, 65536, 65537, -1e30f, inf, -inf, nan, 89.99999f};
  const std::size_t kEdges = std::size(edges);
  std::mt19937_64 random(5);
  std::uniform_real_distribution<float> turn(0, 360), radius(0, 4), speed(0, 63);
  std::uniform_real_distribution<float> wobble(-2, 2), thrown(16, 1024);
  const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
  const std::size_t n = std::size_t{1} << 19;
  for (const float base : {0.0f, 12.5f, -3000.25f}) {
    SCOPED_TRACE(::testing::Message() << "base " << base);
    particles().Clear();
    // An explosion: the first sparks take every pair of edge angles, with radii 0 and 1.
    ParticleList::Fields f = particles().Extend(n);
    for (std::size_t i = 0; i < n; ++i) {
      const bool edge = i < 2 * kEdges * kEdges;
      f.x[i] = edge ? edges[i % kEdges] : turn(random);
      f.xSpeed[i] = edge ? edges[i / kEdges % kEdges] : turn(random);
      f.y[i] = edge ? static_cast<float>(i / (kEdges * kEdges)) : radius(random);
      f.ySpeed[i] = edge ? 3 : speed(random);
    }
    const std::vector<float> a1(f.x.begin(), f.x.end()), r1(f.y.begin(), f.y.end());
    const std::vector<float> a2(f.xSpeed.begin(), f.xSpeed.end());
    const std::vector<float> s(f.ySpeed.begin(), f.ySpeed.end());
    particles().AddBurst({SparkBurst::Kind::kExplosion, 0, n, base, base / 2, base + 1, -base, 0});
    for (std::size_t i = 0; i < n; ++i) {
      const Particle p = particles().At(i);
      const double a = a1[i], b = a2[i];
      ASSERT_EQ(bits(p.xValue), bits(static_cast<float>(base + CosDeg(a) * r1[i]))) << i;
      ASSERT_EQ(bits(p.yValue), bits(static_cast<float>(base / 2 + SinDeg(a) * r1[i]))) << i;
      ASSERT_EQ(bits(p.xSpeed), bits(static_cast<float>(base + 1 + CosDeg(b) * s[i]))) << i;
      ASSERT_EQ(bits(p.ySpeed), bits(static_cast<float>(-base + SinDeg(b) * s[i]))) << i;
    }
    // Exhaust: a heading plus a small turn, thrown backward; the turn and the speed wait in
    // the speed fields.
    for (const float heading : {33.0f, 90.0f, -270.0f, 1e30f, nan}) {
      particles().Clear();
      f = particles().Extend(n / 8);
      for (std::size_t i = 0; i < n / 8; ++i) {
        f.xSpeed[i] = i < kEdges ? edges[i] : wobble(random);
        f.ySpeed[i] = i < kEdges ? 1 : thrown(random);
      }
      const std::vector<float> turnBy(f.xSpeed.begin(), f.xSpeed.end());
      const std::vector<float> by(f.ySpeed.begin(), f.ySpeed.end());
      particles().AddBurst({SparkBurst::Kind::kExhaust, 0, n / 8, base, 7, base / 4, 0, heading});
      for (std::size_t i = 0; i < n / 8; ++i) {
        const Particle p = particles().At(i);
        const double a = heading + static_cast<double>(turnBy[i]);
        ASSERT_EQ(bits(p.xSpeed), bits(static_cast<float>(base / 4 - CosDeg(a) * by[i])))
            << heading << " " << i;
        ASSERT_EQ(bits(p.ySpeed), bits(static_cast<float>(0.0f - SinDeg(a) * by[i])))
            << heading << " " << i;
        ASSERT_EQ(bits(p.xValue), bits(base));
      }
    }
  }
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
// threads (tasks of 16 x 16 sparks here), short ones on the calling thread.
TEST_F(ParticleTest, UpdateIsTheWalkOfAGrowingList) {
  struct Case {
    int particles;
    int shedEvery;    // 0: none sheds
    int removeEvery;  // 0: none removed
    bool lastShedsFirst;
  } cases[] = {{0, 1, 0, false},    {1, 1, 0, true},     {5, 1, 0, true},
               {4000, 0, 7, false}, {4000, 1, 0, false}, {4000, 3, 5, false},
               {4001, 2, 1, false}, {301, 1, 2, true},   {4000, 1, 4000, false}};
  std::mt19937 fields(8);
  std::uniform_real_distribution<float> place(-500, 500), speed(-60, 60), life(-50, 3000);
  for (int threads : {1, 3})
    for (const Case& c : cases) {
      WorkerPool pool(threads);
      ParticleList::UseWorkerPool(&pool, 16);
      SCOPED_TRACE(::testing::Message()
                   << threads << " threads, " << c.particles << " particles, every " << c.shedEvery
                   << " sheds, every " << c.removeEvery << " removed");
      std::vector<Particle> items;
      for (int i = 0; i < c.particles; ++i) {
        const bool removed = c.removeEvery != 0 && i % c.removeEvery == c.removeEvery - 1;
        const bool sheds = c.shedEvery != 0 && i % c.shedEvery == 0;
        items.push_back(Particle::Create(place(fields), place(fields), speed(fields), speed(fields),
                                         200, 30, 9,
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
