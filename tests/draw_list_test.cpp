// A frame drawn as a list: the software canvas draws the list on 1 to 4 threads, in bands of
// rows of any height, and every pixel must match the straightforward canvas given the same
// calls one by one.
#include "platform/draw_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/software_canvas.h"
#include "platform/spark.h"
#include "platform/worker_pool.h"
#include "reference_canvas.h"
#include "test_images.h"

namespace {

// The calls of a list, one by one, on the reference canvas.
void DrawOneByOne(const DrawList& list, ReferenceCanvas& canvas) {
  for (const DrawCommand& c : list.Commands()) {
    switch (c.kind) {
      case DrawCommand::Kind::kClear:
        canvas.Clear(c.state.viewport, c.state.color);
        break;
      case DrawCommand::Kind::kPixelRects:
        for (std::uint32_t i = 0; i < c.count; ++i) {
          const Rect& r = list.RectsOf(c)[i];
          for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x) canvas.Point(x, y, c.state);
        }
        break;
      case DrawCommand::Kind::kPoints:
        for (std::uint32_t i = 0; i < c.count; ++i) {
          const Spark& p = list.SparksOf(c)[i];
          DrawState each = c.state;
          each.color = {p.r, p.g, p.b};
          each.alpha = p.alpha;
          canvas.Point(p.x, p.y, each);
        }
        break;
      case DrawCommand::Kind::kSolidRect: {
        const PlacedArea& a = list.PlacedOf(c);
        canvas.SolidRect(a.width, a.height, a.placement, c.state);
        break;
      }
      case DrawCommand::Kind::kImage: {
        const PlacedArea& a = list.PlacedOf(c);
        canvas.Image(*a.image, a.frame, a.placement, c.state);
        break;
      }
    }
  }
}

DrawState State(Rect viewport, Rgb color, float alpha, int blend) {
  DrawState s;
  s.viewport = viewport;
  s.color = color;
  s.alpha = alpha;
  s.blend = blend;
  return s;
}

Placement Turned(double x, double y, double hx, double hy, double degrees, double scale = 1) {
  const double a = degrees * M_PI / 180;
  return {x, y, hx, hy, std::cos(a), std::sin(a), scale, scale};
}

constexpr int kWidth = 67, kHeight = 53;
// Band heights: the canvas's own choice (one band here), single rows, and bands that do not
// divide the height.
constexpr int kBandRows[] = {0, 1, 4, 7};
const Rect kScreen{0, 0, kWidth, kHeight};
const Rect kLeftView{1, 1, 33, 36}, kRightView{30, 1, 36, 36}, kPanel{0, 38, kWidth, 15};

struct Pictures {
  TImage ship = ImageFromRows({"..RR..", ".RGGR.", "RGBBGR", "RGBBGR", ".RGGR.", "..RR.."},
                              {{'R', 0xFFFF2000u}, {'G', 0x8020FF40u}, {'B', 0x400030FFu}});
  TImage block = SolidImage(9, 4);
  // Alpha that falls off from the middle, with clear texels inside.
  TImage ring = ImageFromRows(
      {"..abcba..", ".bcd.dcb.", "acd...dca", "bd.....db", "acd...dca", ".bcd.dcb.", "..abcba.."},
      {{'a', 0x30FF8000u}, {'b', 0x80FFC040u}, {'c', 0xC040FF40u}, {'d', 0xFF2060FFu}});
  TImage unnamed = [] {
    TImage image = SolidImage(5, 7);
    image.id = 0;  // prepared afresh for every draw
    return image;
  }();
};

struct Scene {
  const char* name;
  std::function<void(DrawList&, const Pictures&)> draw;
};

