// Level and upright lines filled as one run, and whole-pixel rectangles, against plotting
// their pixels one by one: the same frame buffer, blending and clipping included.
#include <algorithm>
#include <cmath>
#include <vector>

#include "headless_fixture.h"

namespace {

// The straightforward line: stepped pixel by pixel along the longer axis (unturned).
void PlainLine(float x1, float y1, float x2, float y2, int drawLastPixel) {
  // Each end is rounded down to its pixel first, so the line from (10.7, 50.2) to (90.1, 50.9)
  // runs from (10, 50) to (90, 50) and is level.
  const double ax = std::floor(x1), ay = std::floor(y1), bx = std::floor(x2), by = std::floor(y2);
  const double span = std::max(std::fabs(bx - ax), std::fabs(by - ay));
  // The span counts steps between pixels: 10 to 150 gives 140 pixels without the last and 141 with
  // it. A line whose ends share a pixel gives none or one.
  const int steps = static_cast<int>(span) + (drawLastPixel ? 1 : 0);
  for (int i = 0; i < steps; ++i) {
    // A single point has span 0, and 0 / 0 would give a NaN coordinate.
    const double t = span == 0 ? 0.0 : i / span;
    Plot(static_cast<float>(std::floor(ax + (bx - ax) * t + 0.5)),
         static_cast<float>(std::floor(ay + (by - ay) * t + 0.5)));
  }
}

class PixelRunsTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    OpenDisplay(200, 120, 0, 60, 0);
  }
  // Returns a copy, so the first drawing outlives the Cls and the second drawing it is compared
  // with.
  std::vector<Argb> Screen() const {
    const auto pixels = backend->Canvas().Pixels();
    return {pixels.begin(), pixels.end()};
  }
  // Draws the scene twice, through `fast` and through `plain`, and compares.
  template <class F, class G>
  void ExpectSame(F fast, G plain, const char* what) {
    // Blend 1 draws nothing below half alpha, so 0.4 must leave the screen cleared. Blend 3 at 0.3
    // mixes, so a pixel drawn once too often shows up as a different colour.
    const struct {
      int blend;
      float alpha;
    } looks[] = {{1, 1.0f}, {1, 0.4f}, {3, 0.3f}, {3, 1.0f}};
    for (const auto [blend, alpha] : looks) {
      // The small view keeps columns 30 to 79 and rows 25 to 64, which cuts some shapes at their
      // ends and hides others whole.
      for (const Rect view : {Rect{0, 0, 200, 120}, Rect{30, 25, 50, 40}}) {
        // Cls clears only inside the viewport, so the whole display is selected before each
        // clearing; otherwise pixels from the previous round would remain.
        SetViewport(0, 0, 200, 120);
        SetClsColor(10, 20, 30);
        Cls();
        SetViewport(view.x, view.y, view.width, view.height);
        SetBlend(blend);
        SetAlpha(alpha);
        SetColor(250, 120, 40);
        fast();
        const std::vector<Argb> runs = Screen();
        SetViewport(0, 0, 200, 120);
        Cls();
        SetViewport(view.x, view.y, view.width, view.height);
        // Runs with the colour, blend and alpha set before `fast`, so neither callable may change
        // them.
        plain();
        EXPECT_TRUE(runs == Screen())
            << what << " blend " << blend << " alpha " << alpha << " view x " << view.x;
      }
    }
  }
};

TEST_F(PixelRunsTest, LevelAndUprightLinesGiveThePixelsOfTheStepwiseWalk) {
  struct Line {
    float x1, y1, x2, y2;
  } lines[] = {{10, 30, 150, 30},
               {150, 33, 10, 33},
               {40, 5, 40, 110},
               {44, 110, 44, 5},
               {10.7f, 50.2f, 90.1f, 50.9f},
               {-30, 60, 400, 60},
               {60, -50, 60, 500},
               {70, 70, 70, 70},
               {-3000, 80, 3000, 80},
               {5, 90, 6, 90}};
  for (int last : {0, 1}) {
    ExpectSame(
        [&] {
          for (const Line& l : lines) DrawLine(l.x1, l.y1, l.x2, l.y2, last);
          // The shifted copies cross lines already drawn: row 32 meets column 40, where blend 3
          // mixes twice.
          for (const Line& l : lines) DrawLine(l.x1 + 3, l.y1 + 2, l.x2 + 3, l.y2 + 2, last);
        },
        [&] {
          for (const Line& l : lines) PlainLine(l.x1, l.y1, l.x2, l.y2, last);
          for (const Line& l : lines) PlainLine(l.x1 + 3, l.y1 + 2, l.x2 + 3, l.y2 + 2, last);
        },
        last ? "lines with last pixel" : "lines without last pixel");
  }
}

TEST_F(PixelRunsTest, PixelRectanglesGiveThePixelsOfPlottingEachInTurn) {
  // The repeated rectangle must blend twice. The one at (199, 119) keeps a single pixel on the
  // display, and zero or negative sizes draw nothing.
  const std::vector<Rect> rects = {{20, 20, 40, 1},   {20, 20, 1, 40},  {25, 22, 30, 30},
                                   {30, 30, 30, 30},  {30, 30, 30, 30}, {199, 119, 5, 5},
                                   {-10, 100, 30, 2}, {50, 50, 0, 10},  {60, 60, -3, 4}};
  ExpectSame([&] { FillPixelRects(rects.data(), rects.size()); },
             [&] {
               for (const Rect& r : rects)
                 for (int y = r.y; y < r.y + r.height; ++y)
                   for (int x = r.x; x < r.x + r.width; ++x)
                     Plot(static_cast<float>(x), static_cast<float>(y));
             },
             "rectangles");
}

}  // namespace
