// The dogfight through the real frame loop: keys held on the headless keyboard, frames of
// 16 ms, projectiles released, flown, hitting, a ship destroyed and brought back.
#include "app/frame_loop.h"
#include "headless_fixture.h"

namespace {

constexpr int kLaserKey1 = 66, kBombKey1 = 77;

class DogfightTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    backend->SetClock(50000);
    MakeWorld();
  }
  // Runs passes of 16 ms until `done` holds or `maxFrames` have run; false if it never did.
  template <class F>
  bool RunUntil(int maxFrames, F done) {
    for (int i = 0; i < maxFrames; ++i) {
      world().readouts.lastFrameTime = ClockMs();
      if (!RunFramePass()) return false;
      if (done()) return true;
    }
    return false;
  }
};

TEST_F(DogfightTest, LaserShotsFromOneShipWearDownTheOther) {
  Ship& a = ShipA();
  Ship& b = ShipB();
  b.xValue = a.xValue, b.yValue = a.yValue - 200;  // straight ahead of ship 1's nose
  backend->Press(kLaserKey1);
  ASSERT_TRUE(RunUntil(120, [&] { return b.lifePoints <= 1000 - 4 * 12; }));
  EXPECT_EQ(static_cast<int>(1000 - b.lifePoints) % 12, 0);  // laser hits and nothing else
  EXPECT_EQ(a.lifePoints, 1000);
  EXPECT_GT(world().match.ammoList.Count(), 0u);
  EXPECT_GT(a.ammo[kLaser], 0);
}

TEST_F(DogfightTest, ADestroyedShipComesBackAtItsStartPoint) {
  Ship& a = ShipA();
  Ship& b = ShipB();
  b.xValue = a.xValue, b.yValue = a.yValue - 150;
  b.lifePoints = 12;  // one laser hit
  backend->Press(kLaserKey1);
  ASSERT_TRUE(RunUntil(60, [&] { return b.isAlive == 0; }));
  backend->Release(kLaserKey1);
  EXPECT_EQ(b.lifeAttempts, 3);
  EXPECT_GT(world().match.particleList.Count(), 1024u);
  // The wreck's 5000 ms count from the time step of the frame in which the ship died.
  const std::int64_t death = world().match.gameTime - world().match.frameTime;
  ASSERT_TRUE(RunUntil(400, [&] { return b.isAlive != 0; }));
  EXPECT_GE(world().match.gameTime - death, 5000);
  EXPECT_LT(world().match.gameTime - death, 5000 + 32);
  EXPECT_EQ(b.xValue, 500);
  EXPECT_EQ(b.yValue, 0);
  EXPECT_EQ(b.lifePoints, 1000);
}

TEST_F(DogfightTest, ABombHuntsDownTheEnemyShip) {
  Ship& a = ShipA();
  Ship& b = ShipB();
  a.ammo[kBombs] = 1;
  b.xValue = 0, b.yValue = -300;  // up and to the right of ship 1, which points up
  backend->Press(kBombKey1);
  ASSERT_TRUE(RunUntil(600, [&] { return b.lifePoints < 1000; }));
  EXPECT_EQ(b.lifePoints, 1000 - 576);
  EXPECT_EQ(a.lifePoints, 1000);
  EXPECT_EQ(world().match.ammoList.Count(), 0u);
}

}  // namespace