const Scene kScenes[] = {
    {"overlapping views",
     [](DrawList& l, const Pictures& pic) {
       l.Clear(kScreen, {10, 20, 30});
       l.Clear(kLeftView, {0, 0, 60});
       l.Clear(kRightView, {60, 0, 0});
       for (const Rect& v : {kLeftView, kRightView}) {
         l.SolidRect(40, 7, Turned(v.x + 2, v.y + 20, 0, 0, 25), State(v, {200, 90, 9}, 0.6f, 3));
         l.Image(pic.ship, 0, Turned(33, 18, 3, 3, 40, 3.5), State(v, {255, 255, 255}, 1, 3));
       }
       const Rect run{0, 30, kWidth, 1};
       l.PixelRects(&run, 1, State(kLeftView, {255, 255, 0}, 1, 1));
     }},
    {"pictures across clip edges",
     [](DrawList& l, const Pictures& pic) {
       l.Clear(kScreen, {5, 5, 5});
       for (int i = 0; i < 24; ++i) {
         const Rect& v = i % 3 == 0 ? kLeftView : i % 3 == 1 ? kRightView : kPanel;
         const double x = v.x + (i % 2 ? -2.5 : v.width - 1.25), y = v.y + (i * 7) % v.height;
         const TImage& image = i % 4 == 0 ? pic.block : i % 4 == 3 ? pic.unnamed : pic.ship;
         l.Image(image, 0, Turned(x, y, image.width / 2.0, image.height / 2.0, i * 37, 1 + i % 3),
                 State(v, {255, static_cast<std::uint8_t>(40 * (i % 7)), 200},
                       0.25f + (i % 4) / 4.0f, i % 2 ? 1 : 3));
       }
     }},
    {"points on band seams",
     [](DrawList& l, const Pictures&) {
       l.Clear(kScreen, {0, 0, 0});
       std::vector<Spark> sparks;
       for (int y = -1; y <= kHeight; ++y)
         for (int x = y % 5 - 1; x <= kWidth; x += 4)
           sparks.push_back({x, y, static_cast<std::uint8_t>(x * 3),
                             static_cast<std::uint8_t>(y * 5), 90, (x + y) % 11 / 10.0f});
       l.Points(sparks.data(), sparks.size(), State(kScreen, {}, 1, 3));
       l.Points(sparks.data(), sparks.size() / 2, State(kLeftView, {}, 1, 1));
       for (int y = 0; y < kHeight; ++y)
         l.Point(y, y, State(kRightView, {255, 0, static_cast<std::uint8_t>(y)}, 0.5f, 3));
     }},
    {"sparks over each other, more than a chunk sorts at once",
     [](DrawList& l, const Pictures&) {
       l.Clear(kScreen, {0, 0, 0});
       std::vector<Spark> sparks;
       for (int i = 0; i < 3 * 8192 + 5; ++i)
         sparks.push_back({i * 7 % (kWidth + 2) - 1, i * 3 % (kHeight + 2) - 1,
                           static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i / 256), 200,
                           i % 13 / 12.0f});
       l.Points(sparks.data(), sparks.size(), State(kRightView, {}, 1, 3));
       l.Points(sparks.data() + 5000, 9000, State(kLeftView, {}, 1, 1));
     }},
    {"pictures at many angles and scales across clip edges and band seams",
     [](DrawList& l, const Pictures& pic) {
       l.Clear(kScreen, {20, 10, 0});
       const double scales[] = {0.5, 1, 1.7, 3.25};
       for (int i = 0; i < 48; ++i) {
         const Rect& v = i % 3 == 0 ? kLeftView : i % 3 == 1 ? kRightView : kPanel;
         // Around the views' edges and across rows where bands of 4 and 7 meet.
         const double x = (i * 13) % (kWidth + 8) - 4 + (i % 5) * 0.37;
         const double y = (i * 7) % (kHeight + 6) - 3 + (i % 3) * 0.29;
         const TImage& image = i % 2 ? pic.ship : pic.ring;
         const Rgb colour = i % 4 < 2 ? Rgb{255, 255, 255} : Rgb{255, 90, 160};
         l.Image(image, 0,
                 Turned(x, y, image.width / 2.0, image.height / 2.0, i * 7.5, scales[i % 4]),
                 State(v, colour, i % 6 == 5 ? 0.6f : 1, i % 3 == 2 ? 1 : 3));
       }
     }},
    {"every blend mode and alpha",
     [](DrawList& l, const Pictures& pic) {
       l.Clear(kScreen, {90, 120, 150});
       const float alphas[] = {0, 0.25f, 0.4999f, 0.5f, 0.75f, 1};
       for (int blend : {1, 2, 3}) {
         for (int i = 0; i < 6; ++i) {
           const DrawState s = State(kScreen, {255, 40, 0}, alphas[i], blend);
           const Rect rects[2] = {{i * 11, blend * 13, 6, 5}, {i * 11 + 3, blend * 13 + 2, 6, 5}};
           l.PixelRects(rects, 2, s);
           l.SolidRect(6.5, 4.5, Turned(i * 11 + 1.3, blend * 13 + 6.7, 0, 0, 10), s);
           l.Image(pic.ship, 0, Turned(i * 11 + 5, blend * 13 + 1, 3, 3, 0), s);
         }
       }
     }},
    {"batches of many translucent runs over pixels of every byte",
     [](DrawList& l, const Pictures&) {
       std::vector<Spark> ground;
       for (int y = 0; y < kHeight; ++y)
         for (int x = 0; x < kWidth; ++x)
           ground.push_back({x, y, static_cast<std::uint8_t>(x * 7 + y * 3),
                             static_cast<std::uint8_t>(x * 5 + y * 11),
                             static_cast<std::uint8_t>(x * 13 + y), 1});
       l.Points(ground.data(), ground.size(), State(kScreen, {}, 1, 3));
       // Grey, two channels alike (either pair) and all three different; each batch's runs
       // overlap one another.
       const struct {
         Rgb colour;
         float alpha;
         int blend;
       } looks[] = {{{255, 255, 255}, 0.125f, 3},
                    {{255, 255, 0}, 0.5f, 3},
                    {{30, 200, 200}, 0.93f, 2},
                    {{10, 128, 250}, 0.3f, 3}};
       int n = 0;
       for (const auto& look : looks) {
         std::vector<Rect> runs;
         for (int i = 0; i < 90; ++i, ++n)
           runs.push_back({(n * 17) % (kWidth + 6) - 3, (n * 5) % (kHeight + 4) - 2, 1 + n % 9,
                           1 + (n % 7 == 0)});
         l.PixelRects(runs.data(), runs.size(),
                      State(kScreen, look.colour, look.alpha, look.blend));
       }
     }},
};

