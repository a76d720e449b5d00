// Update cost of the dogfight: projectiles meeting each other and the frame in which a ship
// is destroyed.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "app/match_start.h"
#include "app/world.h"
#include "game/projectile_grid.h"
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
    Ammo a = Ammo::Create(world().match.random, static_cast<float>(i / 32 * 20),
                          static_cast<float>(2000 + i % 32 * 4), 0, 0, 0, 0);
    a.lifePoints = 1e9f;
    w.match.ammoList.AddLast(a);
  }
  for (auto _ : state) {
    Ammo::updateList(world().match, world().scenery.ammoImage, 16);
    w.match.events.clear();
  }
  if (w.match.ammoList.Count() != static_cast<size_t>(count))
    state.SkipWithError("shots were lost");
  state.SetComplexityN(count);
}
BENCHMARK(BM_AmmoUpdateList)->RangeMultiplier(4)->Range(64, 1024)->Complexity();

// The projectiles of the heaviest frame: 1,000 of the three kinds, flying every way over
// 1,000 x 600 units, far from the ships. One pass of meetings and flight.
void BM_ThousandProjectilesMeet(benchmark::State& state) {
  World& w = BuildWorld();
  ShipA().xValue = ShipB().xValue = 3000;
  std::size_t left = 0;
  for (auto _ : state) {
    state.PauseTiming();
    SeedRandom(99);
    w.match.ammoList.Clear();
    w.match.particleList.Clear();
    w.match.events.clear();
    for (int i = 0; i < 1000; ++i) {
      Ammo a = Ammo::Create(world().match.random, RandomFloat(-500, 500), RandomFloat(-300, 300),
                            RandomFloat(0, 360), RandomFloat(-300, 300), RandomFloat(-300, 300),
                            static_cast<std::uint8_t>(i % 3));
      w.match.ammoList.AddLast(a);
    }
    state.ResumeTiming();
    Ammo::updateList(world().match, world().scenery.ammoImage, 16);
    left = w.match.ammoList.Count();
  }
  state.counters["projectiles_left"] = static_cast<double>(left);
}
BENCHMARK(BM_ThousandProjectilesMeet)->Unit(benchmark::kMicrosecond);

// The meeting test alone for the heaviest frame's 1,000 projectiles: through the grid, and
// the plain walk over every pair (arg 1) for comparison. Meetings only settle lives, so
// every pass meets the same pairs.
void BM_MeetingTest(benchmark::State& state) {
  World& w = BuildWorld();
  SeedRandom(99);
  for (int i = 0; i < 1000; ++i) {
    w.match.ammoList.AddLast(Ammo::Create(world().match.random, RandomFloat(-500, 500),
                                          RandomFloat(-300, 300), RandomFloat(0, 360), 0, 0,
                                          static_cast<std::uint8_t>(i % 3)));
  }
  const bool plain = state.range(0) == 1;
  ProjectileGrid grid;
  for (auto _ : state) {
    if (plain) {
      w.match.ammoList.ForEach([&](Ammo& a) {
        w.match.ammoList.ForEach([&](Ammo& b) {
          if (&a != &b && std::fabs(static_cast<double>(a.xValue) - b.xValue) < 8 &&
              std::fabs(static_cast<double>(a.yValue) - b.yValue) < 8)
            Ammo::meet(w.scenery.ammoImage, a, b);
        });
      });
    } else {
      grid.Build(w.match.ammoList, 8);
      for (std::size_t i = 0; i < grid.Size(); ++i)
        grid.ForEachNear(i, [&](Ammo& b) { Ammo::meet(w.scenery.ammoImage, grid.At(i), b); });
    }
  }
  state.SetLabel(plain ? "plain walk over every pair" : "grid");
}
BENCHMARK(BM_MeetingTest)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ShipDeathFrame(benchmark::State& state) {
  World& w = BuildWorld();
  Ship& s = *w.match.shipList.First();
  for (auto _ : state) {
    s.isAlive = 1;
    s.lifePoints = 0;
    s.update(w.match, 16);
    state.PauseTiming();
    w.match.particleList.Clear();
    w.match.events.clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ShipDeathFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
