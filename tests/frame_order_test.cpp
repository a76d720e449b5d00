// The order of a frame pass: projectiles move before the players release new ones, and the
// collision and border rules act after the views are drawn, so what they cause shows next
// frame.
#include <cmath>
#include <vector>

#include "app/frame_loop.h"
#include "headless_fixture.h"
#include "platform/key_codes.h"

namespace {

class FrameOrderTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    backend->SetClock(100000);
    MakeWorld();
    world().scenery.starList.Clear();  // a black backdrop keeps the pixels readable
  }
  // Runs one pass whose work took `workMs` of clock time before pacing.
  void PassTaking(std::uint32_t workMs) {
    world().readouts.lastFrameTime = ClockMs() - workMs;
    ASSERT_TRUE(RunFramePass());
  }
};

TEST_F(FrameOrderTest, AProjectileReleasedInAPassFirstMovesInTheNext) {
  Ship& a = ShipA();               // stands still at (-500, 0), nose up
  world().match.gameTime = 10000;  // the laser has long been ready
  backend->Press(kKeyB);
  PassTaking(16);

  std::vector<Ammo> shots;
  world().match.ammoList.ForEach([&](Ammo& s) { shots.push_back(s); });
  ASSERT_EQ(shots.size(), 2u);
  for (const Ammo& s : shots) {
    // Released 4 units inside the ship's half size from its centre, and not moved yet.
    const double d = std::hypot(s.xValue - a.xValue, s.yValue - a.yValue);
    EXPECT_NEAR(d, a.size / 2 - 4, 0.01);
  }

  backend->Release(kKeyB);
  const Ammo first = shots[0];
  PassTaking(16);
  const Ammo& moved = *world().match.ammoList.First();
  EXPECT_NEAR(moved.xValue, first.xValue + first.xSpeed * 16 / 1000, 0.01);
  EXPECT_NEAR(moved.yValue, first.yValue + first.ySpeed * 16 / 1000, 0.01);
}

TEST_F(FrameOrderTest, TheBorderRuleActsAfterTheViewsAreDrawn) {
  // Player 2's view is centred on its ship at (768, 256); player 1's ship, a wreck beyond
  // the border, lies 200 right of and 150 below it, clear of every line the view draws.
  Ship& a = ShipA();
  Ship& b = ShipB();
  b.xValue = 3950, b.yValue = 0;
  a.xValue = 4150, a.yValue = 150;
  a.isAlive = 0;
  a.respawnTimeout = 1e9f;
  world().match.effectLevel = 0;  // the wreck smoulders with one ember per pass
  const int cx = 768 + 200, cy = 256 + 150;
  auto litAroundTheWreck = [&] {
    int lit = 0;
    for (int y = cy - 8; y <= cy + 8; ++y)
      for (int x = cx - 8; x <= cx + 8; ++x) lit += PixelAt(x, y) != 0;
    return lit;
  };

  // A long frame: the border's blow is large and its explosion dense.
  PassTaking(16000);
  EXPECT_LE(litAroundTheWreck(), 2);
  ASSERT_GT(world().match.particleList.Count(), 100u);
  PassTaking(16);
  EXPECT_GT(litAroundTheWreck(), 20);
}

}  // namespace