std::string Differences(const SoftwareCanvas& canvas, const std::vector<Argb>& expected) {
  int count = 0;
  std::string first;
  for (int y = 0; y < canvas.Height(); ++y)
    for (int x = 0; x < canvas.Width(); ++x) {
      const Argb got = canvas.At(x, y),
                 want = expected[static_cast<size_t>(y) * canvas.Width() + x];
      if (got != want && ++count == 1) {
        char line[96];
        std::snprintf(line, sizeof line, " first at (%d, %d): %08X, expected %08X", x, y, got,
                      want);
        first = line;
      }
    }
  return count == 0 ? "" : std::to_string(count) + " pixels differ;" + first;
}

TEST(DrawList, EveryScene_OnAnyNumberOfThreads_MatchesTheCallsOneByOne) {
  const Pictures pictures;
  for (int threads : {1, 2, 3, 4}) {
    WorkerPool pool(threads);
    for (const Scene& scene : kScenes) {
      DrawList list;
      scene.draw(list, pictures);
      ReferenceCanvas reference;
      reference.Resize(kWidth, kHeight);
      DrawOneByOne(list, reference);
      for (int rows : kBandRows) {
        SCOPED_TRACE(std::string(scene.name) + ", " + std::to_string(threads) +
                     " threads, bands of " + std::to_string(rows) + " rows");
        SoftwareCanvas canvas;
        canvas.Resize(kWidth, kHeight);
        canvas.Draw(list, pool, rows);
        EXPECT_EQ(Differences(canvas, reference.Pixels()), "");
      }
    }
  }
}

TEST(DrawList, RandomFrames_OnAnyThreadsAndBands_MatchTheCallsOneByOne) {
  const Pictures pictures;
  WorkerPool one(1), two(2), four(4);
  std::mt19937 rng(23);
  auto real = [&](double lo, double hi) { return std::uniform_real_distribution<>(lo, hi)(rng); };
  for (int frame = 0; frame < 20; ++frame) {
    DrawList list;
    // Alphas as the drawing state keeps them (0 to 1), often exactly 0 or 1.
    for (int i = 0; i < 60; ++i) {
      const Rect v = {static_cast<int>(real(-10, 40)), static_cast<int>(real(-10, 40)),
                      static_cast<int>(real(0, 80)), static_cast<int>(real(0, 60))};
      const DrawState s = State(v, {static_cast<std::uint8_t>(rng()), 77, 200},
                                ClampAlpha(static_cast<float>(real(-0.2, 1.2))), rng() % 2 ? 1 : 3);
      // Every third picture unturned, some at a scale of 1.
      const Placement p = Turned(real(-20, 90), real(-20, 70), real(-3, 9), real(-3, 9),
                                 i % 3 == 0 ? 0 : real(0, 360), i % 4 == 0 ? 1 : real(0.3, 4));
      switch (rng() % 5) {
        case 0:
          list.Point(static_cast<int>(real(-2, kWidth + 2)),
                     static_cast<int>(real(-2, kHeight + 2)), s);
          break;
        case 1:
          list.SolidRect(real(0, 30), real(0, 30), p, s);
          break;
        case 2:
          list.Image(i % 3 ? pictures.ship : pictures.unnamed, 0, p, s);
          break;
        case 3: {
          // Some empty, upside down or off the canvas.
          Rect rects[3];
          for (Rect& r : rects)
            r = {static_cast<int>(real(-20, 80)), static_cast<int>(real(-20, 70)),
                 static_cast<int>(real(-3, 20)), static_cast<int>(real(-3, 20))};
          list.PixelRects(rects, rng() % 4, s);
          break;
        }
        default:
          list.Clear(v, s.color);
      }
    }
    ReferenceCanvas reference;
    reference.Resize(kWidth, kHeight);
    DrawOneByOne(list, reference);
    for (WorkerPool* pool : {&one, &two, &four})
      for (int rows : kBandRows) {
        SoftwareCanvas canvas;
        canvas.Resize(kWidth, kHeight);
        canvas.Draw(list, *pool, rows);
        EXPECT_EQ(Differences(canvas, reference.Pixels()), "")
            << "frame " << frame << ", " << pool->Threads() << " threads, bands of " << rows
            << " rows";
      }
  }
}

