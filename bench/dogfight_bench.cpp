// Update cost of the dogfight: projectiles meeting each other (quadratic in their number)
// and the frame in which a ship is destroyed.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/match_start.h"
#include "game/world.h"
#include "platform/headless_backend.h"
#include "platform/platform.h"

namespace {

World& BuildWorld() {
  StartMatch({.backend = std::make_unique<HeadlessBackend>(), .seed = 7, .display = DisplaySize{}});
  return world();
}

// Laser shots in rows 4 units apart, far from the ships: every shot is near its neighbours
// above and below, so their pictures are compared, yet none touch and the count stays.
void BM_AmmoUpdateList(benchmark::State& state) {
  World& w = BuildWorld();
  const int count = static_cast<int>(state.range(0));
  for (int i = 0; i < count; ++i) {
    Ammo a = Ammo::Create(static_cast<float>(i / 32 * 20), static_cast<float>(2000 + i % 32 * 4), 0,
                          0, 0, 0);
    a.lifePoints = 1e9f;
    w.ammoList.AddLast(a);
  }
  for (auto _ : state) Ammo::updateList(w.ammoList, 16);
  if (w.ammoList.Count() != static_cast<size_t>(count)) state.SkipWithError("shots were lost");
  state.SetComplexityN(count);
}
BENCHMARK(BM_AmmoUpdateList)->RangeMultiplier(4)->Range(64, 1024)->Complexity();

void BM_ShipDeathFrame(benchmark::State& state) {
  World& w = BuildWorld();
  Ship& s = *w.shipList.First();
  for (auto _ : state) {
    s.isAlive = 1;
    s.lifePoints = 0;
    s.update(16);
    state.PauseTiming();
    w.particleList.Clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ShipDeathFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
