// A player's keys acting on the ship: turning, centering, thrust and weapon release.
#include <cmath>
#include <numbers>
#include <vector>

#include "game/match_step.h"
#include "headless_fixture.h"

namespace {

// Player 1's default keys.
constexpr int kThrust = 87, kCentering = 83, kTurnAcw = 65, kTurnCw = 68;
// Laser, rocket and bomb keys act through the slots kLaser, kRockets and kBombs of the ship's ammo
// and ammoUseTime, and their shots carry ammoType 0, 1 and 2.
constexpr int kLaserKey = 66, kRocketKey = 78, kBombKey = 77;

constexpr double kPi = std::numbers::pi;
// Takes degrees, as the ship's headings are given, and works in double, so the expected values add
// no float rounding of their own.
double Cos(double deg) {
  return std::cos(deg * kPi / 180);
}
double Sin(double deg) {
  return std::sin(deg * kPi / 180);
}

// Drives player 1's ship by pressing keys and stepping frames by hand. The ship's own movement is
// not run here, so its position and heading stay as a test set them.
class PlayerUpdateTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    MakeWorld();
    // Both pointers refer to objects of the world just made. A test that resets the world has to
    // run SetUp again before it uses them.
    player = world().match.playerList.First();
    ship = world().match.FindShip(player->shipNumber);
    // With the ship at rest, a test that sets no speed can compare a shot's velocity with the
    // muzzle velocity alone.
    ship->xSpeed = ship->ySpeed = 0;
    // Far enough on that a weapon whose last use a test leaves alone can fire in the first frame,
    // even with the rockets' interval of 1000 ms.
    world().match.gameTime = 10000;
  }
  // Keys stay down over any number of frames until Let releases them.
  void Hold(const std::vector<int>& keys) {
    for (int k : keys) backend->Press(k);
  }
  void Let(const std::vector<int>& keys) {
    for (int k : keys) backend->Release(k);
  }
  // One frame of the controls: the clock moves on, then the keys act.
  void Frame(float dt) {
    // The cast drops fractions of a millisecond, so pass whole values of dt to keep the clock and
    // the controls in step.
    world().match.gameTime += static_cast<std::int64_t>(dt);
    player->actions = HeldKeyActions(*player);
    player->update(world().match, dt);
  }
  // Copies the shots in list order, which is the order of release; tests rely on it to tell the
  // first shot of a pair from the second.
  std::vector<Ammo> Shots() {
    std::vector<Ammo> all;
    world().match.ammoList.ForEach([&](Ammo& a) { all.push_back(a); });
    return all;
  }

  Player* player = nullptr;
  Ship* ship = nullptr;
};

TEST_F(PlayerUpdateTest, ADeadShipIgnoresEveryKey) {
  ship->isAlive = 0;
  // Enough stock for rockets and bombs to fire, so only the ship being dead can hold them back.
  ship->ammo = {2000, 5, 1};
  ship->angleSpeed = 1000;  // not even clamped
  Hold({kThrust, kCentering, kTurnAcw, kTurnCw, kLaserKey, kRocketKey, kBombKey});
  for (int i = 0; i < 10; ++i) Frame(16);
  EXPECT_EQ(ship->ammo[kLaser], 2000);
  EXPECT_EQ(ship->ammo[kRockets], 5);
  EXPECT_EQ(ship->ammo[kBombs], 1);
  EXPECT_EQ(ship->angleSpeed, 1000);
  EXPECT_EQ(ship->xSpeed, 0);
  EXPECT_EQ(ship->ySpeed, 0);
  EXPECT_EQ(world().match.ammoList.Count(), 0u);
  EXPECT_EQ(world().match.particleList.Count(), 0u);
}