// Frames one after the other on the same canvas: a clear rewrites only what earlier frames
// drew, so what each frame leaves must still match the calls one by one on a canvas that
// was never cleared in any other way. Clears of the whole canvas, of parts, in the colour the
// pixels have and in others; the canvas's own calls in between. A narrow canvas and a wide
// one, whose rows are tracked in tiles of several pixels.
TEST(DrawList, FramesInTurnOnOneCanvas_MatchTheCallsOneByOne) {
  const Pictures pictures;
  WorkerPool one(1), three(3);
  for (int width : {kWidth, 1030})
    for (WorkerPool* pool : {&one, &three})
      for (int rows : kBandRows) {
        std::mt19937 rng(41);
        auto real = [&](double lo, double hi) {
          return std::uniform_real_distribution<>(lo, hi)(rng);
        };
        SoftwareCanvas canvas;
        canvas.Resize(width, kHeight);
        ReferenceCanvas reference;
        reference.Resize(width, kHeight);
        const Rgb colours[3] = {{0, 0, 0}, {0, 0, 0}, {30, 60, 90}};
        const Rect views[4] = {{0, 0, width, kHeight},
                               {1, 1, width / 2, 36},
                               {width / 2 - 3, 1, width / 2 + 2, 36},
                               {0, 38, width, 15}};
        for (int frame = 0; frame < 40; ++frame) {
          DrawList list;
          list.Clear(views[frame % 7 == 6 ? 1 + frame % 3 : 0], colours[rng() % 3]);
          for (int i = 0; i < 25; ++i) {
            const Rect& v = views[rng() % 4];
            const DrawState s = State(v, {static_cast<std::uint8_t>(rng()), 200, 90},
                                      real(0, 1) < 0.3 ? 1 : 0.6f, rng() % 2 ? 1 : 3);
            const int x = static_cast<int>(real(-3, width + 3)),
                      y = static_cast<int>(real(-3, kHeight + 3));
            switch (rng() % 6) {
              case 0:
                list.Point(x, y, s);
                break;
              case 1: {
                const Rect r{x, y, static_cast<int>(real(0, 9)), static_cast<int>(real(0, 4))};
                list.PixelRects(&r, 1, s);
                break;
              }
              case 2:
                list.Image(pictures.ship, 0, Turned(x, y, 3, 3, real(0, 360), real(0.5, 3)), s);
                break;
              case 3:
                list.SolidRect(real(1, 12), real(1, 5), Turned(x, y, 0, 0, real(0, 90)), s);
                break;
              case 4: {
                const Spark sparks[2] = {{x, y, 250, 20, 20, 0.7f}, {x + 1, y, 9, 9, 250, 1}};
                list.Points(sparks, 2, s);
                break;
              }
              default:
                list.Clear({x, y, static_cast<int>(real(0, 30)), static_cast<int>(real(0, 20))},
                           colours[rng() % 3]);
            }
          }
          canvas.Draw(list, *pool, rows);
          DrawOneByOne(list, reference);
          // Drawn straight on the canvas, between two lists.
          const DrawState s = State(views[0], {255, 255, 255}, 1, 1);
          const int x = frame * 29 % width, y = frame * 7 % kHeight;
          canvas.Point(x, y, s);
          reference.Point(x, y, s);
          ASSERT_EQ(Differences(canvas, reference.Pixels()), "")
              << width << " wide, frame " << frame << ", " << pool->Threads()
              << " threads, bands of " << rows << " rows";
        }
      }
}

