// The computer pilots' cost per frame in a crowded sky: both players flown by the computer,
// with 1,000 projectiles of every kind in flight around the ships. The frame lasts 16 ms;
// the pilots should take well under 2 % of it (0.32 ms).
#include <benchmark/benchmark.h>

#include <memory>

#include "app/match_start.h"
#include "app/world.h"
#include "game/computer_pilot.h"
#include "platform/headless_backend.h"
#include "platform/platform.h"

namespace {

void BM_ComputerPilotsFrame(benchmark::State& state) {
  StartMatch({.backend = std::make_unique<HeadlessBackend>(), .seed = 7, .display = DisplaySize{}});
  World& w = world();
  SeatComputerPilot(w.match, 1);
  SeatComputerPilot(w.match, 2);
  Ship* ships[2] = {w.match.shipList.First(), w.match.shipList.Last()};
  const int count = static_cast<int>(state.range(0));
  // Every third projectile a bomb, alternating sources, so both pilots weigh many threats.
  for (int i = 0; i < count; ++i) {
    const float x = static_cast<float>(-1500 + (i * 37) % 3000);
    const float y = static_cast<float>(-1500 + (i * 91) % 3000);
    Ammo a = Ammo::Create(world().match.random, x, y, static_cast<float>(i % 360),
                          static_cast<float>(i % 300 - 150), static_cast<float>(i % 200 - 100),
                          static_cast<std::uint8_t>(i % 3));
    if (a.ammoType == kBombs) a.sourceShip = ships[i % 2]->number;
    w.match.ammoList.AddLast(a);
  }
  w.match.frameTime = 16;
  for (auto _ : state) {
    w.match.gameTime += 16;
    FlyComputerPilots(w.match);
    benchmark::DoNotOptimize(PlayerOf(*ships[0]).actions);
    benchmark::DoNotOptimize(PlayerOf(*ships[1]).actions);
  }
  state.counters["pilots"] = 2;
}
BENCHMARK(BM_ComputerPilotsFrame)->Arg(0)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