// In 100 ms a step is 40: centering takes 100 down to 60, while 10 would overshoot to -30 and is
// held at 0. Turning has to act before centering, or the case with both keys would end at 40
// instead of 0. The limit comes after the turn: 358 + 6.4 = 364.4 is cut to 360.
TEST_F(PlayerUpdateTest, TurningCenteringAndTheRotationLimit) {
  struct Case {
    std::vector<int> keys;
    float startSpeed, dt, expected;  // angleAccel 100: a step of dt x 0.4
  } cases[] = {
      {{kTurnAcw}, 0, 16, -6.4f},
      {{kTurnCw}, 0, 16, 6.4f},
      {{kTurnAcw, kTurnCw}, 5, 16, 5},  // the two cancel
      {{}, 5, 16, 5},
      {{kCentering}, 10, 100, 0},  // stops at 0, never reverses
      {{kCentering}, -10, 100, 0},
      {{kCentering}, 100, 100, 60},
      {{kCentering}, -100, 100, -60},
      {{kCentering}, 0, 100, 0},
      {{kCentering, kTurnCw}, 0, 100, 0},  // turned up to 40 and braked back
      {{}, 1000, 16, 360},                 // clamped even with no key held
      {{}, -1000, 16, -360},
      {{kTurnCw}, 358, 16, 360},
      {{kTurnAcw}, -358, 16, -360},
  };
  for (const Case& c : cases) {
    ship->angleSpeed = c.startSpeed;
    Hold(c.keys);
    Frame(c.dt);
    // Released before the next case, which would otherwise be turned by these keys too.
    Let(c.keys);
    EXPECT_NEAR(ship->angleSpeed, c.expected, 1e-4) << c.startSpeed << " " << c.keys.size();
    EXPECT_EQ(ship->angleValue, 270);  // the ship's own update turns it
  }
}

TEST_F(PlayerUpdateTest, ThrustPushesAlongTheHeadingAndLeavesAPlumeBehind) {
  struct Case {
    // dx and dy are the cosine and sine of the heading. The y axis points down the screen, so
    // heading 90 is (0, 1).
    float heading, dx, dy;
  } cases[] = {{0, 1, 0},
               {90, 0, 1},
               {270, 0, -1},
               {-135, -std::numbers::sqrt2 / 2, -std::numbers::sqrt2 / 2}};
  for (const Case& c : cases) {
    // Particles left from the previous heading lie elsewhere and would fail the position checks
    // below.
    world().match.particleList.Clear();
    ship->xValue = 100, ship->yValue = 50;
    // A speed that is already there shows that thrust adds to the motion: heading 0 gives 10.8,
    // not 0.8.
    ship->xSpeed = 10, ship->ySpeed = 0;
    ship->angleValue = c.heading;
    Hold({kThrust});
    Frame(16);
    Let({kThrust});
    EXPECT_NEAR(ship->xSpeed, 10 + 0.8 * c.dx, 1e-5) << c.heading;  // 50 per s per s
    EXPECT_NEAR(ship->ySpeed, 0.8 * c.dy, 1e-5) << c.heading;
    EXPECT_EQ(ship->xValue, 100);  // the ship's own update moves it
    auto plume = AllParticles();
    ASSERT_GE(plume.size(), 10u);
    for (const Particle& p : plume) {
      // The plume starts 20 units behind the centre; for heading 90 that is (100, 30).
      EXPECT_NEAR(p.xValue, 100 - 20 * c.dx, 1e-3) << c.heading;
      EXPECT_NEAR(p.yValue, 50 - 20 * c.dy, 1e-3) << c.heading;
      // Blown backward, out of the nozzle.
      EXPECT_LT((p.xSpeed - ship->xSpeed) * c.dx + (p.ySpeed - ship->ySpeed) * c.dy, -15);
    }
  }
}

