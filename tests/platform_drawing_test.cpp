// Pixel rules of the headless backend, which every backend follows.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "headless_fixture.h"
#include "platform/font_glyphs.h"
#include "reference_canvas.h"
#include "test_images.h"

namespace {

class DrawingTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    OpenDisplay(64, 48, 0, 60, 0);
  }
  // Pixels of the whole display that are not black.
  int LitPixels() const {
    int n = 0;
    for (Argb p : backend->Canvas().Pixels()) n += (p & 0xFFFFFFu) != 0;
    return n;
  }
};

TEST_F(DrawingTest, PlotSetsThePixelWhoseTopLeftCornerIsGiven) {
  SetColor(10, 20, 30);
  Plot(5, 7);
  Plot(9.99f, 3.2f);
  Plot(-0.5f, 0);  // pixel -1: off the display
  EXPECT_EQ(PixelAt(5, 7), 0x0A141Eu);
  EXPECT_EQ(PixelAt(9, 3), 0x0A141Eu);
  EXPECT_EQ(LitPixels(), 2);
}

// Plots whose colour, alpha and blend change at every call, at coordinates with fractions
// on both sides of zero: the pixels of the straightforward canvas given each plot's pixel
// (its coordinates rounded down) and state.
TEST_F(DrawingTest, PlotsWithTheirOwnStateEach_MatchTheStraightforwardCanvas) {
  ReferenceCanvas reference;
  reference.Resize(64, 48);
  const float alphas[6] = {0, 0.3f, 0.5f, 0.49f, 0.9f, 1};
  for (int i = 0; i < 900; ++i) {
    const int blend = i % 5 < 2 ? 1 : 3;
    const float r = static_cast<float>(i * 37 % 256), g = static_cast<float>(i * 11 % 256),
                b = static_cast<float>(255 - i % 256), alpha = alphas[i % 6];
    const float x = (i % 71) * 0.93f - 2.7f, y = (i % 53) * 0.95f - 1.5f;
    SetBlend(blend);
    SetColor(r, g, b);
    SetAlpha(alpha);
    Plot(x, y);
    DrawState s;
    s.color = {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
               static_cast<std::uint8_t>(b)};
    s.alpha = alpha, s.blend = blend, s.viewport = {0, 0, 64, 48};
    reference.Point(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)), s);
  }
  int differ = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      differ += PixelAt(x, y) != (reference.Pixels()[static_cast<size_t>(y) * 64 + x] & 0xFFFFFFu);
  EXPECT_EQ(differ, 0);
  EXPECT_GT(LitPixels(), 500);
}

TEST_F(DrawingTest, DrawLineSetsItsEndPixelOnlyWhenAsked) {
  DrawLine(2, 2, 6, 2, 1);
  EXPECT_EQ(LitPixels(), 5);
  EXPECT_EQ(PixelAt(6, 2), 0xFFFFFFu);
  Cls();
  DrawLine(2, 2, 6, 2, 0);
  EXPECT_EQ(LitPixels(), 4);
  EXPECT_EQ(PixelAt(6, 2), 0u);
  Cls();
  DrawLine(3, 3, 3, 3, 1);  // a point
  EXPECT_EQ(LitPixels(), 1);
  Cls();
  DrawLine(0, 0, 4, 4, 1);  // diagonal: one pixel per step
  for (int i = 0; i <= 4; ++i) EXPECT_EQ(PixelAt(i, i), 0xFFFFFFu) << i;
  EXPECT_EQ(LitPixels(), 5);
}

TEST_F(DrawingTest, DrawRectCoversPixelsWhoseCentresLieInside) {
  DrawRect(2, 3, 4, 2);
  EXPECT_EQ(LitPixels(), 8);
  EXPECT_EQ(PixelAt(2, 3), 0xFFFFFFu);
  EXPECT_EQ(PixelAt(5, 4), 0xFFFFFFu);
  EXPECT_EQ(PixelAt(6, 4), 0u);
  Cls();
  DrawRect(0, 0, 99.9f, 1);  // a bar of 99.9 covers 100 centres: its width rounds
  EXPECT_EQ(LitPixels(), 64);
  Cls();
  DrawRect(10, 10, 0, 5);  // zero width draws nothing
  EXPECT_EQ(LitPixels(), 0);
}

TEST_F(DrawingTest, ViewportClipsDrawingAndCls) {
  SetClsColor(0, 0, 255);
  SetViewport(10, 10, 5, 4);
  Cls();
  EXPECT_EQ(PixelAt(10, 10), 0x0000FFu);
  EXPECT_EQ(PixelAt(14, 13), 0x0000FFu);
  EXPECT_EQ(PixelAt(15, 13), 0u);
  EXPECT_EQ(PixelAt(9, 10), 0u);
  SetColor(255, 0, 0);
  DrawRect(0, 0, 64, 48);
  EXPECT_EQ(PixelAt(12, 12), 0xFF0000u);
  EXPECT_EQ(PixelAt(20, 20), 0u);
  SetViewport(-100, -100, 1000000, 1000000);  // larger than the display: clipped to it
  Plot(63, 47);
  EXPECT_EQ(PixelAt(63, 47), 0xFF0000u);
}

TEST_F(DrawingTest, ColourAndAlphaAreClamped) {
  struct Case {
    float alpha;
    Argb expected;  // a white point blended over black
  } cases[] = {{1.0f, 0xFFFFFFu},
               {2.0f, 0xFFFFFFu},
               {0.5f, 0x808080u},
               {-1.0f, 0u},
               {std::numeric_limits<float>::quiet_NaN(), 0u},
               {std::numeric_limits<float>::infinity(), 0xFFFFFFu}};
  SetBlend(3);
  for (const Case& c : cases) {
    Cls();
    SetAlpha(c.alpha);
    Plot(1, 1);
    EXPECT_EQ(PixelAt(1, 1), c.expected) << c.alpha;
  }
  SetAlpha(1);
  SetColor(300, -5, std::numeric_limits<float>::quiet_NaN());
  Plot(2, 2);
  EXPECT_EQ(PixelAt(2, 2), 0xFF0000u);
}