// Frames in turn on one canvas, drawn on one thread, that mostly repeat the last frame's
// list: blocks whose commands are the same as last time are left as they are, and every frame
// must still match the calls one by one. Each case changes something else from frame to
// frame, or draws in a way after which a block's pixels can no longer be trusted.
TEST(DrawList, RepeatedFrames_LeaveOnlyUnchangedBlocksAlone) {
  constexpr int kWide = 3 * SoftwareCanvas::kBlockWidth + 20;
  constexpr int kHigh = 3 * SoftwareCanvas::kBlockHeight + 5;
  const Rect screen{0, 0, kWide, kHigh};
  const Rect panel{0, 2 * SoftwareCanvas::kBlockHeight, kWide, kHigh};
  const Pictures pictures;
  enum class Between { kNothing, kWrittenBehind, kCanvasCall, kBands };
  struct Case {
    const char* name;
    // What the frame draws besides the repeated scene, before it (first) or after it.
    std::function<void(DrawList&, int frame)> first, after;
    Between between = Between::kNothing;
  };
  const auto none = [](DrawList&, int) {};
  const auto clearAll = [&](DrawList& l, int) { l.Clear(screen, {0, 0, 0}); };
  // A spark on a block's last column, then gone: its block must not keep it.
  const int edge = SoftwareCanvas::kBlockWidth - 1;
  std::vector<TImage> unnamed;  // pictures without an id, new pixels each frame
  const Case cases[] = {
      {"nothing else changes", clearAll, none},
      {"a picture moves across blocks", clearAll,
       [&](DrawList& l, int f) {
         l.Image(pictures.ship, 0, Turned(10 + 41 * f, 20 + 9 * f, 3, 3, 0, 2),
                 State(screen, {255, 255, 255}, 1, 3));
       }},
      {"a still picture changes colour", clearAll,
       [&](DrawList& l, int f) {
         l.Image(pictures.ring, 0, Turned(150, 60, 0, 0, 0),
                 State(panel, {255, static_cast<std::uint8_t>(80 * (f / 2)), 0}, 1, 3));
       }},
      {"a picture without an id gets new pixels", clearAll,
       [&](DrawList& l, int f) {
         TImage& image = unnamed.emplace_back(SolidImage(6, 5));
         image.id = 0;
         for (Argb& p : image.frames[0]) p = 0xFF000000u | static_cast<Argb>(0x20 * f);
         l.Image(image, 0, Turned(30, 70, 0, 0, 0), State(panel, {255, 255, 255}, 1, 3));
       }},
      {"a spark on a block's edge comes and goes", clearAll,
       [&](DrawList& l, int f) {
         const Spark spark{f % 2 ? edge : 5, f % 2 ? 40 : 3, 255, 0, 0, 1};
         l.Points(&spark, 1, State(screen, {}, 1, 3));
       }},
      {"a rectangle of a batch moves", clearAll,
       [&](DrawList& l, int f) {
         const Rect rects[3] = {{200, 40, 3, 1}, {edge + f, 70, 1, 4}, {5, 5, 2, 2}};
         l.PixelRects(rects, 3, State(screen, {0, 255, 0}, 0.5f, 3));
       }},
      {"no clear: the scene blends onto the last frame's", none, none},
      {"a clear that covers some blocks only in part",
       [&](DrawList& l, int) {
         l.Clear({0, 0, kWide - 30, kHigh - 9}, {0, 0, 0});
       },
       none},
      {"pixels written behind the canvas's back", clearAll, none, Between::kWrittenBehind},
      {"the canvas's own drawing between lists", clearAll, none, Between::kCanvasCall},
      {"every other list drawn in bands, with a picture more", clearAll,
       [&](DrawList& l, int f) {
         if (f % 2)
           l.Image(pictures.block, 0, Turned(50, 25, 0, 0, 0), State(screen, {255, 0, 0}, 1, 3));
       },
       Between::kBands},
  };
  WorkerPool pool(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Argb> memory(static_cast<size_t>(kWide) * kHigh);
    SoftwareCanvas canvas;
    canvas.DrawInto(memory.data(), kWide, kHigh);
    ReferenceCanvas reference;
    reference.Resize(kWide, kHigh);
    for (int frame = 0; frame < 6; ++frame) {
      DrawList list;
      c.first(list, frame);
      // The repeated scene, half blended: a panel's texts, bars and dots and a ring's runs.
      for (int i = 0; i < 12; ++i)
        list.Image(pictures.ship, 0, Turned(8 + 31 * i, 8 + 11 * (i % 6), 0, 0, 0),
                   State(i % 2 ? screen : panel, {255, 255, 255}, 0.5f, i % 3 == 0 ? 1 : 3));
      list.SolidRect(70, 9, Turned(100, panel.y + 4, 0, 0, 0),
                     State(panel, {90, 90, 255}, 0.5f, 3));
      const Rect runs[2] = {{40, 30, 5, 1}, {60, 31, 1, 6}};
      list.PixelRects(runs, 2, State(screen, {255, 255, 255}, 0.125f, 3));
      const Spark dots[2] = {{edge, 12, 200, 200, 0, 0.5f}, {edge + 1, 12, 0, 200, 200, 0.5f}};
      list.Points(dots, 2, State(screen, {}, 1, 3));
      c.after(list, frame);
      canvas.Draw(list, pool, c.between == Between::kBands && frame % 2 ? 7 : 0);
      DrawOneByOne(list, reference);
      ASSERT_EQ(Differences(canvas, reference.Pixels()), "") << "frame " << frame;
      if (c.between == Between::kWrittenBehind) {
        for (size_t i = 0; i < memory.size(); i += 3) memory[i] = 0xFF102030u + frame;
        canvas.PixelsWritten();
        reference.SetPixels(memory);
      } else if (c.between == Between::kCanvasCall) {
        const DrawState s = State(screen, {255, 0, 255}, 1, 1);
        canvas.Point(20 + frame, 10, s);
        reference.Point(20 + frame, 10, s);
      }
    }
  }
}