TEST_F(PlayerUpdateTest, HoldingTheLaserOverheatsItAndLocksItForThreeSeconds) {
  for (bool heldThroughLock : {true, false}) {
    ResetWorld();
    // Fetches player and ship again, since the reset leaves the old pointers dangling.
    SetUp();
    Hold({kLaserKey});
    int pairs = 0;
    // Far in the past, so the first pair passes the interval check.
    double lastPair = -1e9;
    while (ship->ammo[kLaser] < 3000) {
      const size_t before = world().match.ammoList.Count();
      Frame(16);
      if (world().match.ammoList.Count() > before) {
        EXPECT_EQ(world().match.ammoList.Count(), before + 2);
        EXPECT_GT(world().match.gameTime - lastPair, 100);
        lastPair = static_cast<double>(world().match.gameTime);
        ++pairs;
      }
    }
    // 3000 ms of firing, a pair every 112 ms (the first 16 ms frame past the interval).
    EXPECT_EQ(pairs, 27);
    if (!heldThroughLock) Let({kLaserKey});
    const std::int64_t lockStart = world().match.gameTime;
    const size_t shots = world().match.ammoList.Count();
    // Heat goes on rising from 3008 to the limit of 6000, about 187 frames, and then drops to 0.
    // The assertion inside ends the loop if that never happens.
    while (ship->ammo[kLaser] != 0) {
      Frame(16);
      ASSERT_LT(world().match.gameTime - lockStart, 10000);
    }
    EXPECT_EQ(world().match.ammoList.Count(), shots);
    EXPECT_NEAR(static_cast<double>(world().match.gameTime - lockStart), 3000, 16)
        << heldThroughLock;
    Hold({kLaserKey});
    Frame(16);
    EXPECT_EQ(world().match.ammoList.Count(), shots + 2);  // usable again at once
  }
}

TEST_F(PlayerUpdateTest, LaserFiresOnlyStrictlyBelowHalfHeatAndPastTheInterval) {
  struct Case {
    float heat;
    int sinceLast;  // ms between the last pair and this frame
    bool fires;
    float heatAfter;
  } cases[] = {
      {2999.9f, 500, true, 3015.9f},
      {3000, 500, false, 3016},  // exactly half is overheated
      {0, 100, false, 16},       // the interval must be exceeded
      {0, 101, true, 16},
      {5990, 500, false, 0},  // passes the limit and drops to cold
      {6000, 500, false, 0},
  };
  Hold({kLaserKey});
  for (const Case& c : cases) {
    world().match.ammoList.Clear();
    ship->ammo[kLaser] = c.heat;
    // Frame moves the clock on by 16 before the weapon is tried, hence the + 16. At time 10000
    // with sinceLast 101 the last use is 9915, and the frame at 10016 sees 101 ms.
    ship->ammoUseTime[kLaser] = static_cast<float>(world().match.gameTime + 16 - c.sinceLast);
    Frame(16);
    EXPECT_EQ(world().match.ammoList.Count(), c.fires ? 2u : 0u) << c.heat << " " << c.sinceLast;
    // Heat is judged before the frame's own 16 is added: 2999.9 still fires and ends at 3015.9.
    EXPECT_NEAR(ship->ammo[kLaser], c.heatAfter, 1e-3) << c.heat;
    if (c.fires) {
      EXPECT_EQ(ship->ammoUseTime[kLaser], static_cast<float>(world().match.gameTime));
    }
  }
}

TEST_F(PlayerUpdateTest, AReleasedLaserCoolsTwiceAsFastBelowHalfHeat) {
  struct Case {
    float heat, ms, heatAfter;
  } cases[] = {
      {2000, 900, 200}, {2000, 1000, 0},
      {2000, 5000, 0},  {3000, 1000, 4000},  // overheated: keeps heating
      {5000, 1100, 0},                       // until it passes the limit
  };
  // Cooling takes 2 per ms, so 900 ms bring 2000 down to 200, and longer waits stop at 0. From
  // 3000 up, heat rises by 1 per ms even with the key released.
  for (const Case& c : cases) {
    ship->ammo[kLaser] = c.heat;
    for (int i = 0; i < c.ms / 100; ++i) Frame(100);
    EXPECT_NEAR(ship->ammo[kLaser], c.heatAfter, 1e-3) << c.heat << " " << c.ms;
  }
}

