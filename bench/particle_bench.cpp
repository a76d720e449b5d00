// 100,000 sparks updated and drawn in both views: the game's particle store against the
// straightforward design it replaced, one heap object per particle in a linked list,
// updated and plotted one by one by the same rules with the same random draws.
// ORVANDEL_BENCH_BACKEND=sdl draws through OpenGL (under Xvfb, say).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <list>
#include <span>
#include <string>

#include "app/match_start.h"
#include "app/world.h"
#include "bench_backends.h"
#include "platform/numeric.h"
#include "platform/platform.h"
#include "platform/worker_pool.h"

namespace {

constexpr int kSparks = 100000;

// The same sparks for both: spread over both views, a tenth of them shedding trails, lives
// long enough to stay for the whole run.
std::vector<Particle> Scene() {
  UseBenchBackend();
  StartMatch({.seed = 2024, .display = DisplaySize{}});
  std::vector<Particle> scene;
  for (int i = 0; i < kSparks; ++i) {
    const float x = RandomFloat(-800, 800), y = RandomFloat(-300, 300);
    const float life = static_cast<float>(RandomInt(100000, 200000));
    scene.push_back(Particle::Create(x, y, RandomFloat(-20, 20), RandomFloat(-20, 20), 255,
                                     RandomFloat(0, 256), 0, life, i % 10 == 0 ? 1 : 0));
  }
  SeedRandom(7);
  return scene;
}

void StartViews() {
  World& w = world();
  SetViewport(0, 0, w.scenery.screenWidth, w.scenery.screenHeight);
  Cls();
  SetBlend(3);
}

void ShowView(const Player& p) {
  SetViewport(SaturateToInt(p.viewportX1), SaturateToInt(p.viewportY1), SaturateToInt(p.viewportXD),
              SaturateToInt(p.viewportYD));
}

void BM_Particles100kStore(benchmark::State& state) {
  const std::vector<Particle> scene = Scene();
  World& w = world();
  for (const Particle& p : scene) w.match.particleList.AddLast(p);
  for (auto _ : state) {
    Particle::updateList(w.match.particleList, world().match.random, 16);
    StartViews();
    w.match.playerList.ForEach([&](Player& p) {
      ShowView(p);
      Particle::drawList(w.match.particleList, p.camera(*w.match.FindShip(p.shipNumber)));
    });
    Flip(0);
  }
  state.SetLabel(BenchBackendName());
  state.counters["particles"] = static_cast<double>(w.match.particleList.Count());
}
// A fixed number of passes, so both lists grow by the same trails.
BENCHMARK(BM_Particles100kStore)->Unit(benchmark::kMillisecond)->Iterations(60);

// --- The straightforward design -----------------------------------------------------------

void LinkedListUpdate(std::list<Particle>& list, float dt) {
  for (auto it = list.begin(); it != list.end();) {
    const auto next = std::next(it);
    const bool last = next == list.end();
    Particle& p = *it;
    if (p.life < 0) {
      list.erase(it);
    } else {
      p.xValue = static_cast<float>(p.xValue + static_cast<double>(p.xSpeed) * dt / 1000);
      p.yValue = static_cast<float>(p.yValue + static_cast<double>(p.ySpeed) * dt / 1000);
      p.life -= dt;
      if (p.shedsTrail != 0 && RandomInt(0, 127) == 0 && p.xSpeed != 0 && p.ySpeed != 0) {
        list.push_back(Particle::Create(p.xValue, p.yValue, 0, 0, p.colorR, p.colorG, p.colorB,
                                        p.life / 2, 0));
      }
    }
    if (last) break;
    it = next;
  }
}

void LinkedListDraw(const std::list<Particle>& list, const Camera& player) {
  for (const Particle& p : list) {
    const int sx = SaturateToInt(player.convertX(p.xValue));
    const int sy = SaturateToInt(player.convertY(p.yValue));
    if (!player.insideView(sx, sy)) continue;
    SetAlpha(p.life / p.fullLife);
    SetColor(p.colorR, p.colorG, p.colorB);
    Plot(static_cast<float>(sx), static_cast<float>(sy));
  }
}

void BM_Particles100kLinkedListBaseline(benchmark::State& state) {
  const std::vector<Particle> scene = Scene();
  World& w = world();
  std::list<Particle> list(scene.begin(), scene.end());  // one heap node per particle
  for (auto _ : state) {
    LinkedListUpdate(list, 16);
    StartViews();
    w.match.playerList.ForEach([&](Player& p) {
      ShowView(p);
      LinkedListDraw(list, p.camera(*w.match.FindShip(p.shipNumber)));
    });
    Flip(0);
  }
  state.SetLabel(BenchBackendName());
  state.counters["particles"] = static_cast<double>(list.size());
}
BENCHMARK(BM_Particles100kLinkedListBaseline)->Unit(benchmark::kMillisecond)->Iterations(60);

}  // namespace