// A block whose commands repeat is not drawn again: a pixel changed there behind the canvas's
// back (and not told) stays, until the block's commands change.
TEST(DrawList, UnchangedBlocks_AreNotDrawnAgain) {
  constexpr int kWide = 2 * SoftwareCanvas::kBlockWidth, kHigh = SoftwareCanvas::kBlockHeight;
  std::vector<Argb> memory(static_cast<size_t>(kWide) * kHigh);
  SoftwareCanvas canvas;
  canvas.DrawInto(memory.data(), kWide, kHigh);
  WorkerPool pool(1);
  const Rect screen{0, 0, kWide, kHigh};
  const int x = SoftwareCanvas::kBlockWidth + 4, y = 2;  // in the second block
  const Rect mark{x - 1, y - 1, 3, 3};
  Argb& pixel = memory[static_cast<size_t>(y * kWide + x)];
  DrawList list;
  list.Clear(screen, {0, 0, 0});
  list.PixelRects(&mark, 1, State(screen, {255, 0, 0}, 1, 1));
  canvas.Draw(list, pool);
  ASSERT_EQ(pixel, 0xFFFF0000u);
  pixel = 0xFF00FF00u;
  canvas.Draw(list, pool);
  EXPECT_EQ(pixel, 0xFF00FF00u);
  list.Point(x + 9, y, State(screen, {0, 0, 255}, 1, 1));  // the block's commands change
  canvas.Draw(list, pool);
  EXPECT_EQ(pixel, 0xFFFF0000u);
}

// A list of very many commands that each reach over the whole canvas is drawn whole, and the
// next list compares with nothing kept.
TEST(DrawList, ManyCommandsOverTheWholeCanvas_AreDrawnWhole) {
  constexpr int kWide = 640, kHigh = 480;
  SoftwareCanvas canvas;
  canvas.Resize(kWide, kHigh);
  ReferenceCanvas reference;
  reference.Resize(kWide, kHigh);
  WorkerPool pool(1);
  const Rect views[2] = {{0, 0, kWide, kHigh}, {0, 0, kWide, kHigh - 1}};
  for (int frame = 0; frame < 2; ++frame) {
    DrawList list;
    list.Clear(views[0], {0, 0, 0});
    // Batches of two far sparks, each with another clip, so none joins the one before.
    for (int i = 0; i < 16000; ++i) {
      const Spark sparks[2] = {{i % 3, 0, 255, 255, 255, 0.25f},
                               {kWide - 1, kHigh - 2, 9, 9, 9, 1}};
      list.Points(sparks, 2, State(views[i % 2], {}, 1, 3));
    }
    if (frame == 1) list.Point(3, 100, State(views[0], {255, 0, 0}, 1, 1));
    ASSERT_LT(SoftwareCanvas::WorkOf(list), SoftwareCanvas::kWorkAlone);
    canvas.Draw(list, pool);
    DrawOneByOne(list, reference);
    ASSERT_EQ(Differences(canvas, reference.Pixels()), "") << "frame " << frame;
  }
}

