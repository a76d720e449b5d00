// Projectiles in flight: meetings between them, hits on ships, rocket thrust, bomb homing
// and the end of their lives.
#include <cmath>
#include <numbers>
#include <vector>

#include "headless_fixture.h"

namespace {

constexpr std::uint8_t kShot = 0, kRocket = 1, kBomb = 2;

class AmmoUpdateTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    MakeWorld();
    // The ships wait far from the projectiles unless a test brings them in.
    ShipA().xValue = -3000, ShipA().yValue = -3000;
    ShipB().xValue = 3000, ShipB().yValue = 3000;
  }
  Ammo& Add(std::uint8_t kind, float x, float y, float angle = 0, float life = 1000,
            float xSpeed = 0, float ySpeed = 0) {
    Ammo a = Ammo::Create(world().match.random, x, y, angle, xSpeed, ySpeed, kind);
    a.lifePoints = life;
    return world().match.ammoList.AddLast(a);
  }
  // The list is read back by value: removals may move the survivors.
  std::vector<Ammo> Left() {
    std::vector<Ammo> all;
    world().match.ammoList.ForEach([&](Ammo& a) { all.push_back(a); });
    return all;
  }
  void Update(float t) { Ammo::updateList(world().match, world().scenery.ammoImage, t); }
};

TEST_F(AmmoUpdateTest, ProjectilesThatTouchSettleByKind) {
  struct Case {
    std::uint8_t first, second;
    float bombLife;
    bool bombLeft;  // still listed after the pass
    float bombLifeAfter;
  } cases[] = {
      {kShot, kShot, 0, false, 0},
      {kRocket, kRocket, 0, false, 0},
      {kBomb, kBomb, 60000, false, 0},
      {kShot, kRocket, 0, false, 0},
      {kRocket, kShot, 0, false, 0},
      {kRocket, kBomb, 60000, false, 0},
      {kBomb, kRocket, 60000, false, 0},
      // A laser shot costs a bomb 10000 ms once when the shot comes first in the list; the
      // other way round the bomb outlives its own turn and meets the shot again at the
      // shot's turn.
      {kShot, kBomb, 60000, true, 50000},
      {kBomb, kShot, 60000, true, 40000},
      {kShot, kBomb, 10000, false, 0},
      // Taken below 0 after its turn, it stays listed until its turn in the next pass.
      {kBomb, kShot, 15000, true, -5000},
  };
  for (const Case& c : cases) {
    world().match.ammoList.Clear();
    Add(c.first, 0, 0, 0, c.first == kBomb ? c.bombLife : 1000);
    Add(c.second, 0, 0, 0, c.second == kBomb ? c.bombLife : 1000);
    Update(0);
    auto left = Left();
    ASSERT_EQ(left.size(), c.bombLeft ? 1u : 0u) << int{c.first} << " " << int{c.second};
    if (c.bombLeft) {
      EXPECT_EQ(left[0].ammoType, kBomb);
      EXPECT_EQ(left[0].lifePoints, c.bombLifeAfter) << int{c.first} << " " << int{c.second};
    }
  }
}

// A kind above the bomb lives as long as a bomb but meets others as no bomb: it ends with
// a laser shot, a rocket or its own kind, and a bomb it meets ends it at no cost.
TEST_F(AmmoUpdateTest, AKindAboveTheBombMeetsOthersAsNoBomb) {
  constexpr std::uint8_t kOther = 3;
  struct Case {
    std::uint8_t first, second;
    size_t left;  // projectiles still listed after the pass: only ever the bomb
  } cases[] = {
      {kOther, kShot, 0},  {kShot, kOther, 0}, {kOther, kRocket, 0}, {kRocket, kOther, 0},
      {kOther, kOther, 0}, {kOther, kBomb, 1}, {kBomb, kOther, 1},
  };
  for (const Case& c : cases) {
    world().match.ammoList.Clear();
    Add(c.first, 0, 0, 0, 60000);
    Add(c.second, 0, 0, 0, 60000);
    Update(0);
    auto left = Left();
    ASSERT_EQ(left.size(), c.left) << int{c.first} << " " << int{c.second};
    if (c.left == 1) {
      EXPECT_EQ(left[0].ammoType, kBomb);
      EXPECT_EQ(left[0].lifePoints, 60000) << int{c.first} << " " << int{c.second};
    }
  }
}

