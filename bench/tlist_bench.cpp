// A particle-like walk over 100,000 elements that removes about 2 % and appends about 1 %
// of them per walk.
#include <benchmark/benchmark.h>

#include "game/tlist.h"

namespace {
struct Spark {
  float x = 0, y = 0, vx = 1, vy = 1;
  std::uint32_t seed = 0;
};
}  // namespace

static void BM_ParticleLikeWalk(benchmark::State& state) {
  TList<Spark> list;
  std::uint32_t rng = 12345;
  auto next = [&] { return rng = rng * 1664525u + 1013904223u; };
  for (int i = 0; i < 100000; ++i) list.AddLast({0, 0, 1, 1, next()});
  for (auto _ : state) {
    list.ForEach([&](Spark& s) {
      std::uint32_t r = next() % 100;
      if (r < 2) {
        list.Remove(s);
        return;
      }
      s.x += s.vx, s.y += s.vy;
      if (r == 2) list.AddLast({s.x, s.y, 0, 0, next()});
    });
    // Keep the population near 100,000 so every walk does the same work.
    while (list.Count() < 100000) list.AddLast({0, 0, 1, 1, next()});
  }
  state.counters["elements"] = static_cast<double>(list.Count());
}
BENCHMARK(BM_ParticleLikeWalk)->Unit(benchmark::kMicrosecond);