TEST_F(DrawingTest, MaskBlendDrawsOnlyFromHalfAlpha) {
  SetBlend(1);
  SetColor(0, 255, 0);
  SetAlpha(0.49f);
  Plot(1, 1);
  EXPECT_EQ(PixelAt(1, 1), 0u);
  SetAlpha(0.5f);
  Plot(1, 1);
  EXPECT_EQ(PixelAt(1, 1), 0x00FF00u);  // replaces the pixel, not mixed
  SetBlend(3);
  SetColor(255, 0, 0);
  SetAlpha(0.25f);
  Plot(1, 1);
  EXPECT_EQ(PixelAt(1, 1), 0x40BF00u);  // 0.25 red over green
}

TEST_F(DrawingTest, BlitImageIsPlacedByItsHandleTurnedAndTinted) {
  // A 4 x 2 bar pointing along +x, handle at its centre (2, 1).
  TImage bar = ImageFromRows({"XXXX", "XXXX"});
  SetColor(255, 128, 0);
  BlitImage(bar, 20, 20);
  EXPECT_EQ(LitPixels(), 8);
  EXPECT_EQ(PixelAt(18, 19), 0xFF8000u);
  EXPECT_EQ(PixelAt(21, 20), 0xFF8000u);
  EXPECT_EQ(PixelAt(22, 20), 0u);

  Cls();
  SetColor(255, 255, 255);
  SetDrawAngle(90);  // turned clockwise about the handle: now 2 wide and 4 high
  BlitImage(bar, 20, 20);
  SetDrawAngle(0);
  EXPECT_EQ(LitPixels(), 8);
  for (int y = 18; y < 22; ++y)
    for (int x = 19; x < 21; ++x) EXPECT_NE(PixelAt(x, y), 0u) << x << "," << y;
}

TEST_F(DrawingTest, MaskedTexelsAreTransparentInBothBlendModes) {
  TImage dot = ImageFromRows({"....", ".XX.", ".XX.", "...."});
  for (int mode : {1, 3}) {
    Cls();
    SetBlend(mode);
    BlitImage(dot, 10, 10);  // texels 1 and 2 land on pixels 9 and 10
    EXPECT_EQ(PixelAt(10, 10), 0xFFFFFFu) << mode;
    EXPECT_EQ(PixelAt(9, 9), 0xFFFFFFu) << mode;
    EXPECT_EQ(PixelAt(8, 9), 0u) << mode;
    EXPECT_EQ(PixelAt(11, 10), 0u) << mode;
    EXPECT_EQ(LitPixels(), 4) << mode;
  }
}

TEST_F(DrawingTest, PrintTextUsesCellsOfEightBySixteen) {
  PrintText("MMMM", 8, 4);
  int minX = 64, maxX = -1, minY = 48, maxY = -1;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      if (PixelAt(x, y))
        minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y),
        maxY = std::max(maxY, y);
  EXPECT_GE(minX, 8);
  EXPECT_LT(maxX, 8 + 4 * 8);
  EXPECT_GE(maxX, 8 + 3 * 8);  // the fourth M starts 24 pixels after the first
  EXPECT_GE(minY, 4);
  EXPECT_LT(maxY, 4 + 16);
  Cls();
  PrintText("M", 8, 4);
  int one = LitPixels();
  Cls();
  PrintText("M M", 8, 4);  // a space advances without drawing
  EXPECT_EQ(LitPixels(), 2 * one);
}

// The title and the help table print lines 10 pixels apart: every character, descenders
// included, draws in rows 1 to 9 of its cell, so such lines neither overlap nor touch.
TEST_F(DrawingTest, TextLinesTenPixelsApartNeitherOverlapNorTouch) {
  for (int first = kFontFirstChar; first <= kFontLastChar; first += 8) {
    std::string line;
    for (int code = first; code < first + 8; ++code) line += static_cast<char>(code);
    Cls();
    PrintText(line, 0, 4);
    const int one = LitPixels();
    EXPECT_GT(one, 0) << line;
    int minY = 48, maxY = -1;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x)
        if (PixelAt(x, y)) minY = std::min(minY, y), maxY = std::max(maxY, y);
    EXPECT_GE(minY, 4 + 1) << line;
    EXPECT_LE(maxY, 4 + 9) << line;
    PrintText(line, 0, 14);
    EXPECT_EQ(LitPixels(), 2 * one) << line;
  }
}

TEST_F(DrawingTest, ExtremeCoordinatesDrawNothingAndDoNotFault) {
  const float huge = 1e30f, inf = std::numeric_limits<float>::infinity(),
              nan = std::numeric_limits<float>::quiet_NaN();
  TImage bar = ImageFromRows({"XXXX"});
  for (float v : {huge, -huge, inf, -inf, nan}) {
    Plot(v, v);
    DrawLine(v, 0, 10, v, 1);
    DrawRect(v, v, 10, 10);
    DrawRect(0, 0, v, 1);
    PrintText("X", v, 0);
    SetDrawAngle(v);
    BlitImage(bar, v, 5);
    SetDrawAngle(0);
  }
  DrawLine(-1e9f, 5, 1e9f, 5, 1);  // an absurd span is dropped
  EXPECT_LE(LitPixels(), 64);
}

}  // namespace
