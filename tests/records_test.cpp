// Creation of players, ships and projectiles, and the view conversions.
#include <cmath>

#include "headless_fixture.h"

namespace {

using RecordsTest = HeadlessTest;

TEST_F(RecordsTest, ViewGeometryAndConversions) {
  Ship ship;
  ship.xValue = -500;
  Player a = Player::Create("A", 0, 0, 400, 400, 1, 2, 3, 4, 5, 6, 7);
  EXPECT_EQ(a.viewportXD, 400);
  EXPECT_EQ(a.viewportYD, 400);
  // The viewport arguments are two corners, and the centre lies midway between them: (0 + 400) / 2
  // = 200.
  EXPECT_EQ(a.viewportX0, 200);
  EXPECT_EQ(a.viewportY0, 200);
  const Camera view = a.camera(ship);
  // The ship sits at the centre of its view, so x = -500 maps to 200 and a point 100 further right
  // maps to 300.
  EXPECT_EQ(view.convertX(-500), 200);
  EXPECT_EQ(view.convertX(-400), 300);
  EXPECT_EQ(view.convertY(-50), 150);
  // Depth divides the distance from the ship: 1500 / 15 = 100 pixels right of the centre 200 gives
  // 300. At depth 1 the result must equal convertX.
  EXPECT_EQ(view.convertXZ(-500 + 1500, 15), 300);
  EXPECT_EQ(view.convertXZ(123, 1), view.convertX(123));
  ship.xValue = 0;  // the camera follows the ship it is made for
  EXPECT_EQ(a.camera(ship).convertX(-400), -200);

  Player b = Player::Create("B", 400, 0, 800, 400, 1, 2, 3, 4, 5, 6, 7);
  EXPECT_EQ(b.viewportX0, 600);
  Player odd = Player::Create("C", 0, 0, 401, 10, 1, 2, 3, 4, 5, 6, 7);
  // The centre is kept as a fraction when the width is odd; integer division would give 200.
  EXPECT_EQ(odd.viewportX0, 200.5f);
  EXPECT_EQ(odd.keyAccel, 1);
  EXPECT_EQ(odd.keyBombs, 7);
  EXPECT_EQ(odd.shipNumber, 0);  // no ship until world setup assigns one
}

TEST_F(RecordsTest, ShipCreateSetsStandardWeaponsAndTruncatesLifeAttempts) {
  struct Case {
    float given;
    int stored;
  } cases[] = {{4.0f, 4}, {2.9f, 2}, {0.5f, 0}, {-1.5f, -1}, {1e30f, 2147483647}};
  for (const Case& c : cases) {
    Ship s = Ship::Create("S", 0, 1, -500, 0, 270, 50, 100, 200, nullptr, 1000, c.given);
    EXPECT_EQ(s.lifeAttempts, c.stored) << c.given;
  }
  Ship s = Ship::Create("S", 0, 2, 500, 0, 270, 50, 100, 200, nullptr, 1000, 4);
  EXPECT_EQ(s.isAlive, 1);
  EXPECT_EQ(s.size, 48);
  EXPECT_EQ(s.ammo, (std::array<float, 3>{0, 16, 0.5f}));
  EXPECT_EQ(s.ammoMax, (std::array<float, 3>{6000, 16, 1}));
  EXPECT_EQ(s.ammoUseTimeMax, (std::array<float, 3>{100, 1000, 30000}));
  EXPECT_EQ(s.xSpeed, 0);
  EXPECT_EQ(s.angleSpeed, 0);
  EXPECT_EQ(s.respawnTimeout, 0);
}

TEST_F(RecordsTest, RemakeRestoresTheFlyingShipButKeepsItsHistory) {
  TImage picture;
  Ship s = Ship::Create("S", 0, 1, 0, 0, 0, 50, 100, 200, &picture, 1000, 3);
  s.xSpeed = 5, s.ySpeed = 6, s.angleSpeed = 7;
  // These values differ from those of a new ship, so the checks after Remake can tell what was
  // reset from what was kept.
  s.ammo = {4000, 3, 1};
  s.ammoUseTime = {11, 22, 33};
  s.lifeAttempts = 2;
  s.isAlive = 0;
  s.respawnTimeout = -3;
  TImage other;
  s.Remake("S", 2, 500, 0, 270, 50, 200, 200, &other, 1000);
  EXPECT_EQ(s.isAlive, 1);
  EXPECT_EQ(s.ammo, (std::array<float, 3>{0, 16, 0.5f}));
  EXPECT_EQ(s.ammoUseTime, (std::array<float, 3>{11, 22, 33}));
  EXPECT_EQ(s.lifeAttempts, 2);
  EXPECT_EQ(s.respawnTimeout, -3);
  // Remake is handed another picture, yet the ship keeps the one it was created with.
  EXPECT_EQ(s.image, &picture);
  EXPECT_EQ(s.angleAccel, 200);
  // The speeds set above are all positive, so leftovers among them cannot cancel out to zero.
  EXPECT_EQ(s.xSpeed + s.ySpeed + s.angleSpeed, 0);
  EXPECT_EQ(s.xValue, 500);
}

TEST_F(RecordsTest, ProjectileLifetimeDependsOnKind) {
  struct Case {
    std::uint8_t kind;
    float min, max;
  } cases[] = {{0, 1000, 1500},
               {1, 20000, 30000},
               {2, 60000, 70000},
               {3, 60000, 70000},
               {255, 60000, 70000}};
  // Lifetimes are drawn at random, so each kind is sampled 200 times. The lower bound may be
  // reached, the upper one may not; kinds 2, 3 and 255 share one range.
  for (const Case& c : cases)
    for (int i = 0; i < 200; ++i) {
      Ammo a = Ammo::Create(world().match.random, 1, 2, 3, 4, 5, c.kind);
      ASSERT_GE(a.lifePoints, c.min) << int(c.kind);
      ASSERT_LT(a.lifePoints, c.max) << int(c.kind);
      ASSERT_EQ(a.ammoType, c.kind);
      ASSERT_EQ(a.sourceShip, 0);
      ASSERT_EQ(a.colorR + a.colorG + a.colorB, 0);
    }
}

TEST_F(RecordsTest, CalculateRotateBringsTheDifferenceIntoTheHalfOpenCircle) {
  struct Case {
    // The result is b - a brought into (-180, 180] by whole turns: 190 becomes -170, and -170 -
    // 170 = -340 becomes 20. Exactly half a turn comes out as 180 whichever way it was approached,
    // as -540 and -180 show.
    float a, b, expected;
  } cases[] = {{0, 190, -170}, {0, 180, 180},  {170, -170, 20}, {-170, 170, -20}, {10, 730, 0},
               {0, -540, 180}, {0, -180, 180}, {0, 0, 0},       {1e9f, 1e9f, 0}};
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(Ammo::calculateRotate(c.a, c.b), c.expected) << c.a << " " << c.b;
  EXPECT_TRUE(std::isnan(Ammo::calculateRotate(0, NAN)));
}

TEST_F(RecordsTest, StarCreateStoresItsFields) {
  // The three colour arguments differ, so a green channel filled from a neighbouring argument
  // would show.
  Star s = Star::Create(-5, 7, 3, 127, 63, 0, 15);
  EXPECT_EQ(s.xValue, -5);
  EXPECT_EQ(s.yValue, 7);
  EXPECT_EQ(s.zValue, 3);
  EXPECT_EQ(s.colorG, 63);
  EXPECT_EQ(s.f, 15);
}

}  // namespace