TEST_F(AmmoUpdateTest, OnlyCentresCloserThanEightUnitsOnBothAxesCanMeet) {
  struct Case {
    float dx, dy;
    bool meet;
  } cases[] = {
      {8, 0, false},  // the pictures still touch, the box test says no
      {-8, 0, false}, {0, 8, false},   {7, 0, true}, {7.9f, 0, true},
      {0, 7, true},   {0, 7.9f, true}, {3, 3, true}, {60, 0, false},
  };
  const TImage& image = world().scenery.ammoImage;
  ASSERT_EQ(PixelOverlap(image, 100, 100, kBomb, 0, 1, 1, image, 108, 100, kBomb, 0, 1, 1), 1);
  for (const Case& c : cases) {
    world().match.ammoList.Clear();
    Add(kBomb, 100, 100, 0, 60000);
    Add(kBomb, 100 + c.dx, 100 + c.dy, 0, 60000);
    Update(0);
    EXPECT_EQ(Left().size(), c.meet ? 0u : 2u) << c.dx << " " << c.dy;
  }
}

TEST_F(AmmoUpdateTest, MeetingsFollowThePicturesTurnedByTheirHeadings) {
  // Two laser shots, thin bars 12 long, side by side 4 units apart: apart when they point
  // along x, crossing when both are turned across.
  for (float angle : {0.0f, 90.0f}) {
    world().match.ammoList.Clear();
    Add(kShot, 0, 0, angle);
    Add(kShot, 0, 4, angle);
    Update(0);
    EXPECT_EQ(Left().size(), angle == 0 ? 2u : 0u) << angle;
  }
}

TEST_F(AmmoUpdateTest, EachKindHitsAFlyingShipWithItsOwnDamage) {
  struct Case {
    std::uint8_t kind;
    float damage;
  } cases[] = {{kShot, 12}, {kRocket, 192}, {kBomb, 576}};
  for (const Case& c : cases) {
    world().match.ammoList.Clear();
    world().match.particleList.Clear();
    Ship& s = ShipB();
    s.lifePoints = 1000;
    Add(c.kind, s.xValue, s.yValue, 0, 50000);
    Update(16);
    EXPECT_EQ(s.lifePoints, 1000 - c.damage) << int{c.kind};
    EXPECT_TRUE(Left().empty()) << int{c.kind};  // it ends and explodes in the same frame
    EXPECT_GT(world().match.particleList.Count(), static_cast<size_t>(c.damage / 4)) << int{c.kind};
    EXPECT_EQ(ShipA().lifePoints, 1000);
  }
}

TEST_F(AmmoUpdateTest, ShipHitsArePixelExact) {
  // The ship points up: its nose is at the top, its body narrow. A shot beside the nose,
  // well inside the ship's box, misses; one on the body hits.
  Ship& s = ShipA();
  s.xValue = 0, s.yValue = 0, s.angleValue = 270;
  Add(kShot, 12, -18, 90, 5000);
  Update(0);
  EXPECT_EQ(s.lifePoints, 1000);
  ASSERT_EQ(Left().size(), 1u);
  world().match.ammoList.Clear();
  Add(kShot, 0, -10, 90, 5000);
  Update(0);
  EXPECT_EQ(s.lifePoints, 988);
  EXPECT_TRUE(Left().empty());
}

TEST_F(AmmoUpdateTest, WrecksAreNeverHitAndBothShipsCanBeHitAtOnce) {
  Ship& a = ShipA();
  Ship& b = ShipB();
  a.xValue = b.xValue = 0, a.yValue = b.yValue = 0;
  a.isAlive = 0, a.lifePoints = 0;
  Add(kShot, 0, 0);
  Update(16);
  EXPECT_EQ(a.lifePoints, 0);
  EXPECT_EQ(b.lifePoints, 988);

  a.isAlive = 1, a.lifePoints = 1000;
  Add(kRocket, 0, 0, 0, 20000);
  Update(16);
  EXPECT_EQ(a.lifePoints, 808);
  EXPECT_EQ(b.lifePoints, 796);
  EXPECT_TRUE(Left().empty());
}

TEST_F(AmmoUpdateTest, ABombHitsTheShipThatReleasedItButNeverChasesIt) {
  Ship& a = ShipA();
  a.xValue = 0, a.yValue = 100, a.angleValue = 0;  // right below the bomb
  Ship& b = ShipB();
  b.xValue = 1000, b.yValue = 0;  // far to the right
  Ammo& bomb = Add(kBomb, 0, 0, 90, 60000);
  bomb.sourceShip = a.number;
  Update(16);
  // Turned 4 degrees from 90 toward ship B at 0, not held on ship A at 90.
  EXPECT_FLOAT_EQ(Left().at(0).angleValue, 86);

  world().match.ammoList.Clear();
  Ammo& close = Add(kBomb, a.xValue, a.yValue, 0, 60000);
  close.sourceShip = a.number;
  Update(16);
  EXPECT_EQ(a.lifePoints, 1000 - 576);
  EXPECT_TRUE(Left().empty());
}

