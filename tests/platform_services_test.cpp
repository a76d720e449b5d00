// Keyboard, display modes, clock, random numbers, text helpers and the software hit tests.
#include <cmath>
#include <csignal>
#include <limits>
#include <random>
#include <set>

#include "both_builds.h"
#include "headless_fixture.h"
#include "platform/numeric.h"
#include "platform/software_canvas.h"
#include "test_images.h"

namespace {

using PlatformTest = HeadlessTest;

TEST_F(PlatformTest, PressCountCountsNewPressesOnlyAndResets) {
  backend->Press(65);
  backend->Repeat(65);  // auto-repeat never counts
  backend->Repeat(65);
  EXPECT_EQ(IsDown(65), 1);
  EXPECT_EQ(PressCount(65), 1);
  EXPECT_EQ(PressCount(65), 0);
  backend->Release(65);
  backend->Tap(65);
  backend->Tap(65);
  EXPECT_EQ(IsDown(65), 0);
  EXPECT_EQ(PressCount(65), 2);
  EXPECT_EQ(IsDown(0), 0);
  EXPECT_EQ(PressCount(256), 0);
  EXPECT_EQ(IsDown(-3), 0);
}

TEST_F(PlatformTest, ClearKeyStateForgetsHeldKeysUntilPressedAgain) {
  backend->Press(87);
  EXPECT_EQ(IsDown(87), 1);
  ClearKeyState();
  EXPECT_EQ(IsDown(87), 0);
  backend->Repeat(87);  // still physically held: repeats do not bring it back
  EXPECT_EQ(IsDown(87), 0);
  EXPECT_EQ(PressCount(87), 0);
  backend->Release(87);
  backend->Press(87);
  EXPECT_EQ(IsDown(87), 1);
}

TEST_F(PlatformTest, LosingFocusReleasesEveryKey) {
  backend->Press(38);
  backend->Press(66);
  EXPECT_EQ(IsDown(38), 1);
  backend->LoseFocus();
  EXPECT_EQ(IsDown(38), 0);
  EXPECT_EQ(IsDown(66), 0);
}

TEST_F(PlatformTest, AwaitKeyTakesOnlyNewPressesAndTheLowestCode) {
  backend->Press(70);  // pressed before the wait: forgotten
  backend->onIdle = [](HeadlessBackend& b) {
    b.Press(90);
    b.Press(49);
  };
  EXPECT_EQ(AwaitKey(), KeyOrLeave{49});
  backend->onIdle = nullptr;
  backend->Repeat(70);  // auto-repeat of a held key is no press
  backend->TapWhenWaiting({13});
  EXPECT_EQ(AwaitKey(), KeyOrLeave{13});
  backend->onIdle = nullptr;
  backend->RequestClose();  // the close button does not end the wait
  EXPECT_THROW(AwaitKey(), std::logic_error);
  EXPECT_EQ(CloseRequested(), 1);
}

TEST_F(PlatformTest, AwaitKeyOrCloseEndsOnAKeyOrOnTheCloseButton) {
  // A request made before the wait ends it at once, and is taken.
  const KeyOrLeave closed = Leave{Leave::Why::kClosed};
  backend->RequestClose();
  EXPECT_EQ(AwaitKeyOrClose(), closed);
  EXPECT_EQ(CloseRequested(), 0);
  // One made during the wait.
  backend->onIdle = [](HeadlessBackend& b) { b.RequestClose(); };
  EXPECT_EQ(AwaitKeyOrClose(), closed);
  // Keys as AwaitKey takes them: a held one is forgotten, the lowest new one wins; a key
  // that comes with a close request is taken and the request stays for the next look.
  backend->Press(70);
  backend->onIdle = [](HeadlessBackend& b) {
    b.Press(90);
    b.Press(49);
    b.RequestClose();
  };
  EXPECT_EQ(AwaitKeyOrClose(), KeyOrLeave{49});
  EXPECT_EQ(CloseRequested(), 1);
}

TEST_F(PlatformTest, LeaveRequestedTakesACloseRequestOnce) {
  EXPECT_EQ(LeaveRequested(), std::nullopt);
  backend->Tap(27);  // keys are no reason to leave here
  EXPECT_EQ(LeaveRequested(), std::nullopt);
  backend->RequestClose();
  EXPECT_EQ(LeaveRequested(), Leave{Leave::Why::kClosed});
  EXPECT_EQ(LeaveRequested(), std::nullopt);
}

TEST_F(PlatformTest, CloseRequestedReportsEachRequestOnce) {
  EXPECT_EQ(CloseRequested(), 0);
  backend->RequestClose();
  EXPECT_EQ(CloseRequested(), 1);
  EXPECT_EQ(CloseRequested(), 0);
}

TEST_F(PlatformTest, OpenDisplayResetsTheDrawingStateAndFallsBack) {
  OpenDisplay(100, 80, 0, 60, 0);
  SetColor(255, 0, 0);
  SetAlpha(0.1f);
  SetBlend(3);
  SetViewport(0, 0, 1, 1);
  OpenDisplay(120, 90, 0, 60, 0);
  EXPECT_EQ(DisplayWidth(), 120);
  Plot(50, 50);  // white, opaque, whole display
  EXPECT_EQ(PixelAt(50, 50), 0xFFFFFFu);

  backend->failOpen = [](const DisplayMode& m) { return m.depth != 0; };
  OpenDisplay(1920, 1080, 32, 60, 0);
  EXPECT_EQ(DisplayWidth(), 120);  // the mode that was open before
  EXPECT_EQ(DisplayHeight(), 90);
}

TEST_F(PlatformTest, OpenDisplayFailsWhenNoDisplayIsLeftOpen) {
  // No first display; then one open, and neither the new mode nor it opens again.
  backend->failOpen = [](const DisplayMode&) { return true; };
  EXPECT_FALSE(OpenDisplay(1024, 768, 0, 60, 0));
  backend->failOpen = nullptr;
  EXPECT_TRUE(OpenDisplay(1024, 768, 0, 60, 0));
  backend->failOpen = [](const DisplayMode&) { return true; };
  EXPECT_FALSE(OpenDisplay(1920, 1080, 32, 60, 0));
  EXPECT_EQ(DisplayWidth(), 0);
}

TEST_F(PlatformTest, EndProgramRunsTheEndHookOnceAndExitsWithTheReasonsStatus) {
  struct Case {
    Leave leave;
    int status;
  } cases[] = {
      {{Leave::Why::kQuit}, 0},
      {{Leave::Why::kClosed}, 0},
      {{Leave::Why::kNetworkEnded}, 0},
      {{Leave::Why::kFailed}, 1},
      {{Leave::Why::kSignal, SIGTERM}, 0},
      {{Leave::Why::kSignal, SIGHUP}, 0},
      {{Leave::Why::kSignal, SIGINT}, 130},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    int told = 0;
    SetEndHook([&told] { ++told; });
    EXPECT_EQ(ExitStatusFor(c.leave), c.status);
    try {
      EndProgram(c.leave);
    } catch (const HeadlessExit& e) {
      EXPECT_EQ(e.status, c.status);
    }
    EXPECT_EQ(told, 1);
    try {
      EndProgram(c.leave);  // the hook has run: not again
    } catch (const HeadlessExit&) {
    }
    EXPECT_EQ(told, 1);
  }
}

TEST_F(PlatformTest, PacedFlipWaitsForTheNextSlot) {
  OpenDisplay(10, 10, 0, 60, 0);
  backend->SetClock(1000);
  Flip(-1);
  std::uint32_t first = ClockMs();
  backend->AdvanceClock(5);
  Flip(-1);
  EXPECT_EQ(ClockMs() - first, 16u);  // 1000 / 60 ms slots
  std::uint32_t before = ClockMs();
  Flip(0);
  EXPECT_EQ(ClockMs(), before);
  EXPECT_EQ(backend->PresentCount(), 3);
}

TEST_F(PlatformTest, SleepMsAdvancesTheClockAndIgnoresNegativeValues) {
  backend->SetClock(0xFFFFFFF0u);
  SleepMs(32);
  EXPECT_EQ(ClockMs(), 16u);  // wraps
  SleepMs(-5);
  EXPECT_EQ(ClockMs(), 16u);
}

TEST_F(PlatformTest, RandomNumbersStayInTheirRangesAndRepeatWithTheSeed) {
  std::set<int> seen;
  for (int i = 0; i < 20000; ++i) {
    int v = RandomInt(0, 6);
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 6);
    seen.insert(v);
    float f = RandomFloat(1, 16);
    ASSERT_GE(f, 1.0f);
    ASSERT_LT(f, 16.0f);
  }
  EXPECT_EQ(seen.size(), 7u);
  EXPECT_EQ(RandomInt(5, 5), 5);
  int swapped = RandomInt(9, 3);
  EXPECT_TRUE(swapped >= 3 && swapped <= 9);
  // The widest range does not overflow: draws fall on both sides of zero.
  bool negative = false, positive = false;
  for (int i = 0; i < 64; ++i) {
    const int wide = RandomInt(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    negative |= wide<0, positive |= wide> 0;
  }
  EXPECT_TRUE(negative && positive);
  EXPECT_EQ(RandomFloat(2, 2), 2.0f);

  SeedRandom(7);
  float a = RandomFloat(0, 1);
  int b = RandomInt(0, 1000);
  SeedRandom(7);
  EXPECT_EQ(RandomFloat(0, 1), a);
  EXPECT_EQ(RandomInt(0, 1000), b);
}

TEST_F(PlatformTest, TextHelpers) {
  EXPECT_EQ(IntToText(0), "0");
  EXPECT_EQ(IntToText(-42), "-42");
  EXPECT_EQ(IntToText(87), "87");
  EXPECT_EQ(FixedWidth("87", 4), "87  ");
  EXPECT_EQ(FixedWidth("ACCELERATION", 4), "ACCE");
  EXPECT_EQ(FixedWidth("x", 0), "");
  EXPECT_EQ(FixedWidth("x", -3), "");
}

TEST_F(PlatformTest, PixelOverlapFollowsThePlacedPictures) {
  TImage bar = ImageFromRows({"XXXXXXXX", "XXXXXXXX"});  // 8 x 2, handle (4, 1)
  // Opaque 2 x 2 middle: placed at (x, y) it covers pixels x - 1 and x, y - 1 and y.
  TImage dot = ImageFromRows({"....", ".XX.", ".XX.", "...."});
  struct Case {
    const char* what;
    int dx, dy;
    float angle;
    int expected;
  } cases[] = {
      {"dot on the bar's last column", 3, 0, 0, 1},
      {"dot just past the bar", 5, 0, 0, 0},
      {"transparent border touching", 6, 0, 0, 0},
      {"dot above the bar", 0, -2, 0, 0},
      {"bar turned upright reaches the dot", 0, -3, 90, 1},
      {"bar turned upright misses one to the side", 3, 0, 90, 0},
      {"far apart", 100000, -100000, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PixelOverlap(bar, 50, 50, 0, c.angle, 1, 1, dot, 50 + c.dx, 50 + c.dy, 0, 0, 1, 1),
              c.expected)
        << c.what;
    // Symmetric in its two pictures.
    EXPECT_EQ(PixelOverlap(dot, 50 + c.dx, 50 + c.dy, 0, 0, 1, 1, bar, 50, 50, 0, c.angle, 1, 1),
              c.expected)
        << c.what;
  }
}

TEST_F(PlatformTest, PixelOverlapIsSafeForAnyPlacement) {
  TImage ship = SolidImage(48, 48);
  const int big = std::numeric_limits<int>::max(), small = std::numeric_limits<int>::min();
  const float nan = std::numeric_limits<float>::quiet_NaN(),
              inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(PixelOverlap(ship, big, big, 0, 0, 1, 1, ship, small, small, 0, 0, 1, 1), 0);
  EXPECT_EQ(PixelOverlap(ship, big, big, 0, 1e30f, 1, 1, ship, big, big, 0, -1e30f, 1, 1), 0);
  EXPECT_EQ(PixelOverlap(ship, 0, 0, 0, nan, 1, 1, ship, 0, 0, 0, inf, 1, 1), 1);
  EXPECT_EQ(PixelOverlap(ship, 0, 0, 5, 0, 1, 1, ship, 0, 0, 0, 0, 1, 1), 0);  // no frame 5
  EXPECT_EQ(PixelOverlap(ship, 0, 0, 0, 0, nan, 1, ship, 0, 0, 0, 0, 1, 1), 0);
  EXPECT_EQ(PixelOverlap(ship, 0, 0, 0, 0, 1e30f, 1e30f, ship, 10, 10, 0, 0, 1, 1), 1);
}

// The definition PixelOverlap answers quickly: some pixel centre where both placed frames
// sample an alpha of at least one half, searched over a box that holds both pictures
// (`reach` pixels each way from the first).
int PlainOverlap(const TImage& a, int ax, int ay, int af, float aAngle, float aScale,
                 const TImage& b, int bx, int by, int bf, float bAngle, float bScale,
                 int reach = 120) {
  const auto place = [](const TImage& image, int x, int y, float angle, float scale) {
    Placement p{static_cast<double>(x),
                static_cast<double>(y),
                image.handleX,
                image.handleY,
                1,
                0,
                scale,
                scale};
    TurnOf(angle, p.cosA, p.sinA);
    return p;
  };
  const Placement pa = place(a, ax, ay, aAngle, aScale), pb = place(b, bx, by, bAngle, bScale);
  const auto covers = [](const TImage& image, int frame, const Placement& p, double cx, double cy) {
    double u, v;
    ScreenToTexel(p, cx, cy, u, v);
    return u >= 0 && u < image.width && v >= 0 && v < image.height &&
           SampleBilinear(image, frame, u, v).a * 255.0 >= 127.5;
  };
  for (int y = ay - reach; y < ay + reach; ++y)
    for (int x = ax - reach; x < ax + reach; ++x)
      if (covers(a, af, pa, x + 0.5, y + 0.5) && covers(b, bf, pb, x + 0.5, y + 0.5)) return 1;
  return 0;
}

// On both builds of the pixel scan.
TEST_F(PlatformTest, PixelOverlapOfTheGamesPicturesIsThatOfEveryPixel) {
  MakeWorld();
  const World& w = world();
  const TImage* pictures[] = {&w.scenery.ammoImage, &w.scenery.shipImages[0],
                              &w.scenery.shipImages[1]};
  std::mt19937 rng(7);
  const auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  int overlaps = 0, tried = 0;
  OnBothBuilds([&] {
    for (const TImage* a : pictures)
      for (const TImage* b : pictures)
        for (int i = 0; i < 150; ++i) {
          const int af = pick(a->FrameCount()), bf = pick(b->FrameCount());
          const float aAngle = static_cast<float>(pick(3600)) / 10,
                      bAngle = static_cast<float>(pick(360));
          const float aScale = i % 5 == 0 ? 1.5f : 1, bScale = i % 7 == 0 ? 0.5f : 1;
          const int dx = pick(61) - 30, dy = pick(61) - 30;
          const int expected = PlainOverlap(*a, 200, 200, af, aAngle, aScale, *b, 200 + dx,
                                            200 + dy, bf, bAngle, bScale);
          EXPECT_EQ(PixelOverlap(*a, 200, 200, af, aAngle, aScale, aScale, *b, 200 + dx, 200 + dy,
                                 bf, bAngle, bScale, bScale),
                    expected)
              << "frames " << af << ", " << bf << " at " << dx << ", " << dy;
          overlaps += expected, ++tried;
        }
  });
  // Both answers are well represented.
  EXPECT_GT(overlaps, tried / 10);
  EXPECT_LT(overlaps, tried * 9 / 10);
}

// Small pictures at every offset where they may touch, turned or not: the first pixel where
// both show may lie in any row of the rows both cover, first, last or between. On both
// builds of the pixel scan.
TEST_F(PlatformTest, PixelOverlapFindsATouchInAnyRow) {
  const TImage pictures[] = {ImageFromRows({"XXXXXXXXXXXX", "XXXXXXXXXXXX"}),
                             ImageFromRows({"XX", "XX", "XX", "XX", "XX", "XX", "XX", "XX", "XX"}),
                             ImageFromRows({"XX", "XX"}),
                             ImageFromRows({"X....", "X....", "XXXXX"})};
  struct Case {
    const TImage *a, *b;
    float angle;
    int dx, dy, expected;
  };
  std::vector<Case> cases;
  for (const TImage& a : pictures)
    for (const TImage& b : pictures)
      for (const float angle : {0.0f, 90.0f, 30.0f})
        for (int dy = -11; dy <= 11; ++dy)
          for (int dx = -11; dx <= 11; ++dx)
            cases.push_back(
                {&a, &b, angle, dx, dy,
                 PlainOverlap(a, 50, 50, 0, angle, 1, b, 50 + dx, 50 + dy, 0, 0, 1, 24)});
  int overlaps = 0;
  for (const Case& c : cases) overlaps += c.expected;
  EXPECT_GT(overlaps, static_cast<int>(cases.size()) / 20);
  EXPECT_LT(overlaps, static_cast<int>(cases.size()) / 2);
  OnBothBuilds([&] {
    for (const Case& c : cases)
      ASSERT_EQ(
          PixelOverlap(*c.a, 50, 50, 0, c.angle, 1, 1, *c.b, 50 + c.dx, 50 + c.dy, 0, 0, 1, 1),
          c.expected)
          << c.a - pictures << ", " << c.b - pictures << " at " << c.dx << ", " << c.dy
          << ", turned " << c.angle;
  });
}

TEST_F(PlatformTest, TurnImageMatchesWhatBlitImageDrawsOnAClearedScreen) {
  TImage arrow = ImageFromRows({"XX......", ".XXX....", "..XXXXXX", ".XXX....", "XX......"},
                               {{'X', 0xFF20C040u}});
  OpenDisplay(40, 40, 0, 60, 0);
  SetBlend(3);
  for (float angle : {0.0f, 33.0f, 90.0f, 217.5f, -1000.0f}) {
    Cls();
    SetDrawAngle(angle);
    BlitImage(arrow, 6, 6);
    SetDrawAngle(0);
    TPixmap grabbed = GrabPixmap(0, 0, 12, 12);
    TPixmap turned = TurnImage(arrow, 0, angle, 12);
    ASSERT_EQ(turned.width, 12);
    int lit = 0;
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 12; ++x) {
        EXPECT_EQ(ReadPixel(turned, x, y) & 0xFFFFFFu, ReadPixel(grabbed, x, y) & 0xFFFFFFu)
            << angle << " at " << x << "," << y;
        lit += (ReadPixel(turned, x, y) & 0xFFFFFFu) != 0;
      }
    EXPECT_GT(lit, 10) << angle;
  }
  EXPECT_EQ(ReadPixel(TurnImage(arrow, 0, 0, 12), 12, 0), 0u);  // outside the pixmap
}

}  // namespace