// Memory the canvas draws into, written by someone else (a window's new surface given the
// last picture): the next clear rewrites all of it.
TEST(DrawList, PixelsWrittenBehindTheCanvas_AreClearedAgain) {
  WorkerPool pool(2);
  std::vector<Argb> memory(static_cast<size_t>(kWidth) * kHeight);
  SoftwareCanvas canvas;
  canvas.DrawInto(memory.data(), kWidth, kHeight);
  std::fill(memory.begin(), memory.end(), 0xFF123456u);
  canvas.PixelsWritten();
  DrawList list;
  list.Clear(kScreen, {0, 0, 0});
  list.Point(3, 4, State(kScreen, {255, 255, 255}, 1, 1));
  canvas.Draw(list, pool);
  ReferenceCanvas reference;
  reference.Resize(kWidth, kHeight);
  DrawOneByOne(list, reference);
  EXPECT_EQ(Differences(canvas, reference.Pixels()), "");
}

// A list of little work is drawn by the calling thread: the pool's threads are not woken.
TEST(DrawList, LittleWork_LeavesThePoolAsleep) {
  const Pictures pictures;
  WorkerPool pool(2);
  SoftwareCanvas canvas;
  canvas.Resize(400, 300);
  DrawList little, much;
  little.Clear({0, 0, 400, 300}, {0, 0, 0});
  little.Image(pictures.ship, 0, Turned(50, 50, 3, 3, 30, 2), State(kScreen, {9, 9, 9}, 1, 3));
  much.Clear({0, 0, 400, 300}, {0, 0, 0});
  std::vector<Spark> sparks(SoftwareCanvas::kWorkAlone, Spark{5, 5, 1, 2, 3, 0.5f});
  much.Points(sparks.data(), sparks.size(), State({0, 0, 400, 300}, {}, 1, 3));
  ASSERT_LT(SoftwareCanvas::WorkOf(little), SoftwareCanvas::kWorkAlone);
  ASSERT_GE(SoftwareCanvas::WorkOf(much), SoftwareCanvas::kWorkAlone);
  const std::uint64_t before = pool.Rounds();
  canvas.Draw(little, pool);
  EXPECT_EQ(pool.Rounds(), before);
  canvas.Draw(much, pool);
  EXPECT_GT(pool.Rounds(), before);
}

TEST(DrawList, LikeCallsInARow_StayOneBatch) {
  DrawList list;
  const DrawState s = State(kScreen, {1, 2, 3}, 1, 3);
  for (int i = 0; i < 5; ++i)
    list.Point(i, i, State(kScreen, {9, 9, static_cast<std::uint8_t>(i)}, 0.5f, 3));
  const Spark more[2] = {{1, 2, 3, 4, 5, 1}, {6, 7, 8, 9, 10, 0}};
  list.Points(more, 2, s);
  const Rect rects[3] = {{0, 0, 1, 1}, {2, 2, 2, 2}, {5, 5, 1, 1}};
  list.PixelRects(rects, 2, s);
  list.PixelRects(rects + 2, 1, s);
  list.PixelRects(rects, 1, State(kScreen, {1, 2, 4}, 1, 3));  // another colour: a new batch
  list.Point(0, 0, State(kLeftView, {}, 1, 3));                // another clip: a new batch
  ASSERT_EQ(list.Commands().size(), 4u);
  EXPECT_EQ(list.Commands()[0].count, 7u);
  EXPECT_EQ(list.SparksOf(list.Commands()[0])[4].b, 4);
  EXPECT_EQ(list.Commands()[1].count, 3u);
  EXPECT_EQ(list.Commands()[2].count, 1u);
  EXPECT_EQ(list.Commands()[3].kind, DrawCommand::Kind::kPoints);
}

