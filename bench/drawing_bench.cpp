// A heavy frame of the drawing layer: 100,000 points, each with its own colour and alpha,
// and 1,000 rotated blits; and the software canvas's sparks on one thread and on all.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_backends.h"
#include "platform/draw_list.h"
#include "platform/numeric.h"
#include "platform/software_canvas.h"
#include "platform/worker_pool.h"

static void BM_PlotsAndRotatedBlits(benchmark::State& state) {
  UseBenchBackend();
  OpenDisplay(1024, 768, 0, 60, 0);
  SetAutoCentreHandles(true);
  SetLoadMaskColor(0, 0, 0);
  TImage ship = LoadEmbeddedImage("img\\ships\\ship_01br.png");
  SetBlend(3);
  for (auto _ : state) {
    Cls();
    for (int i = 0; i < 100000; ++i) {
      SetAlpha((i % 97) / 96.0f);
      SetColor(static_cast<float>(i % 256), static_cast<float>((i * 7) % 256), 200);
      Plot(static_cast<float>(i % 1024), static_cast<float>((i / 1024) * 7 % 768));
    }
    SetAlpha(1);
    SetColor(255, 255, 255);
    for (int i = 0; i < 1000; ++i) {
      SetDrawAngle(static_cast<float>(i * 13));
      BlitImage(ship, static_cast<float>(i * 37 % 1000), static_cast<float>(i * 53 % 740));
    }
    SetDrawAngle(0);
    Flip(0);
  }
  state.SetLabel(BenchBackendName());
}
BENCHMARK(BM_PlotsAndRotatedBlits)->Unit(benchmark::kMillisecond);

// The recording alone of BM_PlotsAndRotatedBlits's 100,000 points, each with its own colour
// and alpha, into the frame's list (the drawing of the list is not timed).
static void BM_RecordedPlots(benchmark::State& state) {
  UseBenchBackend();
  OpenDisplay(1024, 768, 0, 60, 0);
  SetBlend(3);
  for (auto _ : state) {
    for (int i = 0; i < 100000; ++i) {
      SetAlpha((i % 97) / 96.0f);
      SetColor(static_cast<float>(i % 256), static_cast<float>((i * 7) % 256), 200);
      Plot(static_cast<float>(i % 1024), static_cast<float>((i / 1024) * 7 % 768));
    }
    state.PauseTiming();
    Flip(0);
    state.ResumeTiming();
  }
  state.SetLabel(BenchBackendName());
}
BENCHMARK(BM_RecordedPlots)->Unit(benchmark::kMillisecond);

// Where sharing a list out between threads starts to pay: a clear and N sparks over the
// screen, drawn on one thread and on the process's pool.
static void BM_SparksOnOneOrAllThreads(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  DrawList list;
  DrawState s;
  s.viewport = {0, 0, 1024, 768};
  s.blend = 3;
  list.Clear(s.viewport, {0, 0, 0});
  std::vector<Spark> sparks;
  for (int i = 0; i < count; ++i)
    sparks.push_back({i * 7919 % 1024, i * 104729 % 768, 255, static_cast<std::uint8_t>(i), 40,
                      (i % 10) / 10.0f});
  list.Points(sparks.data(), sparks.size(), s);
  SoftwareCanvas canvas;
  canvas.Resize(1024, 768);
  static WorkerPool oneThread(1);
  WorkerPool& pool = state.range(1) == 1 ? oneThread : SharedDrawingPool();
  // Bands as many threads draw them, and the pool used whatever the list's size.
  canvas.SetWorkAlone(0);
  for (auto _ : state) canvas.Draw(list, pool, 32);
  state.SetLabel(std::to_string(pool.Threads()) + " threads");
}
BENCHMARK(BM_SparksOnOneOrAllThreads)
    ->ArgsProduct({{25000, 50000, 100000, 200000, 400000}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The software canvas's turned pictures alone, on the calling thread: 1,000 turned ships on
// a 1024 x 768 canvas, drawn as a frame draws them (0: blend 3 untouched, 1: tinted and
// half transparent, 2: blend 1), their rows stepped 4, 8 or 16 pixels at a time (as far as the
// processor can).
static void BM_TurnedPictures(benchmark::State& state) {
  UseBenchBackend();
  SetAutoCentreHandles(true);
  SetLoadMaskColor(0, 0, 0);
  const TImage ship = LoadEmbeddedImage("img\\ships\\ship_01br.png");
  SoftwareCanvas canvas;
  canvas.Resize(1024, 768);
  canvas.UseStepPixels(static_cast<int>(state.range(1)));
  DrawState s;
  s.viewport = {0, 0, 1024, 768};
  s.blend = state.range(0) == 2 ? 1 : 3;
  if (state.range(0) == 1) s.color = {255, 160, 40}, s.alpha = 0.5f;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      Placement p;
      p.x = i * 37 % 1000, p.y = i * 53 % 740, p.hx = ship.handleX, p.hy = ship.handleY;
      TurnOf(i * 13, p.cosA, p.sinA);
      canvas.Image(ship, 0, p, s);
    }
  }
  benchmark::DoNotOptimize(canvas.At(500, 400));
}
BENCHMARK(BM_TurnedPictures)->ArgsProduct({{0, 1, 2}, {4, 8, 16}})->Unit(benchmark::kMillisecond);

// The stars of a view: 2,000 upright 8 x 8 glyphs in many colours, at fractional places on
// a 1024 x 768 canvas, on the calling thread, stepped 4, 8 or 16 pixels at a time.
static void BM_UprightStars(benchmark::State& state) {
  UseBenchBackend();
  SetAutoCentreHandles(true);
  const TImage stars = LoadEmbeddedImage("img\\stars.png", 8, 8, 0, 16);
  SoftwareCanvas canvas;
  canvas.Resize(1024, 768);
  canvas.UseStepPixels(static_cast<int>(state.range(0)));
  DrawState s;
  s.viewport = {0, 0, 1024, 768};
  s.blend = 3;
  for (auto _ : state) {
    for (int i = 0; i < 2000; ++i) {
      Placement p;
      // Places in floats, as the game's views give them (worked out in floats: GCC 12's
      // vectorizer drops a pair of double-to-float-to-double roundings).
      p.x = static_cast<float>(i * 37 % 1000) + static_cast<float>(i % 7) * 0.13f;
      p.y = static_cast<float>(i * 53 % 740) + static_cast<float>(i % 5) * 0.17f;
      p.hx = stars.handleX, p.hy = stars.handleY;
      s.color = {static_cast<std::uint8_t>(i * 31), static_cast<std::uint8_t>(i * 57), 255};
      canvas.Image(stars, i % 16, p, s);
    }
  }
  benchmark::DoNotOptimize(canvas.At(500, 400));
}
BENCHMARK(BM_UprightStars)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);
