// Drawing cost of the two player views; ORVANDEL_BENCH_BACKEND=sdl draws through OpenGL.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/frame_loop.h"
#include "app/match_start.h"
#include "app/panel.h"
#include "app/world.h"
#include "bench_backends.h"
#include "platform/platform.h"

namespace {

World& BuildWorld() {
  UseBenchBackend();
  StartMatch({.seed = 2024, .display = DisplaySize{}});
  return world();
}

// Sparks spread over both views, slow enough to stay in sight and long-lived enough to
// stay in the list for the whole run.
void AddParticles(World& w, int count) {
  for (int i = 0; i < count; ++i) {
    const float x = RandomFloat(-800, 800), y = RandomFloat(-300, 300);
    w.match.particleList.AddLast(
        Particle::Create(x, y, RandomFloat(-1, 1), RandomFloat(-1, 1), 255, 128, 0, 1e9f, 0));
  }
}

void DrawViews(World& w) {
  SetViewport(0, 0, w.scenery.screenWidth, w.scenery.screenHeight);
  Cls();
  Player::drawList(w.match, w.scenery);
}

void BM_UpdateAndDraw100kParticles(benchmark::State& state) {
  World& w = BuildWorld();
  AddParticles(w, 100000);
  for (auto _ : state) {
    Particle::updateList(w.match.particleList, world().match.random, 16);
    DrawViews(w);
    Flip(0);
  }
  state.SetLabel(BenchBackendName());
  state.counters["particles"] = static_cast<double>(w.match.particleList.Count());
}
BENCHMARK(BM_UpdateAndDraw100kParticles)->Unit(benchmark::kMillisecond);

void BM_WholeFrameDrawFullDetail(benchmark::State& state) {
  World& w = BuildWorld();
  w.match.detailLevel = kDetailMax;
  for (auto _ : state) {
    DrawViews(w);
    DrawMinimap(world());
    DrawPanel(world());
    Flip(0);
    SetBlend(3);
  }
  state.SetLabel(BenchBackendName());
}
BENCHMARK(BM_WholeFrameDrawFullDetail)->Unit(benchmark::kMillisecond);

}  // namespace
