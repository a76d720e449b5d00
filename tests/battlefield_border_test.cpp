// Ships beyond the battlefield border are hurt every frame; projectiles there age faster.
#include "game/battlefield_border.h"

#include <limits>

#include "headless_fixture.h"

namespace {

class BorderTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    MakeWorld();
  }
};

// The damage is the frame time divided by 16 and rounded down: 47 ms costs 2. Life is not held at
// 0, so the longest frame takes it to -624000.
TEST_F(BorderTest, ShipsOutsideTakeOneUnitPerWhole16Ms) {
  struct Case {
    float x, y;
    std::int64_t frameTime;
    float damage;
  } cases[] = {
      {4096, -4096, 32, 0},  // on the border is inside
      {4096.5f, 0, 32, 2},   {-4096.5f, 0, 32, 2}, {0, 4100, 32, 2}, {0, -5000, 32, 2},
      {1e30f, 1e30f, 32, 2}, {0, 0, 32, 0},        {5000, 0, 15, 0},  // short frames cost nothing
      {5000, 0, 16, 1},      {5000, 0, 47, 2},     {5000, 0, 0, 0},  {5000, 0, 10000000, 625000},
  };
  // The same ship serves every row, so its life is reset and the particles cleared; otherwise an
  // earlier row's blow would satisfy the particle check.
  for (const Case& c : cases) {
    Ship& s = ShipB();
    s.lifePoints = 1000;
    s.xValue = c.x, s.yValue = c.y;
    world().match.frameTime = c.frameTime;
    world().match.particleList.Clear();
    ApplyBorderRule(world().match);
    EXPECT_EQ(s.lifePoints, 1000 - c.damage) << c.x << " " << c.y << " " << c.frameTime;
    EXPECT_EQ(ShipA().lifePoints, 1000);
    if (c.damage > 0) {
      EXPECT_GT(world().match.particleList.Count(), 0u);  // the blow shows
    }
  }
}

// 64 ms is four whole steps, taking life from 0 to -4: the rule neither skips wrecks nor stops at
// zero.
TEST_F(BorderTest, WrecksOutsideAreHurtToo) {
  Ship& s = ShipA();
  s.isAlive = 0;
  s.lifePoints = 0;
  s.xValue = -9000;
  world().match.frameTime = 64;
  ApplyBorderRule(world().match);
  EXPECT_EQ(s.lifePoints, -4);
}

// 16 ms costs 4 * 16 = 64, so 1000 becomes 936. Being past the border on one axis is enough, and
// exactly 4096 on both is still inside.
TEST_F(BorderTest, ProjectilesOutsideLoseFourTimesTheFrameTime) {
  struct Case {
    float x, y, lifeAfter;
  } cases[] = {{0, 0, 1000}, {4096, 4096, 1000}, {4097, 0, 936}, {0, -4097, 936}, {-1e20f, 5, 936}};
  world().match.frameTime = 16;
  for (const Case& c : cases) {
    Ammo a = Ammo::Create(world().match.random, c.x, c.y, 0, 0, 0, 1);
    a.lifePoints = 1000;
    world().match.ammoList.AddLast(a);
  }
  ApplyBorderRule(world().match);
  int i = 0;
  // Projectiles were added in the order of cases, so i pairs each one with its row.
  world().match.ammoList.ForEach([&](Ammo& a) {
    EXPECT_EQ(a.lifePoints, cases[i].lifeAfter) << cases[i].x << " " << cases[i].y;
    ++i;
  });
  EXPECT_EQ(i, 5);  // the rule shortens lives; removal is the projectiles' own pass
}

}  // namespace
