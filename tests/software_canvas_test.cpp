// The fast software canvas against the straightforward one: the same calls must give the
// same bytes everywhere, for ordinary and absurd input alike.
#include "platform/software_canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#include "platform/numeric.h"
#include "platform/platform.h"
#include "platform/png_image.h"
#include "platform/wide_picture_row.h"
#include "reference_canvas.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Both canvases, driven by the same calls.
struct Pair {
  SoftwareCanvas fast;
  ReferenceCanvas reference;

  void Resize(int width, int height) {
    fast.Resize(width, height);
    reference.Resize(width, height);
  }
  void Clear(const Rect& r, Rgb c) {
    fast.Clear(r, c);
    reference.Clear(r, c);
  }
  void Point(int x, int y, const DrawState& s) {
    fast.Point(x, y, s);
    reference.Point(x, y, s);
  }
  void SolidRect(double w, double h, const Placement& p, const DrawState& s) {
    fast.SolidRect(w, h, p, s);
    reference.SolidRect(w, h, p, s);
  }
  void Image(const TImage& image, int frame, const Placement& p, const DrawState& s) {
    fast.Image(image, frame, p, s);
    reference.Image(image, frame, p, s);
  }

  // The first few differing pixels, or "" when the canvases agree.
  std::string Differences() const {
    std::ostringstream out;
    int count = 0;
    for (int y = 0; y < fast.Height(); ++y)
      for (int x = 0; x < fast.Width(); ++x) {
        const Argb a = fast.At(x, y),
                   b = reference.Pixels()[static_cast<size_t>(y) * fast.Width() + x];
        if (a != b && ++count <= 3) {
          char line[80];
          std::snprintf(line, sizeof line, " (%d, %d): fast %08X, reference %08X;", x, y, a, b);
          out << line;
        }
      }
    return count == 0 ? "" : std::to_string(count) + " pixels differ:" + out.str();
  }
};

std::string Describe(const Placement& p, const DrawState& s) {
  char text[320];
  std::snprintf(text, sizeof text,
                "placement x %.17g y %.17g hx %.17g hy %.17g cos %.17g sin %.17g sx %.17g sy "
                "%.17g; colour %d %d %d alpha %.9g blend %d viewport %d %d %d %d",
                p.x, p.y, p.hx, p.hy, p.cosA, p.sinA, p.sx, p.sy, s.color.r, s.color.g, s.color.b,
                static_cast<double>(s.alpha), s.blend, s.viewport.x, s.viewport.y, s.viewport.width,
                s.viewport.height);
  return text;
}

// Random scenes: pictures with every kind of alpha, placed anywhere, at any angle and scale.
class Scenes {
 public:
  explicit Scenes(std::uint32_t seed) : rng_(seed) {}

  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  double Real(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }
  bool OneIn(int n) { return Int(1, n) == 1; }