TEST_F(PlayerUpdateTest, LaserShotsLeaveFromBothSidesOfTheNose) {
  ship->xValue = 100, ship->yValue = 200, ship->angleValue = 0;
  ship->xSpeed = 30, ship->ySpeed = -10;
  Hold({kLaserKey});
  Frame(16);
  auto shots = Shots();
  ASSERT_EQ(shots.size(), 2u);
  // Degrees from the heading, clockwise on screen. With heading 0 the first shot starts near
  // (108.5, 218.1) and the second near (108.5, 181.9).
  const double side[2] = {65, -65};  // the right-hand side first
  for (int i = 0; i < 2; ++i) {
    const Ammo& a = shots[i];
    EXPECT_EQ(a.ammoType, 0);
    EXPECT_EQ(a.sourceShip, 0);
    EXPECT_EQ(a.angleValue, 0);
    EXPECT_NEAR(a.xValue, 100 + 20 * Cos(side[i]), 1e-3);
    EXPECT_NEAR(a.yValue, 200 + 20 * Sin(side[i]), 1e-3);
    // Shots inherit the ship's velocity, so it is taken off first. The x component may be turned
    // by up to half a degree, which puts its least value just under 500.
    EXPECT_GE(a.xSpeed - 30, 500 * Cos(0.5) - 1e-3);
    EXPECT_LT(a.xSpeed - 30, 540);
    EXPECT_LE(std::fabs(a.ySpeed + 10), 540 * Sin(0.25) + 1e-3);
    EXPECT_GE(a.lifePoints, 1000);
    EXPECT_LT(a.lifePoints, 1500);
  }
}

TEST_F(PlayerUpdateTest, LaserJitterIsDrawnForTheYComponentFirst) {
  ship->angleValue = 30;
  // The same seed is used twice: here to predict the draws, later to let the ship make them. One
  // draw more or less on either side shifts all that follow.
  SeedRandom(99);
  double expected[2][2];
  for (auto& shot : expected) {
    double jy = RandomFloat(-0.25f, 0.25f), vy = RandomFloat(500, 540);
    double jx = RandomFloat(-0.5f, 0.5f), vx = RandomFloat(500, 540);
    shot[0] = Cos(30 + jx) * vx;
    shot[1] = Sin(30 + jy) * vy;
    // Thrown away, but needed: without it the second shot's prediction would start one draw early.
    RandomFloat(0, 1);  // the shot's own life
  }
  SeedRandom(99);
  Hold({kLaserKey});
  Frame(16);
  auto shots = Shots();
  ASSERT_EQ(shots.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(shots[i].xSpeed, expected[i][0], 1e-3) << i;
    EXPECT_NEAR(shots[i].ySpeed, expected[i][1], 1e-3) << i;
  }
}

// A pair needs a whole unit of stock and more than 1000 ms since the last one; 1.5 leaves 0.5,
// while 0.99 stays untouched.
TEST_F(PlayerUpdateTest, RocketPairsCostOneUnitOfStock) {
  struct Case {
    float stock;
    int sinceLast;
    bool fires;
    float stockAfter;
  } cases[] = {
      {0.99f, 5000, false, 0.99f}, {1, 5000, true, 0},    {1.5f, 5000, true, 0.5f},
      {16, 5000, true, 15},        {16, 1000, false, 16}, {16, 1001, true, 15},
  };
  Hold({kRocketKey});
  for (const Case& c : cases) {
    world().match.ammoList.Clear();
    ship->ammo[kRockets] = c.stock;
    ship->ammoUseTime[kRockets] = static_cast<float>(world().match.gameTime + 16 - c.sinceLast);
    Frame(16);
    EXPECT_EQ(world().match.ammoList.Count(), c.fires ? 2u : 0u) << c.stock << " " << c.sinceLast;
    EXPECT_NEAR(ship->ammo[kRockets], c.stockAfter, 1e-5) << c.stock;
  }
}

