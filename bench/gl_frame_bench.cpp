// Frames through the SDL2 + OpenGL backend, whatever ORVANDEL_BENCH_BACKEND says: the empty
// frame and the heaviest frame at 1024 x 768 and 1440 x 900, with what each frame asked of GL
// (draws, vertices, texture binds, blend switches, scissor changes, spark layer pixels).
// They need a display (under Xvfb: `Xvfb -displayfd 1 -noreset ...`, then DISPLAY=:N) and
// are skipped without one.
//
// The heaviest frame reports its figures next to the empty frame's, measured in the same
// process on the same window just before: on a shared machine only such ratios compare.
// cpu_ figures are the whole process's CPU time (llvmpipe's threads included).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/frame_loop.h"
#include "app/match_start.h"
#include "app/world.h"
#include "frame_cost.h"
#include "game/match_step.h"
#include "heaviest_match.h"
#include "platform/platform.h"
#include "platform/sdl_backend.h"

namespace {

struct Size {
  int width, height;
};
constexpr Size kSizes[2] = {{1024, 768}, {1440, 900}};

// A match on a new GL window of the given size; nullptr, with the benchmark skipped, when no
// window opens.
SdlBackend* GlMatch(benchmark::State& state, Size size) {
  auto owned = std::make_unique<SdlBackend>();
  SdlBackend* gl = owned.get();
  StartMatch({.backend = std::move(owned),
              .seed = 11,
              .display = DisplaySize{size.width, size.height},
              .lifeAttempts = 9});
  if (gl->Window() == nullptr || gl->Width() != size.width) {
    state.SkipWithError("no OpenGL window: these cases need a display (run under Xvfb)");
    return nullptr;
  }
  state.SetLabel("gl " + std::to_string(size.width) + "x" + std::to_string(size.height));
  return gl;
}

// The GL work of `frames` frames, per frame, as benchmark counters.
void ReportCounts(benchmark::State& state, const SdlBackend::GlCounts& before,
                  const SdlBackend::GlCounts& after, double frames) {
  auto per = [frames](std::uint64_t a, std::uint64_t b) {
    return static_cast<double>(b - a) / frames;
  };
  state.counters["gl_draws"] = per(before.draws, after.draws);
  state.counters["gl_vertices"] = per(before.vertices, after.vertices);
  state.counters["gl_binds"] = per(before.textureBinds, after.textureBinds);
  state.counters["gl_blends"] = per(before.blendSwitches, after.blendSwitches);
  state.counters["gl_scissors"] = per(before.scissors, after.scissors);
  state.counters["gl_layer_px"] = per(before.layerPixels, after.layerPixels);
}

void BM_EmptyFrameGl(benchmark::State& state) {
  SdlBackend* gl = GlMatch(state, kSizes[state.range(0)]);
  if (gl == nullptr) return;
  const SdlBackend::GlCounts before = gl->Counts();
  Cost total;
  for (auto _ : state) {
    const Stopwatch watch;
    EmptyPass();
    const Cost c = watch.Read();
    total.wall += c.wall, total.cpu += c.cpu;
  }
  const auto frames = static_cast<double>(state.iterations());
  state.counters["ms_per_frame"] = total.wall / frames;
  state.counters["cpu_ms_per_frame"] = total.cpu / frames;
  ReportCounts(state, before, gl->Counts(), frames);
}
BENCHMARK(BM_EmptyFrameGl)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The heaviest frame: both ships at no life points, so both break up in the pass, among
// 1,000 projectiles and 100,000 sparks, at the top detail budget; a 16 ms step.
void SetUpHeaviestFrame(World& w) {
  SeedRandom(99);
  w.match.ammoList.Clear();
  w.match.particleList.Clear();
  for (Ship* s : {&ShipA(), &ShipB()}) {
    s->xValue = s == &ShipA() ? -150.0f : 150.0f, s->yValue = 0;
    s->xSpeed = s->ySpeed = s->angleSpeed = 0;
    s->angleValue = 270;
    s->isAlive = 1;
    s->lifePoints = 0;
    s->lifeAttempts = 9;
  }
  BuildHeaviest(w.match);
  w.match.detailLevel = kDetailMax;
}

void BM_HeaviestFrameGl(benchmark::State& state) {
  SdlBackend* gl = GlMatch(state, kSizes[state.range(0)]);
  if (gl == nullptr) return;
  World& w = world();
  const Cost empty = EmptyFrameCost(200);
  Cost total;
  SdlBackend::GlCounts before;
  SdlBackend::GlCounts drawn;  // the frames' own counts, set-up excluded
  for (auto _ : state) {
    state.PauseTiming();
    SetUpHeaviestFrame(w);
    before = gl->Counts();
    state.ResumeTiming();
    const Stopwatch watch;
    BeginFrame(w.match, 16);
    PlayFrame(w, nullptr);
    const Cost c = watch.Read();
    total.wall += c.wall, total.cpu += c.cpu;
    state.PauseTiming();
    const SdlBackend::GlCounts after = gl->Counts();
    drawn.draws += after.draws - before.draws;
    drawn.vertices += after.vertices - before.vertices;
    drawn.textureBinds += after.textureBinds - before.textureBinds;
    drawn.blendSwitches += after.blendSwitches - before.blendSwitches;
    drawn.scissors += after.scissors - before.scissors;
    drawn.layerPixels += after.layerPixels - before.layerPixels;
    if (ShipA().isAlive || ShipB().isAlive) {
      state.SkipWithError("the frame was not the one set up");
      break;
    }
    state.ResumeTiming();
  }
  const auto frames = static_cast<double>(state.iterations());
  const Cost per{total.wall / frames, total.cpu / frames};
  state.counters["ms_per_frame"] = per.wall;
  state.counters["cpu_ms_per_frame"] = per.cpu;
  state.counters["empty_ms"] = empty.wall;
  state.counters["empty_cpu_ms"] = empty.cpu;
  state.counters["x_empty"] = per.wall / empty.wall;
  state.counters["cpu_x_empty"] = per.cpu / empty.cpu;
  ReportCounts(state, SdlBackend::GlCounts{}, drawn, frames);
}
BENCHMARK(BM_HeaviestFrameGl)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