  TImage Picture() {
    TImage image;
    image.width = Int(1, 24);
    image.height = Int(1, 24);
    image.handleX = static_cast<float>(OneIn(3) ? image.width / 2 : Real(-4, image.width + 4));
    image.handleY = static_cast<float>(OneIn(3) ? image.height / 2 : Real(-4, image.height + 4));
    image.id = OneIn(8) ? 0 : NewImageId();
    const Argb alphas[] = {0, 0, 0, 1, 64, 127, 128, 129, 200, 254, 255, 255, 255};
    const int kind = Int(0, 3);  // 0 mixed, 1 clear margins, 2 all clear, 3 all opaque
    const int frames = Int(1, 3);
    for (int f = 0; f < frames; ++f) {
      std::vector<Argb> pixels;
      for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
          Argb a = alphas[Int(0, 12)];
          if (kind == 1 && (x < image.width / 3 || y < image.height / 4 || x > image.width - 3))
            a = 0;
          if (kind == 2) a = 0;
          if (kind == 3) a = 255;
          const Argb rgb = OneIn(4) ? 0xFFFFFFu : static_cast<Argb>(rng_()) & 0xFFFFFFu;
          pixels.push_back((a << 24) | rgb);
        }
      image.frames.push_back(pixels);
    }
    return image;
  }

  double Angle() {
    switch (Int(0, 5)) {
      case 0:
        return 90.0 * Int(-4, 4);
      case 1:
        return 45.0 * Int(-8, 8);
      case 2:
        return Real(-1e-6, 1e-6);
      default:
        return Real(-720, 720);
    }
  }

  double Scale() {
    switch (Int(0, 9)) {
      case 0:
        return Real(-3, 3);
      case 1:
        return Real(0.01, 0.3);
      case 2:
        return Real(2, 40);
      default:
        return 1;
    }
  }

  Placement Place(int width, int height) {
    Placement p;
    p.x = Int(-30, width + 30) + (OneIn(2) ? 0.0 : Real(0, 1));
    p.y = Int(-30, height + 30) + (OneIn(2) ? 0.0 : Real(0, 1));
    if (OneIn(4)) p.x = std::floor(p.x) + 0.5, p.y = std::floor(p.y) + 0.5;
    TurnOf(Angle(), p.cosA, p.sinA);
    p.sx = Scale();
    p.sy = OneIn(2) ? p.sx : Scale();
    return p;
  }

  DrawState State(int width, int height) {
    DrawState s;
    s.color = {static_cast<std::uint8_t>(OneIn(3) ? 255 : Int(0, 255)),
               static_cast<std::uint8_t>(Int(0, 255)), static_cast<std::uint8_t>(Int(0, 255))};
    const float alphas[] = {0, 1, 1, 0.5f, 0.4999f, 0.5001f, 0.25f, 0.75f, 0.1f};
    s.alpha = OneIn(3) ? static_cast<float>(Real(0, 1)) : alphas[Int(0, 8)];
    s.blend = OneIn(2) ? 1 : 3;
    if (OneIn(3)) {
      s.viewport = {0, 0, width, height};
    } else {
      s.viewport = {Int(-10, width), Int(-10, height), Int(-5, width + 10), Int(-5, height + 10)};
    }
    return s;
  }

  // Each pixel a random colour, so that blending has something to mix with.
  void Background(Pair& pair) {
    DrawState s;
    s.viewport = {0, 0, pair.fast.Width(), pair.fast.Height()};
    for (int y = 0; y < pair.fast.Height(); ++y)
      for (int x = 0; x < pair.fast.Width(); ++x) {
        const Argb c = static_cast<Argb>(rng_());
        s.color = {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                   static_cast<std::uint8_t>(c)};
        pair.Point(x, y, s);
      }
  }

  std::mt19937& Rng() { return rng_; }

 private:
  std::mt19937 rng_;
};

// The tests of pictures run with the rows stepped four, eight and sixteen pixels at a time
// (as far as the processor can): each must give the reference's bytes.
class SoftwareCanvasSteps : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (GetParam() > SoftwareCanvas::MostStepPixels())
      GTEST_SKIP() << "this processor steps at most " << SoftwareCanvas::MostStepPixels();
  }
};
INSTANTIATE_TEST_SUITE_P(FourEightOrSixteen, SoftwareCanvasSteps, ::testing::Values(4, 8, 16),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::to_string(info.param) + "Pixels";
                         });

TEST_P(SoftwareCanvasSteps, RandomScenesMatchTheStraightforwardCanvasExactly) {
  Scenes scenes(20261217);
  Pair pair;
  pair.fast.UseStepPixels(GetParam());
  for (int scene = 0; scene < 400; ++scene) {
    const int width = scenes.Int(1, 90), height = scenes.Int(1, 70);
    pair.Resize(width, height);
    scenes.Background(pair);
    const TImage image = scenes.Picture();
    for (int op = 0; op < 25; ++op) {
      const Placement p = scenes.Place(width, height);
      const DrawState s = scenes.State(width, height);
      std::string what;
      switch (scenes.Int(0, 9)) {
        case 0: {
          const double w = scenes.OneIn(3) ? scenes.Int(0, 30) : scenes.Real(-2, 30);
          const double h = scenes.OneIn(3) ? scenes.Int(0, 30) : scenes.Real(-2, 30);
          pair.SolidRect(w, h, p, s);
          what = "rectangle " + std::to_string(w) + " x " + std::to_string(h);
          break;
        }
        case 1:
          pair.Point(scenes.Int(-3, width + 3), scenes.Int(-3, height + 3), s);
          what = "point";
          break;
        case 2:
          if (scenes.OneIn(4)) {
            pair.Clear(s.viewport, s.color);
            what = "clear";
            break;
          }
          [[fallthrough]];
        default: {
          const int frame = scenes.Int(0, image.FrameCount() - 1);
          pair.Image(image, frame, p, s);
          what = "picture " + std::to_string(image.width) + " x " + std::to_string(image.height);
          break;
        }
      }
      const std::string differences = pair.Differences();
      ASSERT_EQ(differences, "") << "scene " << scene << ", call " << op << ": " << what << "; "
                                 << Describe(p, s);
    }
  }
}

