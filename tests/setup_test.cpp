// The world as the program builds it after the title screen.
#include "app/setup.h"

#include "headless_fixture.h"

namespace {

using SetupTest = HeadlessTest;

TEST_F(SetupTest, GeometryFollowsTheDisplaySize) {
  // The map is the strip below the view, centred across the display. For 1440x900 it is 900 - 700
  // = 200 pixels high and starts at (1440 - 200) / 2 = 620. The scales agree with 8192 divided by
  // the map's side and cut to a whole number: 8192 / 200 = 40.96 gives 40, and in the last row
  // 8192 / 257 gives 31 beside 8192 / 256 = 32.
  struct Case {
    int width, height, viewHeight, x0, x1, y0, y1, scaleX, scaleY;
  } cases[] = {
      {1024, 768, 512, 384, 640, 512, 768, 32, 32},
      {1440, 900, 700, 620, 820, 700, 900, 40, 40},
      {1920, 1080, 880, 860, 1060, 880, 1080, 40, 40},
      {1280, 1024, 640, 448, 832, 640, 1024, 21, 21},
      // An odd strip: the map is one pixel narrower than tall, scales computed apart.
      {2048, 1281, 1024, 896, 1152, 1024, 1281, 32, 31},
  };
  for (const Case& c : cases) {
    // A new World for each row keeps one row's results from passing for the next.
    World w;
    ComputeGeometry(w.scenery, c.width, c.height);
    EXPECT_EQ(w.scenery.viewHeight, c.viewHeight) << c.width << "x" << c.height;
    EXPECT_EQ(w.scenery.minimapX0, c.x0) << c.width << "x" << c.height;
    EXPECT_EQ(w.scenery.minimapX1, c.x1) << c.width << "x" << c.height;
    EXPECT_EQ(w.scenery.minimapY0, c.y0) << c.width << "x" << c.height;
    EXPECT_EQ(w.scenery.minimapY1, c.y1) << c.width << "x" << c.height;
    EXPECT_EQ(w.scenery.minimapScaleX, c.scaleX) << c.width << "x" << c.height;
    EXPECT_EQ(w.scenery.minimapScaleY, c.scaleY) << c.width << "x" << c.height;
  }
}

TEST_F(SetupTest, PicturesAreLoadedWithTheirCells) {
  MakeWorld();
  const World& w = world();
  // Sixteen cells of 8 pixels make up the 128 pixels that the same picture measures when loaded
  // whole below. The handles sit at the middle of a cell: 4 of 8 here, 24 of 48 for the ships.
  EXPECT_EQ(w.scenery.starsImage.FrameCount(), 16);
  EXPECT_EQ(w.scenery.starsImage.width, 8);
  EXPECT_EQ(w.scenery.starsImage.handleX, 4);
  EXPECT_EQ(w.scenery.ammoImage.FrameCount(), 4);
  EXPECT_EQ(w.scenery.ammoImage.height, 16);
  for (const TImage& ship : w.scenery.shipImages) {
    EXPECT_EQ(ship.FrameCount(), 1);
    EXPECT_EQ(ship.width, 48);
    EXPECT_EQ(ship.handleY, 24);
    EXPECT_EQ(ship.frames[0][0], 0u);  // black corner is transparent
  }
  // A picture that does not exist gives an image without frames, so a caller can detect it by the
  // count.
  EXPECT_EQ(LoadEmbeddedImage("img/no_such.png").FrameCount(), 0);
  EXPECT_EQ(LoadEmbeddedImage("img/stars.png").width, 128);  // either separator
}

TEST_F(SetupTest, StarsFillTheFieldWithTheirTints) {
  MakeWorld();
  World& w = world();
  EXPECT_EQ(w.scenery.starList.Count(), 65537u);
  // Counting first and checking once keeps a fault in the star field from printing thousands of
  // failures.
  int black = 0, outOfBounds = 0;
  w.scenery.starList.ForEach([&](Star& s) {
    if (s.colorR == 0 && s.colorG == 0 && s.colorB == 0) ++black;
    // The depth is truncated after it scaled the position, so a star may lie up to one
    // depth step beyond 8192 x zValue.
    if (s.zValue < 1 || s.zValue > 15 || std::abs(s.xValue) >= 8192 * (s.zValue + 1) ||
        std::abs(s.yValue) >= 8192 * (s.zValue + 1) || s.f > 15)
      ++outOfBounds;
  });
  EXPECT_EQ(outOfBounds, 0);
  // With 65537 independent draws the share of black stars has a standard deviation of about 0.002,
  // so the tolerance of 0.01 is about five of them.
  EXPECT_NEAR(black / 65537.0, 3.0 / 7.0, 0.01);
}

TEST_F(SetupTest, PlayersAndShipsStartAtTheirPlaces) {
  // The 2.9 must come out as 2 in lifeAttempts below: the fraction is cut off, as rounding would
  // give 3.
  MakeWorld(1440, 900, 2.9f);
  World& w = world();
  // The counts are asserted because the lines after them dereference the first and last entries.
  ASSERT_EQ(w.match.playerList.Count(), 2u);
  ASSERT_EQ(w.match.shipList.Count(), 2u);
  Player& p1 = *w.match.playerList.First();
  Player& p2 = *w.match.playerList.Last();
  EXPECT_EQ(p1.name, "PLAYER 1");
  EXPECT_EQ(p2.viewportX1, 720);
  EXPECT_EQ(p2.viewportX2, 1440);
  EXPECT_EQ(p2.viewportY2, 700);
  EXPECT_EQ((std::array<int, 7>{p1.keyAccel, p1.keyDecel, p1.keyRotateACW, p1.keyRotateCCW,
                                p1.keyLazer, p1.keyRockets, p1.keyBombs}),
            (std::array<int, 7>{87, 83, 65, 68, 66, 78, 77}));
  EXPECT_EQ((std::array<int, 7>{p2.keyAccel, p2.keyDecel, p2.keyRotateACW, p2.keyRotateCCW,
                                p2.keyLazer, p2.keyRockets, p2.keyBombs}),
            (std::array<int, 7>{38, 40, 37, 39, 97, 98, 99}));
  Ship& a = ShipA();
  Ship& b = ShipB();
  // Players and ships refer to each other by number, not by pointer; one direction is checked for
  // each pair.
  EXPECT_EQ(p1.shipNumber, a.number);
  EXPECT_EQ(b.playerNumber, p2.number);
  EXPECT_EQ(a.xValue, -500);
  EXPECT_EQ(b.xValue, 500);
  EXPECT_EQ(b.number, 2);
  EXPECT_EQ(a.angleValue, 270);
  EXPECT_EQ(a.angleAccel, 100);
  EXPECT_EQ(a.lifeAttempts, 2);
  EXPECT_EQ(b.lifePoints, 1000);
  // The ship points at the picture held by the scenery and has no copy of its own, so the scenery
  // must outlive it.
  EXPECT_EQ(a.image, &w.scenery.shipImages[0]);
  EXPECT_NE(a.image->frames[0], b.image->frames[0]);
}

TEST_F(SetupTest, TheFrameClockStartsAtTheEndOfSetupWithKeysForgotten) {
  OpenDisplay(1024, 768, 0, 60, 0);
  // The clock and the key press must come before SetupWorld, since the test is about what setup
  // does with them: it takes the clock's value as the last frame time, and it drops the key, so a
  // press from before the match does not reach the ship.
  backend->SetClock(123456);
  backend->Press(87);
  SetupWorld(4);
  EXPECT_EQ(world().readouts.lastFrameTime, 123456u);
  EXPECT_EQ(IsDown(87), 0);
}

}  // namespace