// Points recorded one call at a time while the state changes under them: colour and alpha
// at every point (they travel with each point, the batch goes on), the blend and the clip
// now and then (each change starts a batch). Drawn from the list they give the pixels of
// the same calls made straight on the reference canvas.
TEST(DrawList, PointsWhoseStateChangesAtEveryCall_DrawAsTheCalls) {
  struct Case {
    const char* name;
    int blendEvery, clipEvery;  // the blend or the clip changes at every n-th point
  };
  const Case cases[] = {{"colour and alpha only", 0, 0},
                        {"blend every point", 1, 0},
                        {"clip every point", 0, 1},
                        {"blend every 3rd, clip every 5th", 3, 5}};
  // Clips that differ in one number each.
  const Rect clips[6] = {kScreen,        kLeftView,      {1, 1, 20, 36},
                         {1, 1, 20, 30}, {1, 4, 20, 30}, {4, 4, 20, 30}};
  WorkerPool one(1), two(2);
  for (const Case& c : cases) {
    DrawList list;
    ReferenceCanvas reference;
    reference.Resize(kWidth, kHeight);
    reference.Clear(kScreen, {40, 80, 120});
    list.Clear(kScreen, {40, 80, 120});
    std::uint32_t batches = 1;  // the clear
    int lastBlend = 0, lastClip = -1;
    constexpr int kPoints = 600;
    for (int i = 0; i < kPoints; ++i) {
      const int blend = c.blendEvery && (i / c.blendEvery) % 2 ? 1 : 3;
      const int clip = c.clipEvery ? (i / c.clipEvery) % 6 : 0;
      // Alphas 0, 0.25, ..., 1, and both sides of one half.
      const float alphas[7] = {0, 0.25f, 0.5f, 0.4999f, 0.5001f, 0.75f, 1};
      const DrawState s =
          State(clips[clip],
                {static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(i * 11),
                 static_cast<std::uint8_t>(255 - i)},
                alphas[i % 7], blend);
      // Overlapping points, some off the clip and off the canvas.
      const int x = (i * 13) % (kWidth + 4) - 2, y = (i * 7) % (kHeight + 4) - 2;
      list.Point(x, y, s);
      reference.Point(x, y, s);
      batches += blend != lastBlend || clip != lastClip;
      lastBlend = blend, lastClip = clip;
    }
    ASSERT_EQ(list.Commands().size(), batches) << c.name;
    std::uint32_t recorded = 0;
    for (const DrawCommand& command : list.Commands())
      recorded += command.kind == DrawCommand::Kind::kPoints ? command.count : 0;
    EXPECT_EQ(recorded, static_cast<std::uint32_t>(kPoints)) << c.name;
    for (WorkerPool* pool : {&one, &two})
      for (int rows : kBandRows) {
        SoftwareCanvas canvas;
        canvas.Resize(kWidth, kHeight);
        canvas.Draw(list, *pool, rows);
        EXPECT_EQ(Differences(canvas, reference.Pixels()), "")
            << c.name << ", " << pool->Threads() << " threads, bands of " << rows << " rows";
      }
  }
}

// The caller's pictures, with an id and without, may be gone when the list is drawn.
TEST(DrawList, PicturesGoneBeforeTheListIsDrawn_AreDrawnAsTheyWere) {
  WorkerPool pool(2);
  DrawList list;
  ReferenceCanvas reference;
  reference.Resize(kWidth, kHeight);
  for (bool named : {true, false}) {
    TImage picture = SolidImage(7, 5);
    if (!named) picture.id = 0;
    const DrawState s = State(kScreen, {200, 100, 50}, 0.75f, 3);
    const Placement p = Turned(named ? 20 : 45, 30, 3.5, 2.5, 30, 2);
    list.Image(picture, 0, p, s);
    reference.Image(picture, 0, p, s);
  }  // both pictures destroyed here
  SoftwareCanvas canvas;
  canvas.Resize(kWidth, kHeight);
  canvas.Draw(list, pool);
  EXPECT_EQ(Differences(canvas, reference.Pixels()), "");
  EXPECT_NE(canvas.At(20, 30), 0xFF000000u);
  EXPECT_NE(canvas.At(45, 30), 0xFF000000u);
}

TEST(WorkerPool, RunsEveryTaskOnce) {
  for (int threads : {1, 2, 4}) {
    WorkerPool pool(threads);
    for (int count : {0, 1, 3, 50}) {
      std::vector<int> runs(static_cast<size_t>(count), 0);
      for (int round = 0; round < 3; ++round)
        pool.Run(count, [&](int i) { ++runs[static_cast<size_t>(i)]; });
      EXPECT_EQ(runs, std::vector<int>(static_cast<size_t>(count), 3)) << threads << " threads";
    }
  }
}

TEST(WorkerPool, ThreadCountComesFromTheEnvironmentWithinBounds) {
  const struct {
    const char* value;
    int expected;  // 0: one per core
  } cases[] = {{"1", 1}, {"3", 3}, {"64", 64}, {"0", 0}, {"65", 0}, {"2x", 0}, {"", 0}, {"-1", 0}};
  const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  for (const auto& c : cases) {
    setenv("ORVANDEL_THREADS", c.value, 1);
    EXPECT_EQ(DrawingThreads(), c.expected ? c.expected : cores) << "'" << c.value << "'";
  }
  unsetenv("ORVANDEL_THREADS");
}

}  // namespace
