// The starfield index against the plain walk over the list: the same stars drawn, in the
// same order, the same pixels, at view edges and at the edge of the detail budget.
#include "game/star_index.h"

#include <cmath>
#include <limits>
#include <vector>

#include "headless_fixture.h"
#include "platform/numeric.h"

namespace {

// The straightforward form: the first `budget` stars of the list (at least one), each
// drawn if its glyph handle is strictly inside the view.
std::vector<std::uint32_t> PlainVisible(TList<Star>& list, const Camera& p, int budget) {
  std::vector<std::uint32_t> shown;
  std::uint32_t position = 0;
  int count = 0;
  list.ForEach([&](Star& s) {
    const int sx =
        SaturateToInt(p.convertXZ(static_cast<float>(s.xValue), static_cast<float>(s.zValue)));
    const int sy =
        SaturateToInt(p.convertYZ(static_cast<float>(s.yValue), static_cast<float>(s.zValue)));
    if (p.insideView(sx, sy)) shown.push_back(position);
    ++position;
    return ++count < budget;
  });
  return shown;
}

void PlainDraw(TList<Star>& list, const Camera& p, int budget, const TImage& image) {
  int count = 0;
  list.ForEach([&](Star& s) {
    const int sx =
        SaturateToInt(p.convertXZ(static_cast<float>(s.xValue), static_cast<float>(s.zValue)));
    const int sy =
        SaturateToInt(p.convertYZ(static_cast<float>(s.yValue), static_cast<float>(s.zValue)));
    if (p.insideView(sx, sy)) {
      SetColor(s.colorR, s.colorG, s.colorB);
      BlitImage(image, static_cast<float>(sx), static_cast<float>(sy), s.f);
    }
    return ++count < budget;
  });
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct ShipPlace {
  float x, y;
};
// A player's view with the camera on a ship at that place.
Camera ViewFrom(const Player& p, ShipPlace place) {
  Ship at;
  at.xValue = place.x, at.yValue = place.y;
  return p.camera(at);
}
constexpr ShipPlace kPlaces[] = {{-500, 0},      {500, 0},       {0, 0},    {4096, 4096},
                                 {-8191, -8191}, {8000, -12000}, {1e6f, 0}, {123.4f, -77.7f},
                                 {1e13f, 0},     {kNaN, 0},      {0, kInf}, {-kInf, kNaN}};
constexpr int kBudgets[] = {-3, 0, 1, 4095, 4096, 4097, 16384, 65536, 65537, 1 << 20};
constexpr struct { int width, height; } kSizes[] = {{1024, 768}, {1440, 900}};

class StarIndexTest : public HeadlessTest {
 protected:
  TPixmap Screen() { return GrabPixmap(0, 0, DisplayWidth(), DisplayHeight()); }

  // Every player at every place and budget: the index shows what the plain walk shows.
  void ExpectSameAsPlainWalk(TList<Star>& list, const char* scene) {
    StarIndex index;
    index.Build(list);
    world().match.playerList.ForEach([&](Player& p) {
      for (const ShipPlace& place : kPlaces) {
        const Camera view = ViewFrom(p, place);
        for (int budget : kBudgets) {
          EXPECT_EQ(index.Visible(view, budget), PlainVisible(list, view, budget))
              << scene << " ship at " << place.x << "," << place.y << " budget " << budget
              << " view from x " << p.viewportX1;
        }
      }
    });
  }
};

TEST_F(StarIndexTest, TheMatchStarfieldShowsWhatThePlainWalkShows) {
  for (const auto& size : kSizes) {
    HeadlessTest::SetUp();
    MakeWorld(size.width, size.height);
    ExpectSameAsPlainWalk(world().scenery.starList, "match starfield");
  }
}

// Stars one pixel either side of each view edge, at every depth, plus stars the index
// cannot file by depth (depth 0, negative) and far beyond the field.
TEST_F(StarIndexTest, StarsAtTheViewEdgesAndOddDepthsShowAsInThePlainWalk) {
  for (const auto& size : kSizes) {
    HeadlessTest::SetUp();
    MakeWorld(size.width, size.height);
    World& w = world();
    w.scenery.starList.Clear();
    const Player& p = *w.match.playerList.First();
    const Player& q = *w.match.playerList.Last();
    const double shipX = ShipA().xValue, shipY = ShipA().yValue;
    for (const Player* view : {&p, &q}) {
      const double edgesX[] = {view->viewportX1, view->viewportX2};
      const double edgesY[] = {view->viewportY1, view->viewportY2};
      for (int z = -1; z <= 16; ++z) {
        for (int d = -2; d <= 2; ++d) {
          for (double ex : edgesX) {
            const double x = shipX + (ex - view->viewportX0 + d) * z + d % 2;
            w.scenery.starList.AddLast(Star::Create(SaturateToInt(x), SaturateToInt(shipY + z * 3),
                                                    z, 127, 127, 127,
                                                    static_cast<std::uint8_t>(d + 5)));
          }
          for (double ey : edgesY) {
            const double y = shipY + (ey - view->viewportY0 + d) * z - d % 2;
            w.scenery.starList.AddLast(Star::Create(SaturateToInt(shipX + z), SaturateToInt(y), z,
                                                    127, 63, 0, static_cast<std::uint8_t>(d + 7)));
          }
        }
      }
    }
    for (int v : {2147483647, -2147483647 - 1, 16777217, -16777217})
      w.scenery.starList.AddLast(Star::Create(v, v / 3, 1 + (v & 7), 0, 127, 0, 1));
    ExpectSameAsPlainWalk(w.scenery.starList, "edges");

    // So many depths that the index tests every star.
    for (int z = 20; z < 120; ++z)
      w.scenery.starList.AddLast(Star::Create(-500 + z, z, z, 9, 9, 9, 3));
    ExpectSameAsPlainWalk(w.scenery.starList, "many depths");
  }
}

TEST_F(StarIndexTest, DrawnViewsArePixelForPixelThoseOfThePlainWalk) {
  for (const auto& size : kSizes) {
    HeadlessTest::SetUp();
    MakeWorld(size.width, size.height);
    World& w = world();
    for (const ShipPlace& place : {kPlaces[0], kPlaces[3], kPlaces[7]}) {
      for (int budget : {4097, 65536}) {
        w.match.detailLevel = budget;
        SetViewport(0, 0, w.scenery.screenWidth, w.scenery.screenHeight);
        Cls();
        w.match.playerList.ForEach([&](Player& p) {
          SetViewport(SaturateToInt(p.viewportX1), 0, SaturateToInt(p.viewportXD),
                      SaturateToInt(p.viewportYD));
          Star::drawList(w.scenery.starList, w.scenery.starIndex, ViewFrom(p, place),
                         w.scenery.starsImage, w.match.detailLevel);
        });
        const TPixmap indexed = Screen();
        SetViewport(0, 0, w.scenery.screenWidth, w.scenery.screenHeight);
        Cls();
        w.match.playerList.ForEach([&](Player& p) {
          SetViewport(SaturateToInt(p.viewportX1), 0, SaturateToInt(p.viewportXD),
                      SaturateToInt(p.viewportYD));
          PlainDraw(w.scenery.starList, ViewFrom(p, place), budget, w.scenery.starsImage);
        });
        const TPixmap plain = Screen();
        int lit = 0;
        for (Argb px : plain.pixels) lit += (px & 0xFFFFFFu) != 0;
        if (budget == 65536) {
          EXPECT_GT(lit, 100) << place.x;
        }
        EXPECT_TRUE(indexed.pixels == plain.pixels) << place.x << " budget " << budget;
      }
    }
  }
}

// The index is kept between frames; a list that changed in any way is indexed again.
TEST_F(StarIndexTest, AChangedListIsDrawnAsItIsNow) {
  MakeWorld();
  World& w = world();
  // Player 1's ship at (-500, 0), view centre (256, 256).
  const Camera p = w.match.playerList.First()->camera(ShipA());
  const auto lit = [&] {
    int n = 0;
    for (Argb px : backend->Canvas().Pixels()) n += (px & 0xFFFFFFu) != 0;
    return n;
  };
  w.scenery.starList.Clear();
  w.scenery.starList.AddLast(Star::Create(100000, 0, 1, 127, 127, 127, 5));
  SetViewport(0, 0, 1024, 768);
  Cls();
  Star::drawList(w.scenery.starList, w.scenery.starIndex, p, w.scenery.starsImage,
                 w.match.detailLevel);
  EXPECT_EQ(lit(), 0);
  w.scenery.starList.ForEach([](Star& s) { s.xValue = -500; });  // moved into view in place
  Star::drawList(w.scenery.starList, w.scenery.starIndex, p, w.scenery.starsImage,
                 w.match.detailLevel);
  EXPECT_GT(lit(), 0);
  Cls();
  w.scenery.starList.Clear();
  w.scenery.starList.AddLast(Star::Create(100000, 0, 1, 127, 127, 127, 5));  // same count again
  Star::drawList(w.scenery.starList, w.scenery.starIndex, p, w.scenery.starsImage,
                 w.match.detailLevel);
  EXPECT_EQ(lit(), 0);
}

}  // namespace
