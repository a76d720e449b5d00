// Ships that touch push each other apart and both take damage.
#include "game/ship_collision.h"

#include <cmath>
#include <vector>

#include "headless_fixture.h"
#include "test_images.h"

namespace {

// Replaces the ships' pictures with a solid 48 by 48 square and puts both at rest on the origin,
// so that overlap and forces can be worked out by hand. Tests also call SetUp themselves between
// rows to get full life points and an empty particle list again.
class ShipCollisionTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    MakeWorld();
    for (Ship* s : {&ShipA(), &ShipB()}) {
      s->image = &square;
      s->angleValue = 0;
      s->xValue = s->yValue = s->xSpeed = s->ySpeed = 0;
    }
  }
  // Leaving out the speeds stops the ship; it does not keep the speed it had.
  void Place(Ship& s, float x, float y, float xSpeed = 0, float ySpeed = 0) {
    s.xValue = x, s.yValue = y, s.xSpeed = xSpeed, s.ySpeed = ySpeed;
  }

  const TImage square = SolidImage(48, 48);
};

TEST_F(ShipCollisionTest, TouchingShipsArePushedApartAndHurtByTheirDistance) {
  // The push is half the vector from A to B, and the damage is three times the distance. In the
  // second row the vector is (-30, 40), so the push is (-15, 20), the distance 50 and the damage
  // 150.
  struct Case {
    float ax, ay, bx, by;
    float pushX, pushY;  // added to ship B's velocity, taken from ship A's
    float damage;
  } cases[] = {
      {0, 0, 40, 0, 20, 0, 120},
      {100, 100, 70, 140, -15, 20, 150},
      {0, 0, 0, -10, 0, -5, 30},  // deeper overlap, less damage
  };
  for (const Case& c : cases) {
    // The world is rebuilt here, so the ship references are taken after it and not kept from one
    // row to the next.
    SetUp();
    Ship& a = ShipA();
    Ship& b = ShipB();
    Place(a, c.ax, c.ay, 3, -7);
    Place(b, c.bx, c.by, -1, 2);
    CollideShips(world().match);
    EXPECT_NEAR(a.xSpeed, 3 - c.pushX, 1e-4) << c.bx;
    EXPECT_NEAR(a.ySpeed, -7 - c.pushY, 1e-4) << c.bx;
    EXPECT_NEAR(b.xSpeed, -1 + c.pushX, 1e-4) << c.bx;
    EXPECT_NEAR(b.ySpeed, 2 + c.pushY, 1e-4) << c.bx;
    EXPECT_NEAR(a.lifePoints, 1000 - c.damage, 1e-3) << c.bx;
    EXPECT_NEAR(b.lifePoints, 1000 - c.damage, 1e-3) << c.bx;
    // Positions are left to the ships' own updates.
    EXPECT_EQ(a.xValue, c.ax);
    EXPECT_EQ(b.yValue, c.by);

    // Each ship's blow lands a third of the way toward the other.
    const double dx = c.bx - c.ax, dy = c.by - c.ay;
    // In the first row the blows land at x = 13.33 and 26.67.
    const double hitA[2] = {c.ax + dx / 3, c.ay + dy / 3};
    const double hitB[2] = {c.bx - dx / 3, c.by - dy / 3};
    int nearA = 0, nearB = 0;
    for (const Particle& p : AllParticles()) {
      // The extra 0.001 absorbs float rounding at a radius of 4. In the third row the two points
      // are only 3.33 apart, so one particle may count for both.
      const bool atA = std::hypot(p.xValue - hitA[0], p.yValue - hitA[1]) <= 4.001;
      const bool atB = std::hypot(p.xValue - hitB[0], p.yValue - hitB[1]) <= 4.001;
      EXPECT_TRUE(atA || atB) << p.xValue << " " << p.yValue;
      nearA += atA, nearB += atB;
    }
    EXPECT_GT(nearA, 0);
    EXPECT_GT(nearB, 0);
  }
}