TEST_F(AmmoUpdateTest, BombsChaseTheNearestShipAndTheFirstOnATie) {
  struct Case {
    float ax, ay, bx, by;
    float angleAfter;  // from heading 0 with t = 16: 4 degrees toward the target
  } cases[] = {
      {0, -100, 0, 100, -4},  // a tie: ship A, listed first, above
      {0, 100, 0, -100, 4},   // a tie: ship A below
      {0, -300, 0, 200, 4},   // ship B nearer, below
      {0, -200, 0, 200.001f, -4},
  };
  for (const Case& c : cases) {
    world().match.ammoList.Clear();
    ShipA().xValue = c.ax, ShipA().yValue = c.ay;
    ShipB().xValue = c.bx, ShipB().yValue = c.by;
    Add(kBomb, 0, 0, 0, 60000);
    Update(16);
    EXPECT_FLOAT_EQ(Left().at(0).angleValue, c.angleAfter) << c.ay << " " << c.by;
  }
}

TEST_F(AmmoUpdateTest, WithBothShipsWreckedBombsFlyStraight) {
  ShipA().isAlive = ShipB().isAlive = 0;
  Add(kBomb, 0, 0, 30, 60000, 100, -50);
  for (int i = 0; i < 100; ++i) Update(16);
  const Ammo bomb = Left().at(0);
  EXPECT_EQ(bomb.angleValue, 30);
  EXPECT_EQ(bomb.xSpeed, 100);
  EXPECT_EQ(bomb.ySpeed, -50);
  EXPECT_NEAR(bomb.xValue, 160, 1e-2);
  EXPECT_NEAR(bomb.yValue, -80, 1e-2);
  EXPECT_EQ(world().match.particleList.Count(), 0u);  // no exhaust either
}

TEST_F(AmmoUpdateTest, BombsTurnAtMostFourDegreesAFrameAndSnapWhenClose) {
  ShipA().isAlive = 0;
  ShipB().xValue = 3000, ShipB().yValue = 0;  // straight to the right: aim 0
  struct Case {
    float start, after;
    double thrust;  // speed gained in the frame: 16/6 within 5 degrees, else 16/64
  } cases[] = {
      {1.5f, 0, 16.0 / 6}, {-1.5f, 0, 16.0 / 6},    {3, -1, 16.0 / 6},  // overshoots the aim
      {-3, 1, 16.0 / 6},   {4.9f, 0.9f, 16.0 / 6},  {5, 1, 16.0 / 64},
      {10, 6, 16.0 / 64},  {-170, -166, 16.0 / 64}, {370, 366, 16.0 / 64},  // never wrapped
  };
  for (const Case& c : cases) {
    world().match.ammoList.Clear();
    Add(kBomb, 0, 0, c.start, 60000);
    Update(16);
    const Ammo bomb = Left().at(0);
    EXPECT_NEAR(bomb.angleValue, c.after, 1e-4) << c.start;
    EXPECT_NEAR(std::hypot(bomb.xSpeed, bomb.ySpeed), c.thrust, 1e-4) << c.start;
    EXPECT_NEAR(std::atan2(bomb.ySpeed, bomb.xSpeed) * 180 / std::numbers::pi,
                std::remainder(c.after, 360.0), 1e-3)
        << c.start;
  }
}

