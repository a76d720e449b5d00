// Saving and restoring the whole match, as rolling back a network match does every frame:
// the heaviest frame's state (1,000 projectiles, 100,000 sparks) and an ordinary one (the
// state after 20 s of random play).
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <random>

#include "app/match_start.h"
#include "app/world.h"
#include "game/match_step.h"
#include "heaviest_match.h"
#include "platform/headless_backend.h"
#include "platform/platform.h"

namespace {

void BuildOrdinary(World& w) {
  ShipB().xValue = ShipA().xValue + 300;
  std::mt19937 inputs(3);
  for (int frame = 0; frame < 1250; ++frame) {
    std::array<PilotActions, 2> actions;
    for (PilotActions& a : actions) a.bits = static_cast<std::uint8_t>(inputs() & 0x7F);
    BeginFrame(w.match, 16);
    StepMatch(w.match, w.scenery, actions);
  }
}

// Arg 0: an ordinary frame's state; 1: the heaviest frame's. Each iteration saves the match
// into a state kept from the last iteration (as a ring of saved frames reuses its slots),
// or restores it from there.
void BM_MatchSnapshot(benchmark::State& state, bool restore) {
  StartMatch({.backend = std::make_unique<HeadlessBackend>(), .seed = 5, .display = DisplaySize{}});
  World& w = world();
  if (state.range(0) == 1)
    BuildHeaviest(w.match);
  else
    BuildOrdinary(w);
  Match saved = w.match;
  for (auto _ : state) {
    if (restore)
      w.match = saved;
    else
      saved = w.match;
    benchmark::ClobberMemory();
  }
  state.counters["bytes_per_state"] = static_cast<double>(saved.Bytes());
  state.counters["projectiles"] = static_cast<double>(saved.ammoList.Count());
  state.counters["sparks"] = static_cast<double>(saved.particleList.Count());
  state.SetLabel(state.range(0) == 1 ? "heaviest frame" : "ordinary frame");
}

}  // namespace

BENCHMARK_CAPTURE(BM_MatchSnapshot, save, false)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_MatchSnapshot, restore, true)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
