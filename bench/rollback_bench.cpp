// The work of a rollback in a network match, without drawing: keeping the match before a
// frame, and undoing a wrong guess (restoring the match saved before the frame and playing
// it and the frames after it again, each one kept anew). On an ordinary frame's state (20 s
// of random play) and on the heaviest (1,000 projectiles, 100,000 sparks).
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <random>

#include "app/match_start.h"
#include "app/network_match.h"
#include "app/world.h"
#include "game/match_step.h"
#include "heaviest_match.h"
#include "platform/headless_backend.h"
#include "platform/platform.h"

namespace {

// Random actions that change every frame, from `inputs` alone.
net::FrameInput RandomInput(std::mt19937& inputs) {
  net::FrameInput input;
  for (PilotActions& a : input.actions) a.bits = static_cast<std::uint8_t>(inputs() & 0x7F);
  return input;
}

void StartBenchMatch(bool heaviest) {
  StartMatch({.backend = std::make_unique<HeadlessBackend>(), .seed = 5, .display = DisplaySize{}});
  World& w = world();
  ShipB().xValue = ShipA().xValue + 300;
  if (heaviest) {
    BuildHeaviest(w.match);
    return;
  }
  std::mt19937 inputs(3);
  for (int frame = 0; frame < 1250; ++frame)
    SimulateNetworkFrame(w.match, w.scenery, RandomInput(inputs));
}

// Arg 0: 0 an ordinary frame's state, 1 the heaviest. Each iteration keeps the match before
// a frame in the ring, as every frame played does.
void BM_RollbackSave(benchmark::State& state) {
  StartBenchMatch(state.range(0) == 1);
  RollbackRing ring;
  std::uint32_t frame = 0;
  for (auto _ : state) {
    ring.Save(frame++, world().match);
    benchmark::ClobberMemory();
  }
  state.SetLabel(state.range(0) == 1 ? "heaviest frame" : "ordinary frame");
}

// Args: the state (0 ordinary, 1 heaviest) and the frames played again. Each iteration
// restores the match saved before the first frame and plays the frames again, keeping each.
void BM_Rollback(benchmark::State& state) {
  StartBenchMatch(state.range(0) == 1);
  World& w = world();
  const auto frames = static_cast<int>(state.range(1));
  std::mt19937 inputs(11);
  std::vector<net::FrameInput> guessed;
  for (int f = 0; f < frames; ++f) guessed.push_back(RandomInput(inputs));
  const Match saved = w.match;
  RollbackRing ring;
  for (auto _ : state) {
    RestoreMatch(w.match, saved);
    for (int f = 0; f < frames; ++f) {
      if (f > 0) ring.Save(static_cast<std::uint32_t>(f), w.match);
      SimulateNetworkFrame(w.match, w.scenery, guessed[static_cast<std::size_t>(f)]);
    }
    benchmark::ClobberMemory();
  }
  state.counters["sparks_after"] = static_cast<double>(w.match.particleList.Count());
  state.SetLabel(state.range(0) == 1 ? "heaviest frame" : "ordinary frame");
}

}  // namespace

BENCHMARK(BM_RollbackSave)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rollback)
    ->ArgsProduct({{0, 1}, {1, 4, 8}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.2);