TEST_F(PlayerUpdateTest, RocketsLeaveLeftSideFirstAlongTheHeading) {
  ship->xValue = -40, ship->yValue = 60, ship->angleValue = 90;  // nose down the screen
  ship->xSpeed = 5, ship->ySpeed = 7;
  Hold({kRocketKey});
  Frame(16);
  auto rockets = Shots();
  ASSERT_EQ(rockets.size(), 2u);
  // Heading 90: the left-hand side is +x, the right-hand side -x.
  EXPECT_GT(rockets[0].xValue, -40);
  EXPECT_LT(rockets[1].xValue, -40);
  for (const Ammo& r : rockets) {
    EXPECT_EQ(r.ammoType, 1);
    EXPECT_EQ(r.sourceShip, 0);
    EXPECT_EQ(r.angleValue, 90);
    EXPECT_NEAR(std::hypot(r.xValue + 40, r.yValue - 60), 22, 1e-3);
    // The sides lie at 90 - 65 = 25 and 90 + 65 = 155 degrees, which have the same sine, so both
    // rockets start at y near 69.3.
    EXPECT_NEAR(r.yValue, 60 + 22 * Sin(25), 1e-3);
    EXPECT_GE(r.ySpeed - 7, 400 * Cos(1) - 1e-3);
    EXPECT_LT(r.ySpeed - 7, 440);
    EXPECT_LE(std::fabs(r.xSpeed - 5), 440 * Sin(1) + 1e-3);
  }
}

TEST_F(PlayerUpdateTest, BombsLeaveAheadWheneverTheStockIsFull) {
  ship->xValue = 0, ship->yValue = 0, ship->angleValue = 180;
  ship->ammo[kBombs] = 3;  // bombs have no least interval
  Hold({kBombKey});
  for (int i = 0; i < 4; ++i) Frame(16);
  auto bombs = Shots();
  ASSERT_EQ(bombs.size(), 3u);
  EXPECT_EQ(ship->ammo[kBombs], 0);
  // Three bombs leave in the first three frames, one in each. The fourth finds no stock and leaves
  // the time of last use one frame back.
  EXPECT_EQ(ship->ammoUseTime[kBombs], static_cast<float>(world().match.gameTime - 16));
  for (const Ammo& b : bombs) {
    EXPECT_EQ(b.ammoType, 2);
    EXPECT_EQ(b.sourceShip, ship->number);
    // Bombs start 32 units straight ahead, which is -x for heading 180.
    EXPECT_NEAR(b.xValue, -32, 1e-3);
    EXPECT_NEAR(b.yValue, 0, 1e-3);
    EXPECT_LE(b.xSpeed, -200 * Cos(1) + 1e-3);
    EXPECT_GT(b.xSpeed, -300);
  }
  world().match.ammoList.Clear();
  ship->ammo[kBombs] = 0.999f;
  Frame(16);
  EXPECT_EQ(world().match.ammoList.Count(), 0u);
}

TEST_F(PlayerUpdateTest, AllWeaponsInOneFrameQueueInOrder) {
  ship->ammo[kBombs] = 1;
  Hold({kLaserKey, kRocketKey, kBombKey});
  Frame(16);
  std::vector<int> kinds;
  for (const Ammo& a : Shots()) kinds.push_back(a.ammoType);
  EXPECT_EQ(kinds, (std::vector<int>{0, 0, 1, 1, 2}));
}

TEST_F(PlayerUpdateTest, UpdateListServesEveryPlayer) {
  ShipA().angleSpeed = ShipB().angleSpeed = 0;
  Hold({kTurnCw, 39});  // player 2 turns with the right arrow
  // Frame serves player 1 only, so the actions of both players are read and handed over here;
  // updateList needs them in place before it runs.
  GiveActions(world().match, ReadPilotActions(world().match.playerList));
  Player::updateList(world().match, 16);
  EXPECT_NEAR(ShipA().angleSpeed, 6.4, 1e-5);
  EXPECT_NEAR(ShipB().angleSpeed, 6.4, 1e-5);
}

}  // namespace