// --- The cull alone -------------------------------------------------------------------------

// Sparks spread as the heaviest frame spreads them, culled for player 1's view with its ship
// where that frame puts it: about a quarter land inside. Arguments: the number of sparks (that
// frame draws 144,000), then 1 for one thread or 0 for the process's drawing pool.
void BM_CullSparksOneView(benchmark::State& state) {
  UseBenchBackend();
  StartMatch({.seed = 2024, .display = DisplaySize{}});
  ParticleList list;
  for (int i = 0; i < state.range(0); ++i) {
    list.AddLast(Particle::Create(RandomFloat(-700, 700), RandomFloat(-400, 400), 0, 0, 255,
                                  RandomFloat(0, 256), 0, RandomFloat(0, 6000), 0));
  }
  ShipA().xValue = -150, ShipA().yValue = 0;
  const Camera view = PlayerOf(ShipA()).camera(ShipA());
  const ParticleList::View cull{view.followX,    view.followY,    view.viewportX0, view.viewportY0,
                                view.viewportX1, view.viewportY1, view.viewportX2, view.viewportY2};
  static WorkerPool oneThread(1);
  WorkerPool& pool = state.range(1) == 1 ? oneThread : SharedDrawingPool();
  std::size_t shown = 0;
  for (auto _ : state) {
    const std::span<const Spark> sparks = list.Cull(cull, pool);
    benchmark::DoNotOptimize(sparks.data());
    shown = sparks.size();
  }
  state.SetLabel(std::to_string(pool.Threads()) + (pool.Threads() == 1 ? " thread" : " threads"));
  state.counters["shown"] = static_cast<double>(shown);
}
BENCHMARK(BM_CullSparksOneView)
    ->ArgsProduct({{4096, 8192, 16384, 32768, 144000}, {1, 0}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// --- Bursts settled -------------------------------------------------------------------------

// An explosion of 44,000 sparks (about what a ship's break-up and the projectiles' ends make
// in the heaviest frame) settled on the calling thread alone: the angles, radii, speeds,
// lives and colours from the parked draws, and the places and speeds from them.
void BM_SettleExplosionOneThread(benchmark::State& state) {
  UseBenchBackend();
  StartMatch({.seed = 2024, .display = DisplaySize{}});
  constexpr std::size_t kBurst = 44000;
  static WorkerPool oneThread(1);
  ParticleList::UseWorkerPool(&oneThread);
  ParticleList list;
  ParticleList::Fields f = list.Extend(kBurst);
  const std::span<float> fields[6] = {f.x, f.y, f.xSpeed, f.ySpeed, f.life, f.fullLife};
  for (std::size_t i = 0; i < kBurst; ++i)
    for (const std::span<float> field : fields) {
      const std::uint32_t draw = world().match.random.Next();
      std::memcpy(&field[i], &draw, sizeof draw);
    }
  const ParticleList drawn = list;
  for (auto _ : state) {
    state.PauseTiming();
    list = drawn;
    state.ResumeTiming();
    list.AddBurst(
        {SparkBurst::Kind::kExplosion, 0, kBurst, 300.5f, -120.25f, 3.5f, -2, 0, 1000, 2000, 1});
    benchmark::DoNotOptimize(list.At(kBurst - 1).xValue);
  }
  ParticleList::UseWorkerPool(nullptr);
}
BENCHMARK(BM_SettleExplosionOneThread)->Unit(benchmark::kMicrosecond);
