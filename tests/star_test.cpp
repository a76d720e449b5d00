// Parallax stars: projection, strict edges and the detail budget.
#include "headless_fixture.h"

namespace {

class StarTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    MakeWorld();
    // Emptied so that a test's own stars are the only ones that count against the detail budget.
    world().scenery.starList.Clear();
    // Player 1's view: 0..512 x 0..512, ship at (-500, 0).
    view = world().match.playerList.First()->camera(ShipA());
    SetViewport(0, 0, 1024, 768);
    Cls();
  }
  // Looks at the whole canvas and masks off alpha, so a black pixel counts as unlit even when a
  // star drew it.
  int LitPixels() const {
    int n = 0;
    for (Argb p : backend->Canvas().Pixels()) n += (p & 0xFFFFFFu) != 0;
    return n;
  }
  Camera view;
};

TEST_F(StarTest, AStarIsDrawnAtItsParallaxPositionWithItsTint) {
  // 1500 units right of the ship at depth 15: 100 pixels right of the view centre.
  Star s = Star::Create(-500 + 1500, 0, 15, 127, 63, 0, 5);
  s.draw(view, world().scenery.starsImage);
  // The offset is 1500 / 15 = 100, so x = 256 + 100 = 356; the tint 127, 63, 0 reads back as 0x7F,
  // 0x3F, 0x00.
  EXPECT_EQ(PixelAt(356, 256), 0x7F3F00u);  // frame 5 has a full middle row
  EXPECT_GT(LitPixels(), 5);
}

TEST_F(StarTest, StarsOnTheViewEdgesAreNotDrawn) {
  // At depth 1 a star's distance from the ship is its distance on screen: x offsets -256 and +256
  // fall on 0 and 512, both left out, while -255 and +255 give 1 and 511.
  struct Case {
    int x, y;
    bool drawn;
  } cases[] = {{-500 - 256, 0, false}, {-500 - 255, 0, true}, {-500 + 256, 0, false},
               {-500 + 255, 0, true},  {-500, -256, false},   {-500, 256, false},
               {-500, 255, true}};
  for (const Case& c : cases) {
    Cls();
    Star::Create(c.x, c.y, 1, 127, 127, 127, 5).draw(view, world().scenery.starsImage);
    EXPECT_EQ(LitPixels() > 0, c.drawn) << c.x << "," << c.y;
  }
}

TEST_F(StarTest, ABlackStarIsDrawnAndHidesWhatIsBelow) {
  SetColor(255, 255, 255);
  // The ground must be white: on a cleared canvas a black star would look like no star.
  DrawRect(0, 0, 512, 512);
  Star::Create(-500, 0, 1, 0, 0, 0, 5).draw(view, world().scenery.starsImage);
  EXPECT_EQ(PixelAt(256, 256), 0u);
}

TEST_F(StarTest, TheListVisitsOnlyTheFirstDetailLevelStars) {
  World& w = world();
  w.match.detailLevel = 4096;
  // These lie 100500 units from the ship, far outside the view, yet they use up the budget.
  for (int i = 0; i < 4096; ++i)
    w.scenery.starList.AddLast(Star::Create(100000, 0, 1, 127, 127, 127, 5));
  w.scenery.starList.AddLast(Star::Create(-500, 0, 1, 127, 127, 127, 5));  // the 4,097th: visible
  Star::drawList(w.scenery.starList, w.scenery.starIndex, view, w.scenery.starsImage,
                 w.match.detailLevel);
  EXPECT_EQ(LitPixels(), 0);
  w.match.detailLevel = 4097;
  Star::drawList(w.scenery.starList, w.scenery.starIndex, view, w.scenery.starsImage,
                 w.match.detailLevel);
  EXPECT_GT(LitPixels(), 0);
  // The visible star is still on the canvas and would be counted below.
  Cls();
  TList<Star> empty;
  Star::drawList(empty, w.scenery.starIndex, view, w.scenery.starsImage, w.match.detailLevel);
  EXPECT_EQ(LitPixels(), 0);
}

}  // namespace