// The game's own pictures, as the frame loop draws them: many turned ships and shots.
TEST_P(SoftwareCanvasSteps, TheGamesPicturesTurnedAndBlendedMatchExactly) {
  ImageLoadOptions masked;
  masked.centreHandle = masked.masked = true;
  const TImage ship = LoadPngImage("img/ships/ship_01br.png", masked);
  ImageLoadOptions cells = masked;
  cells.cellWidth = cells.cellHeight = 16;
  cells.cellCount = 4;
  const TImage ammo = LoadPngImage("img/ammo.png", cells);
  ASSERT_TRUE(ship.HasFrame(0));
  ASSERT_TRUE(ammo.HasFrame(3));
  Scenes scenes(7);
  Pair pair;
  pair.fast.UseStepPixels(GetParam());
  pair.Resize(160, 120);
  for (int round = 0; round < 40; ++round) {
    scenes.Background(pair);
    for (int i = 0; i < 40; ++i) {
      Placement p = scenes.Place(160, 120);
      const bool isShip = scenes.OneIn(2);
      const TImage& image = isShip ? ship : ammo;
      p.hx = image.handleX, p.hy = image.handleY;
      if (scenes.OneIn(2)) p.sx = p.sy = 1;
      DrawState s = scenes.State(160, 120);
      pair.Image(image, isShip ? 0 : scenes.Int(0, 3), p, s);
      ASSERT_EQ(pair.Differences(), "")
          << "round " << round << ", blit " << i << ": " << Describe(p, s);
    }
  }
}

// Placements and states far outside what the game uses: nothing faults, and both canvases
// still agree.
TEST_P(SoftwareCanvasSteps, AbsurdPlacementsAndStatesMatchExactly) {
  Scenes scenes(99);
  const TImage image = [&] {
    TImage i = scenes.Picture();
    while (i.frames[0].size() < 4) i = scenes.Picture();
    return i;
  }();
  const double values[] = {0,     1e-300, -1e-300, 0.5,  1e9,   -1e9,  1e30,
                           -1e30, 2.5e9,  kNaN,    kInf, -kInf, 1e308, -1e308};
  const float alphas[] = {0.5f,
                          1,
                          0,
                          std::numeric_limits<float>::quiet_NaN(),
                          2,
                          -1,
                          std::numeric_limits<float>::infinity()};
  Pair pair;
  pair.fast.UseStepPixels(GetParam());
  pair.Resize(40, 30);
  int calls = 0;
  for (double value : values)
    for (int field = 0; field < 8; ++field)
      for (float alpha : alphas)
        for (int blend : {1, 3}) {
          scenes.Background(pair);
          Placement p = scenes.Place(40, 30);
          p.hx = image.handleX, p.hy = image.handleY;
          double* fields[] = {&p.x, &p.y, &p.hx, &p.hy, &p.cosA, &p.sinA, &p.sx, &p.sy};
          *fields[field] = value;
          DrawState s = scenes.State(40, 30);
          s.alpha = alpha;
          s.blend = blend;
          pair.Image(image, 0, p, s);
          pair.SolidRect(scenes.Real(0, 20), scenes.Real(0, 20), p, s);
          ++calls;
          ASSERT_EQ(pair.Differences(), "") << Describe(p, s);
        }
  EXPECT_GT(calls, 1000);
}

TEST_P(SoftwareCanvasSteps, ViewportsAtAndBeyondTheEdges) {
  Scenes scenes(3);
  const TImage image = scenes.Picture();
  const int big = std::numeric_limits<int>::max(), small = std::numeric_limits<int>::min();
  const Rect viewports[] = {{0, 0, 50, 40},    {-5, -5, 10, 10},         {45, 35, 10, 10},
                            {49, 39, 1, 1},    {50, 40, 5, 5},           {0, 0, 0, 0},
                            {10, 10, -5, 8},   {small, small, big, big}, {big - 1, 0, big, 40},
                            {-big, 3, big, 2}, {0, 20, big, 1}};
  Pair pair;
  pair.fast.UseStepPixels(GetParam());
  pair.Resize(50, 40);
  for (const Rect& v : viewports) {
    scenes.Background(pair);
    for (int i = 0; i < 30; ++i) {
      Placement p = scenes.Place(50, 40);
      DrawState s = scenes.State(50, 40);
      s.viewport = v;
      pair.Image(image, 0, p, s);
      pair.SolidRect(scenes.Real(0, 60), scenes.Real(0, 60), p, s);
      pair.Point(scenes.Int(-2, 52), scenes.Int(-2, 42), s);
      pair.Clear(v, s.color);
      ASSERT_EQ(pair.Differences(), "") << Describe(p, s);
    }
  }
}