TEST_F(AmmoUpdateTest, BombsLeadAMovingTargetByUpToOneSecond) {
  ShipA().isAlive = 0;
  struct Case {
    float targetXSpeed, targetYSpeed, bombYSpeed;
    double aimX, aimY;
  } cases[] = {
      {0, 0, 0, 1000, 0},       {0, 100, 0, 1000, 50},  // 100 units/s apart: half a second ahead
      {0, 400, 0, 1000, 400},                           // 400 would be two seconds: one at most
      {0, 0, 100, 1000, -50},                           // the bomb's own motion counts
      {-120, 160, 0, 880, 160},                         // 200 units/s apart: one second
  };
  for (const Case& c : cases) {
    world().match.ammoList.Clear();
    Ship& t = ShipB();
    t.xValue = 1000, t.yValue = 0, t.xSpeed = c.targetXSpeed, t.ySpeed = c.targetYSpeed;
    const double aim = std::atan2(c.aimY, c.aimX) * 180 / std::numbers::pi;
    // In a frame of 1 microsecond the bomb barely moves and snaps onto its aim only from
    // within 0.0001 degrees of it; otherwise it turns by 0.00025.
    for (double off : {0.00005, -0.00005}) {
      world().match.ammoList.Clear();
      Add(kBomb, 0, 0, static_cast<float>(aim + off), 60000, 0, c.bombYSpeed);
      Update(0.001f);
      EXPECT_NEAR(Left().at(0).angleValue, aim, 2e-5) << c.targetXSpeed << " " << c.targetYSpeed;
    }
  }
}

TEST_F(AmmoUpdateTest, RocketsAccelerateAlongTheirHeadingWithAnExhaust) {
  Add(kRocket, 0, 0, 90, 30000, 10, 0);
  Update(16);
  Ammo r = Left().at(0);
  EXPECT_NEAR(r.xSpeed, 10, 1e-4);
  EXPECT_NEAR(r.ySpeed, 8, 1e-4);  // 500 per s per s
  EXPECT_NEAR(r.xValue, 0.16, 1e-4);
  EXPECT_EQ(r.yValue, 0);  // moved before it thrust
  ASSERT_GE(world().match.particleList.Count(), 3u);
  world().match.particleList.ForEach([&](Particle& p) {
    EXPECT_NEAR(p.xValue, 0.16, 1e-4);
    EXPECT_NEAR(p.yValue, -8, 1e-4);  // 8 units behind
    EXPECT_LT(p.ySpeed, 8 - 15);      // thrown backward
  });
  for (int i = 1; i < 1000 / 16; ++i) Update(16);
  r = Left().at(0);
  EXPECT_NEAR(r.ySpeed, 8 * 62, 1e-2);
  EXPECT_EQ(r.angleValue, 90);
}

TEST_F(AmmoUpdateTest, ProjectilesAgeAndExplodeWhenTheirLifeRunsOut) {
  Add(kShot, 0, 0, 0, 1000, 500, 0);
  for (int i = 1; i <= 62; ++i) {
    Update(16);
    ASSERT_EQ(Left().size(), 1u) << i;
  }
  EXPECT_EQ(world().match.particleList.Count(), 0u);  // laser shots leave no trail
  EXPECT_EQ(Left().at(0).lifePoints, 8);
  Update(16);  // the 63rd: life -8
  EXPECT_TRUE(Left().empty());
  EXPECT_GT(world().match.particleList.Count(), 5u);
  world().match.particleList.ForEach(
      [&](Particle& p) { EXPECT_LE(std::hypot(p.xValue - 504, p.yValue), 4.001); });

  struct Case {
    float life;
    bool stays;
  } cases[] = {{16, false}, {16.5f, true}, {15, false}};
  for (const Case& c : cases) {
    world().match.ammoList.Clear();
    Add(kShot, 0, 0, 0, c.life);
    Update(16);
    EXPECT_EQ(Left().size(), c.stays ? 1u : 0u) << c.life;
  }
}

TEST_F(AmmoUpdateTest, HugeValuesStayDefined) {
  Ship& s = ShipA();
  s.xValue = 3e38f, s.yValue = -3e38f;
  Add(kBomb, 3e38f, -3e38f, 0, 60000, 3e38f, 3e38f);
  Add(kBomb, 3e38f, -3e38f, INFINITY, 60000);
  Add(kRocket, NAN, 0, 0, 30000);
  Add(kShot, 1e30f, 1e30f, 0, 1000, -1e30f, 0);
  Add(77, 0, 0, 0, 100);  // not a kind the game makes: it acts as a bomb
  Update(10000000);
  EXPECT_TRUE(Left().empty());
}

TEST_F(AmmoUpdateTest, ManyProjectilesLeaveTheListInTheirOwnTurnsAndKeepTheirOrder) {
  for (int i = 0; i < 300; ++i) Add(kShot, i * 20.0f, 0, 0, 1000.0f + i);
  for (int frame = 0; frame < 70; ++frame) Update(16);  // 1120 ms
  auto left = Left();
  ASSERT_EQ(left.size(), 179u);  // lives of 1121 ms and more
  for (size_t i = 0; i < left.size(); ++i) EXPECT_EQ(left[i].lifePoints, 1.0f + i);
}

}  // namespace
