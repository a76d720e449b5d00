// Projectile meetings through the grid against the plain walk over every pair: the same
// world, frame after frame, on crowds where many meet.
#include <cmath>
#include <limits>
#include <vector>

#include "game/projectile_grid.h"
#include "headless_fixture.h"
#include "soak/match_driver.h"

namespace {

// The straightforward form: each projectile, in list order, meets every other one still
// listed, then updates.
void PlainUpdateList(TList<Ammo>& list, float frameTime) {
  list.ForEach([&](Ammo& a) {
    list.ForEach([&](Ammo& b) {
      if (&a == &b) return;
      if (std::fabs(static_cast<double>(a.xValue) - b.xValue) < 8 &&
          std::fabs(static_cast<double>(a.yValue) - b.yValue) < 8)
        Ammo::meet(world().scenery.ammoImage, a, b);
    });
    a.update(world().match, world().scenery.ammoImage, frameTime);
    if (a.lifePoints <= 0) list.Remove(a);
  });
}

struct Crowd {
  const char* name;
  int count;
  float half;      // spread about the origin
  float speed;     // largest speed along each axis
  bool onCells;    // on the multiples of 8, give or take a hair: the grid's cell edges
  bool oddValues;  // some at NaN, infinities and far beyond the battlefield
  bool shipsAmid;
};

constexpr Crowd kCrowds[] = {
    {"dense", 700, 60, 300, false, false, false},
    {"wide", 1000, 500, 300, false, false, true},
    {"cell edges", 400, 40, 0, true, false, false},
    {"odd values", 300, 30, 200, false, true, true},
};

class ProjectileMeetingsTest : public HeadlessTest {
 protected:
  struct Outcome {
    std::vector<std::uint64_t> digests;
    std::vector<std::size_t> counts;
  };

  Outcome Run(const Crowd& c, bool plain) {
    HeadlessTest::SetUp();
    MakeWorld();
    if (c.shipsAmid) {
      ShipA().xValue = -20, ShipA().yValue = 0;
      ShipB().xValue = 20, ShipB().yValue = 10;
    } else {
      ShipA().xValue = -3000, ShipB().xValue = 3000;
    }
    SeedRandom(77);
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(),
                         3e9f,
                         -3e9f,
                         1e30f};
    for (int i = 0; i < c.count; ++i) {
      float x = RandomFloat(-c.half, c.half), y = RandomFloat(-c.half, c.half);
      if (c.onCells) {
        const float hair[] = {0, 0.001f, -0.001f, 7.999f, -7.999f, 8};
        x = std::round(x / 8) * 8 + hair[i % 6], y = std::round(y / 8) * 8 + hair[(i / 6) % 6];
      }
      if (c.oddValues && i % 7 == 0) (i % 2 ? x : y) = odd[(i / 7) % 6];
      Ammo a = Ammo::Create(world().match.random, x, y, RandomFloat(0, 360),
                            RandomFloat(-c.speed, c.speed), RandomFloat(-c.speed, c.speed),
                            static_cast<std::uint8_t>(i % 4));
      a.lifePoints = RandomFloat(20, 40000);
      if (a.ammoType >= 2) a.sourceShip = i % 2 ? ShipA().number : ShipB().number;
      world().match.ammoList.AddLast(a);
    }
    Outcome out;
    for (int frame = 0; frame < 12; ++frame) {
      if (plain)
        PlainUpdateList(world().match.ammoList, 16);
      else
        Ammo::updateList(world().match, world().scenery.ammoImage, 16);
      out.digests.push_back(soak::WorldDigest());
      out.counts.push_back(world().match.ammoList.Count());
    }
    return out;
  }
};

TEST_F(ProjectileMeetingsTest, CrowdsEndAsThePlainWalkOverEveryPairLeavesThem) {
  for (const Crowd& c : kCrowds) {
    const Outcome plain = Run(c, true);
    const Outcome grid = Run(c, false);
    EXPECT_EQ(grid.digests, plain.digests) << c.name;
    EXPECT_EQ(grid.counts, plain.counts) << c.name;
    // The crowd is one where projectiles do meet: many are gone after the first frame.
    EXPECT_LT(plain.counts.front() + c.count / 20, static_cast<std::size_t>(c.count)) << c.name;
  }
}

// Two projectiles less than the reach apart meet once each way, wherever they lie: the grid
// hashes the nine cells around one into few buckets here (a list of two has 16), so some
// of the nine share a bucket.
TEST(ProjectileGridTest, ANeighbourIsGivenOnceWhereverItLies) {
  TList<Ammo> list;
  Ammo& a = list.AddLast(Ammo{});
  Ammo& b = list.AddLast(Ammo{});
  int pairs = 0;
  for (int cx = -40; cx <= 40; ++cx)
    for (int cy = -40; cy <= 40; cy += 3)
      for (const float dx : {-7.5f, 0.0f, 7.5f})
        for (const float dy : {-7.5f, 7.5f}) {
          a.xValue = 8.0f * static_cast<float>(cx) + 4,
          a.yValue = 8.0f * static_cast<float>(cy) + 4;
          b.xValue = a.xValue + dx, b.yValue = a.yValue + dy;
          ProjectileGrid grid;
          grid.Build(list, 8);
          for (std::size_t i = 0; i < 2; ++i) {
            int met = 0;
            grid.ForEachNear(i, [&](Ammo& other) {
              ++met;
              EXPECT_NE(&other, &grid.At(i));
            });
            ASSERT_EQ(met, 1) << cx << ", " << cy << " by " << dx << ", " << dy;
          }
          ++pairs;
        }
  EXPECT_GT(pairs, 1000);
}

}  // namespace