TEST(SoftwareCanvasTest, GrabReadsTheSameRectangles) {
  Scenes scenes(5);
  Pair pair;
  pair.Resize(30, 20);
  scenes.Background(pair);
  const int big = std::numeric_limits<int>::max(), small = std::numeric_limits<int>::min();
  const Rect rects[] = {{0, 0, 30, 20}, {-4, -4, 38, 28}, {29, 19, 5, 5},     {10, 5, 0, 3},
                        {3, 3, -2, 4},  {40, 0, 3, 3},    {big - 2, 0, 3, 2}, {small, 0, 4, 4}};
  for (const Rect& r : rects) {
    const TPixmap a = pair.fast.Grab(r.x, r.y, r.width, r.height);
    const TPixmap b = pair.reference.Grab(r.x, r.y, r.width, r.height);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.pixels, b.pixels) << r.x << " " << r.y << " " << r.width << " " << r.height;
  }
}

// A picture of width x height texels whose texel (x, y) has the alpha alphaOf(x, y) and a
// colour of its own.
template <class AlphaOf>
TImage PatternPicture(int width, int height, const AlphaOf& alphaOf) {
  TImage image;
  image.width = width, image.height = height, image.id = NewImageId();
  std::vector<Argb> pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels.push_back((static_cast<Argb>(alphaOf(x, y)) << 24) |
                       ((static_cast<Argb>(x * 53 + y * 97) * 0x00030507u) & 0xFFFFFFu));
  image.frames.push_back(pixels);
  return image;
}

// Rows of pictures where the canvas's steps of four pixels meet edges: rows shorter than a
// step, clip edges inside one, texel edges on pixel centres (unturned at exact positions,
// just off them, turned a hair), and blends whose channels land near a step between bytes.
TEST_P(SoftwareCanvasSteps, PictureRowsAtTheEdgesOfTheirSteps) {
  const TImage picture = PatternPicture(9, 7, [](int x, int y) {
    if (x == 0 || y == 0 || x == 8 || (x == 4 && y == 3)) return 0;  // margins and a hole
    return (x + y) % 3 == 0 ? 128 : 255;
  });
  struct Place {
    double x, y, angle, sx, sy;
  };
  const Place places[] = {
      {4, 3, 0, 1, 1},          {4.5, 3.5, 0, 1, 1},       {4 + 0x1p-30, 3, 0, 1, 1},
      {4 - 1e-9, 3, 180, 1, 1}, {4.25, 3, 90, 1, 1},       {4, 3, 1e-7, 1, 1},
      {5, 4, 30, 1, 1},         {3.5, 3.5, 45, 2, 2},      {6, 4, -60, 0.5, 0.75},
      {4, 3, 0, 3, 1},          {4, 3 + 0x1p-21, 0, 1, 1}, {3.75, 3.25, 270, 1, 1}};
  struct Look {
    Rgb colour;
    float alpha;
    int blend;
  };
  const Look looks[] = {{{255, 255, 255}, 1, 3},
                        {{255, 160, 40}, 0.5f, 3},
                        {{255, 255, 255}, 0.5f, 1},
                        {{90, 200, 255}, 0.75f, 1}};
  Scenes scenes(11);
  Pair pair;
  pair.fast.UseStepPixels(GetParam());
  int draws = 0;
  for (int width : {1, 2, 3, 4, 5, 7, 9, 13})
    for (const Place& at : places)
      for (const Look& look : looks)
        for (int clip = 0; clip < 3; ++clip) {
          pair.Resize(width, 8);
          scenes.Background(pair);
          Placement p;
          p.x = at.x, p.y = at.y, p.hx = 4.5, p.hy = 3.5, p.sx = at.sx, p.sy = at.sy;
          TurnOf(at.angle, p.cosA, p.sinA);
          DrawState s;
          s.color = look.colour, s.alpha = look.alpha, s.blend = look.blend;
          s.viewport = {clip, 0, width - 2 * clip, 8};
          pair.Image(picture, 0, p, s);
          ++draws;
          ASSERT_EQ(pair.Differences(), "") << "width " << width << ": " << Describe(p, s);
        }
  EXPECT_EQ(draws, 8 * 12 * 4 * 3);
}

// A picture scaled up far on a wide canvas: its rows leap over long clear stretches and step
// thousands of pixels along one row.
TEST_P(SoftwareCanvasSteps, LongRowsLeapOverClearTexels) {
  const TImage picture =
      PatternPicture(20, 3, [](int x, int) { return x < 2 || x > 17 ? 255 : 0; });
  Scenes scenes(12);
  Pair pair;
  pair.fast.UseStepPixels(GetParam());
  pair.Resize(4100, 4);
  for (const double angle : {0.0, 1e-3, -2e-3})
    for (const double x : {10.0, 10.3, 37.71}) {
      scenes.Background(pair);
      Placement p;
      p.x = x, p.y = 0.25, p.sx = 200, p.sy = 1.5;
      TurnOf(angle, p.cosA, p.sinA);
      DrawState s;
      s.blend = 3, s.alpha = 0.75f, s.viewport = {0, 0, 4100, 4};
      pair.Image(picture, 0, p, s);
      ASSERT_EQ(pair.Differences(), "") << Describe(p, s);
    }
}