// Squares 48 wide with centres 48 apart share an edge but no area, which must not count as
// touching. The ships get different speeds, so a push or an exchange would show.
TEST_F(ShipCollisionTest, NothingHappensUnlessBothFlyingShipsTouch) {
  struct Case {
    int aliveA, aliveB;
    float bx;
  } cases[] = {
      {0, 1, 40},                          // a wreck never collides
      {1, 0, 40},  {0, 0, 0}, {1, 1, 48},  // side by side, not overlapping
      {1, 1, 500},
  };
  for (const Case& c : cases) {
    SetUp();
    Ship& a = ShipA();
    Ship& b = ShipB();
    a.isAlive = c.aliveA, b.isAlive = c.aliveB;
    Place(a, 0, 0, 1, 1);
    Place(b, c.bx, 0, 2, 2);
    CollideShips(world().match);
    EXPECT_EQ(a.xSpeed, 1);
    EXPECT_EQ(b.xSpeed, 2);
    EXPECT_EQ(a.lifePoints, 1000);
    EXPECT_EQ(b.lifePoints, 1000);
    EXPECT_EQ(world().match.particleList.Count(), 0u);
  }
}

// At distance zero there is no direction to push in; half of a zero vector and three times a zero
// distance leave speeds and life points as they were.
TEST_F(ShipCollisionTest, ShipsOnTheSamePointNeitherPushNorHurt) {
  Place(ShipA(), 10, 10, 5, 5);
  Place(ShipB(), 10, 10, -5, -5);
  CollideShips(world().match);
  EXPECT_EQ(ShipA().xSpeed, 5);
  EXPECT_EQ(ShipB().ySpeed, -5);
  EXPECT_EQ(ShipA().lifePoints, 1000);
  EXPECT_EQ(ShipB().lifePoints, 1000);
}

TEST_F(ShipCollisionTest, OverlapIsTestedWithEachShipTurnedAsItFlies) {
  // Two bars 40 long and 4 wide, 20 apart along x: end to end they overlap, both turned
  // across they pass side by side, one turned across meets the other's end.
  const TImage bar = ImageFromRows(std::vector<std::string>(4, std::string(40, 'X')));
  struct Case {
    float angleA, angleB;
    bool collide;
  } cases[] = {{0, 0, true}, {90, 90, false}, {90, 0, true}, {-90, 270, false}, {180, 0, true}};
  // With A at 90 degrees it covers x from -2 to 2, while B at 0 covers 0 to 40, so they meet; with
  // both at 90 the gap of 20 keeps them apart. The pair -90 and 270 is the same heading written in
  // two ways and must act like 90 and 90.
  for (const Case& c : cases) {
    SetUp();
    Ship& a = ShipA();
    Ship& b = ShipB();
    a.image = b.image = &bar;
    a.angleValue = c.angleA, b.angleValue = c.angleB;
    Place(b, 20, 0);
    CollideShips(world().match);
    EXPECT_EQ(a.lifePoints < 1000, c.collide) << c.angleA << " " << c.angleB;
    // B lies to the right of A, so a collision must push it toward positive x.
    EXPECT_EQ(b.xSpeed > 0, c.collide) << c.angleA << " " << c.angleB;
  }
}

// CollideShips does not move the ships, so the second call finds the same distance of 20: twice 60
// damage leaves 880, and twice a push of 10 gives 20.
TEST_F(ShipCollisionTest, ShipsStillOverlappingCollideAgainNextFrame) {
  Place(ShipB(), 20, 0);
  CollideShips(world().match);
  CollideShips(world().match);
  EXPECT_NEAR(ShipA().lifePoints, 880, 1e-3);
  EXPECT_NEAR(ShipB().xSpeed, 20, 1e-4);
}

TEST_F(ShipCollisionTest, TheGameShipsCollideByTheirPictures) {
  SetUp();
  Ship& a = ShipA();
  Ship& b = ShipB();
  a.image = &world().scenery.shipImages[0];
  b.image = &world().scenery.shipImages[1];
  a.angleValue = b.angleValue = 270;
  Place(b, 30, 0);  // wing over wing
  CollideShips(world().match);
  // The distance of 30 costs 3 x 30 = 90 life points.
  EXPECT_NEAR(a.lifePoints, 910, 1e-3);
  // At 60 apart, pictures 48 wide cannot touch after a quarter turn. The world is not rebuilt
  // here, so B's speed and both ships' life points are put back by hand.
  Place(b, 60, 0, 0, 0);
  a.lifePoints = b.lifePoints = 1000;
  CollideShips(world().match);
  EXPECT_EQ(a.lifePoints, 1000);
}

}  // namespace
