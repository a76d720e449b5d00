// The view rings through cached pixel runs against plotting each of their points: the same
// frame buffer, with the rings' translucent alpha, at the view centres of both sizes.
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "headless_fixture.h"
#include "platform/numeric.h"

namespace {

// The straightforward ring: one point per step of arc.
void PlainCircle(float x, float y, float r) {
  const float step = static_cast<float>(360.0 / (2 * 3.14159265358979323846 * r));
  float a = 0;
  while (a < 360) {
    Plot(static_cast<float>(x + SinDeg(a) * r), static_cast<float>(y + CosDeg(a) * r));
    const float next = static_cast<float>(static_cast<double>(a) + step);
    if (!(next > a)) break;
    a = next;
  }
}

class RingTest : public HeadlessTest {};

TEST_F(RingTest, RingsAtTheViewCentresOfBothSizesBlendAsTheirPoints) {
  for (const auto& [width, height] : {std::pair{1024, 768}, std::pair{1440, 900}}) {
    HeadlessTest::SetUp();
    MakeWorld(width, height);
    const float radii[] = {100, 200, 0.5f, 1, 3.3f, 37.25f, 700, -5, NAN};
    world().match.playerList.ForEach([&](Player& p) {
      for (float r : radii) {
        std::vector<Argb> screens[2];
        for (int plain = 0; plain < 2; ++plain) {
          SetViewport(0, 0, width, height);
          SetClsColor(40, 10, 70);
          Cls();
          SetViewport(SaturateToInt(p.viewportX1), 0, SaturateToInt(p.viewportXD),
                      SaturateToInt(p.viewportYD));
          SetBlend(3);
          SetColor(255, 255, 255);
          SetAlpha(0.125f);
          for (int twice = 0; twice < 2; ++twice) {  // the second time from the cache
            if (plain)
              PlainCircle(p.viewportX0, p.viewportY0, r);
            else
              plotCircle(world().scenery.rings, p.viewportX0, p.viewportY0, r);
          }
          screens[plain].assign(backend->Canvas().Pixels().begin(),
                                backend->Canvas().Pixels().end());
        }
        EXPECT_TRUE(screens[0] == screens[1]) << width << " view " << p.viewportX1 << " r " << r;
      }
    });
  }
}

// The rings have points that share a pixel, which must blend twice: the comparison above
// would miss a ring drawn with each pixel once only if there were none.
TEST_F(RingTest, TheMatchRingsHavePointsThatShareAPixel) {
  for (float r : {100.0f, 200.0f}) {
    std::multiset<std::pair<int, int>> pixels;
    const float step = static_cast<float>(360.0 / (2 * 3.14159265358979323846 * r));
    for (float a = 0; a < 360; a = static_cast<float>(static_cast<double>(a) + step))
      pixels.insert({SaturateFloor(static_cast<float>(256 + SinDeg(a) * r)),
                     SaturateFloor(static_cast<float>(256 + CosDeg(a) * r))});
    const std::set<std::pair<int, int>> distinct(pixels.begin(), pixels.end());
    EXPECT_LT(distinct.size(), pixels.size()) << r;
  }
}

}  // namespace