// Over memory written behind the canvas's back (alpha bytes 0), a picture drawn in blend 3
// sets the alpha byte exactly where the pixel's texel-space point, computed for that pixel
// alone, reads a texel that shows, and leaves the rest alone: the rows' stepped coordinates
// pick the same quads of texels, at placements that put pixel centres on texel edges.
TEST_P(SoftwareCanvasSteps, PicturesTouchThePixelsWhoseTexelsShow) {
  const TImage picture = PatternPicture(9, 7, [](int x, int y) {
    return x == 0 || y == 0 || x == 8 || (x == 4 && y == 3) ? 0 : 255;
  });
  auto shows = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < 9 && y < 7 && (picture.frames[0][y * 9 + x] >> 24) != 0;
  };
  const Placement placements[] = {
      {20.5, 10.5, 0.5, 0.5, 1, 0, 3, 3},       // a centre on an edge every third pixel
      {20.5, 10.5, 0.5, 0.5, 1, 0, 3, 1},       // and every third column
      {20.5, 10.5, 4, 3, 1, 0, 1, 1},           // every centre on an edge, exactly
      {20.5, 10.5, 4.5, 3.5, 1, 0, 1.5, 0.75},  // a centre on an edge every third pixel
      // Centres a hair before the edges, and on them where rounding loses the hair.
      {1 + 0x1p-52, 1, 0, 0, 1, 0, 1, 1},
  };
  constexpr int kWidth = 64, kHeight = 32;
  for (int turn = 0; turn < 3; ++turn)
    for (Placement p : placements) {
      TurnOf(90.0 * turn, p.cosA, p.sinA);
      std::vector<Argb> memory(kWidth * kHeight, 0x00404040u);
      SoftwareCanvas canvas;
      canvas.UseStepPixels(GetParam());
      canvas.DrawInto(memory.data(), kWidth, kHeight);
      std::fill(memory.begin(), memory.end(), 0x00404040u);
      canvas.PixelsWritten();
      DrawState s;
      s.blend = 3, s.viewport = {0, 0, kWidth, kHeight};
      canvas.Image(picture, 0, p, s);
      int touched = 0;
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          double u, v;
          ScreenToTexel(p, x + 0.5, y + 0.5, u, v);
          // The texels floor(u - 0.5) and the next, the first found as the canvas finds it.
          const int cx = static_cast<int>(std::floor(u + 0.5)) - 1,
                    cy = static_cast<int>(std::floor(v + 0.5)) - 1;
          const bool expected =
              u >= 0 && u < 9 && v >= 0 && v < 7 &&
              (shows(cx, cy) || shows(cx + 1, cy) || shows(cx, cy + 1) || shows(cx + 1, cy + 1));
          const Argb pixel = memory[static_cast<size_t>(y) * kWidth + x];
          touched += expected;
          ASSERT_EQ(pixel >> 24, expected ? 0xFFu : 0u)
              << "pixel " << x << ", " << y << ": " << Describe(p, s);
        }
      EXPECT_GT(touched, 0);
    }
}

// TurnImage decides hits: its pixels at every angle are those of the straightforward canvas.
TEST(SoftwareCanvasTest, TurnedPicturesMatchTheStraightforwardCanvas) {
  ImageLoadOptions masked;
  masked.centreHandle = masked.masked = true;
  const TImage ship = LoadPngImage("img/ships/ship_01rb.png", masked);
  ASSERT_TRUE(ship.HasFrame(0));
  for (int step = 0; step < 720; ++step) {
    const float angle = step * 0.5f + (step % 7) * 0.013f;
    const TPixmap turned = TurnImage(ship, 0, angle, 70);
    ReferenceCanvas reference;
    reference.Resize(70, 70);
    DrawState s;
    s.blend = 3;
    s.viewport = {0, 0, 70, 70};
    double c, sn;
    TurnOf(angle, c, sn);
    reference.Image(ship, 0, {35, 35, ship.handleX, ship.handleY, c, sn, 1, 1}, s);
    ASSERT_EQ(turned.pixels, reference.Pixels()) << "angle " << angle;
  }
}

}  // namespace
