// Whole passes of the frame loop: the heaviest frame the game can meet, and a minute of
// ordinary play. ORVANDEL_BENCH_BACKEND=sdl draws through OpenGL (under Xvfb, say).
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <memory>
#include <random>
#include <utility>

#include "app/frame_loop.h"
#include "app/match_start.h"
#include "bench_backends.h"
#include "game/world.h"
#include "platform/backend.h"
#include "platform/platform.h"

namespace {

constexpr double kFrameBudgetMs = 16;

// Passes everything to the chosen backend, and adds key events that the benchmark
// scripts, so both the headless and the SDL backend can be played without a keyboard.
class ScriptedKeys : public Backend {
 public:
  explicit ScriptedKeys(std::unique_ptr<Backend> inner) : inner_(std::move(inner)) {}
  void Press(int code) { events_.push_back({code, true}); }
  void Release(int code) { events_.push_back({code, false}); }

  void SetTitle(const std::string& title) override { inner_->SetTitle(title); }
  bool Open(const DisplayMode& mode, std::string& error) override {
    return inner_->Open(mode, error);
  }
  int Width() const override { return inner_->Width(); }
  int Height() const override { return inner_->Height(); }
  int DesktopWidth() const override { return inner_->DesktopWidth(); }
  int DesktopHeight() const override { return inner_->DesktopHeight(); }
  void Present() override { inner_->Present(); }
  void ShowPointer() override { inner_->ShowPointer(); }
  void PumpEvents(InputSink& sink) override {
    inner_->PumpEvents(sink);
    for (const auto& [code, down] : events_) {
      if (down)
        sink.KeyDown(code, false);
      else
        sink.KeyUp(code);
    }
    events_.clear();
  }
  void WaitEvents(InputSink& sink, int timeoutMs) override { inner_->WaitEvents(sink, timeoutMs); }
  std::uint32_t Ticks() override { return inner_->Ticks(); }
  void Sleep(int ms) override { inner_->Sleep(ms); }
  [[noreturn]] void Exit(int status) override {
    inner_->Exit(status);
    std::abort();  // not reached: the inner backend's Exit does not return
  }
  void Clear(const Rect& viewport, Rgb color) override { inner_->Clear(viewport, color); }
  void Point(int x, int y, const DrawState& state) override { inner_->Point(x, y, state); }
  void SolidRect(double width, double height, const Placement& p, const DrawState& state) override {
    inner_->SolidRect(width, height, p, state);
  }
  void Image(const TImage& image, int frame, const Placement& p, const DrawState& state) override {
    inner_->Image(image, frame, p, state);
  }
  TPixmap Grab(int x, int y, int width, int height) override {
    return inner_->Grab(x, y, width, height);
  }

 private:
  std::unique_ptr<Backend> inner_;
  std::deque<std::pair<int, bool>> events_;
};

// The chosen backend, wrapped, with a 1024 x 768 window and the match built in it.
ScriptedKeys& BuildMatch(std::uint32_t seed) {
  std::unique_ptr<Backend> inner;
  if (std::string_view(BenchBackendName()) == "sdl")
    inner = std::make_unique<SdlBackend>();
  else
    inner = std::make_unique<HeadlessBackend>();
  auto owned = std::make_unique<ScriptedKeys>(std::move(inner));
  ScriptedKeys& keys = *owned;
  StartMatch(
      {.backend = std::move(owned), .seed = seed, .display = DisplaySize{}, .lifeAttempts = 9});
  return keys;
}

// A frame whose own work filled the 16 ms period: the pass neither sleeps nor changes the
// detail budget, and its time step is 16 ms.
void StartFrame() {
  world().lastFrameTime = ClockMs() - 16;
}

double Ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Both ships at no life points, so both die in the pass; 1,000 projectiles flying among
// them and 100,000 sparks over both views; the top detail budget, where bursts double.
void SetUpHeaviestFrame(World& w) {
  SeedRandom(99);
  w.ammoList.Clear();
  w.particleList.Clear();
  Ship* ships[2] = {&ShipA(), &ShipB()};
  for (int i = 0; i < 2; ++i) {
    Ship& s = *ships[i];
    s.xValue = i == 0 ? -150.0f : 150.0f, s.yValue = 0;
    s.xSpeed = s.ySpeed = s.angleSpeed = 0;
    s.angleValue = 270;
    s.isAlive = 1;
    s.lifePoints = 0;
    s.lifeAttempts = 9;
  }
  for (int i = 0; i < 1000; ++i) {
    Ammo a = Ammo::Create(RandomFloat(-500, 500), RandomFloat(-300, 300), RandomFloat(0, 360),
                          RandomFloat(-300, 300), RandomFloat(-300, 300),
                          static_cast<std::uint8_t>(i % 3));
    if (a.ammoType == 2) a.sourceShip = ships[i % 2];
    w.ammoList.AddLast(a);
  }
  for (int i = 0; i < 100000; ++i)
    w.particleList.AddLast(Particle::Create(
        RandomFloat(-700, 700), RandomFloat(-400, 400), RandomFloat(-60, 60), RandomFloat(-60, 60),
        255, RandomFloat(0, 255), 0, RandomFloat(2000, 6000), i % 2));
  w.detailLevel = kDetailMax;
}

void BM_HeaviestFrame(benchmark::State& state) {
  BuildMatch(11);
  World& w = world();
  double total = 0;
  std::size_t particlesAfter = 0, ammoAfter = 0;
  for (auto _ : state) {
    state.PauseTiming();
    SetUpHeaviestFrame(w);
    StartFrame();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    RunFramePass();
    total += Ms(std::chrono::steady_clock::now() - start);
    state.PauseTiming();
    if (ShipA().isAlive || ShipB().isAlive || w.detailLevel != kDetailMax) {
      state.SkipWithError("the frame was not the one set up");
      break;
    }
    particlesAfter = w.particleList.Count(), ammoAfter = w.ammoList.Count();
    state.ResumeTiming();
  }
  const double perFrame = total / static_cast<double>(state.iterations());
  state.SetLabel(BenchBackendName());
  state.counters["ms_per_frame"] = perFrame;
  state.counters["budget_pct"] = 100 * perFrame / kFrameBudgetMs;
  state.counters["particles_after"] = static_cast<double>(particlesAfter);
  state.counters["projectiles_after"] = static_cast<double>(ammoAfter);
}
BENCHMARK(BM_HeaviestFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Each player switches every 400 ms of game time between a few ordinary manoeuvres: thrust,
// turns and centering, each with or without firing.
class KeyScript {
 public:
  explicit KeyScript(ScriptedKeys& keys) : keys_(keys) {}
  void At(std::int64_t gameTime) {
    if (gameTime < next_) return;
    next_ = gameTime + 400;
    const Player* players[2] = {ShipA().player, ShipB().player};
    for (int p = 0; p < 2; ++p) {
      const Player& pl = *players[p];
      const std::array<int, 7> codes = {pl.keyAccel,     pl.keyDecel, pl.keyRotateACW,
                                        pl.keyRotateCCW, pl.keyLazer, pl.keyRockets,
                                        pl.keyBombs};
      // Bits: thrust, centering, anticlockwise, clockwise, laser, rocket, bomb.
      static constexpr unsigned kManoeuvres[] = {0b0010001, 0b0010100, 0b0001000, 0b0100010,
                                                 0b0010011, 0b1000001, 0b0000101, 0b0010000,
                                                 0b0000000, 0b0011001};
      const unsigned next = kManoeuvres[rng_() % std::size(kManoeuvres)];
      for (int k = 0; k < 7; ++k) {
        const bool want = (next >> k) & 1u, had = (held_[p] >> k) & 1u;
        if (want && !had) keys_.Press(codes[k]);
        if (!want && had) keys_.Release(codes[k]);
      }
      held_[p] = next;
    }
  }

 private:
  ScriptedKeys& keys_;
  std::mt19937 rng_{2718};
  std::int64_t next_ = 0;
  unsigned held_[2] = {0, 0};
};

// 3,750 passes of 16 ms, a minute of play, at the given detail budget: 16384 is where a
// match starts, 65536 where the loop takes it on a machine with time to spare.
void BM_MinuteOfPlay(benchmark::State& state) {
  constexpr int kFrames = 3750;
  ScriptedKeys& keys = BuildMatch(5);
  World& w = world();
  ShipB().xValue = ShipA().xValue + 250;  // close enough to fight
  ShipB().yValue = ShipA().yValue - 150;
  KeyScript script(keys);
  double total = 0, worst = 0;
  for (auto _ : state) {
    for (int i = 0; i < kFrames; ++i) {
      script.At(w.gameTime);
      for (Ship* s : {&ShipA(), &ShipB()})
        if (s->lifeAttempts < 3) s->lifeAttempts = 9;
      w.detailLevel = static_cast<int>(state.range(0));
      StartFrame();
      const auto start = std::chrono::steady_clock::now();
      RunFramePass();
      const double ms = Ms(std::chrono::steady_clock::now() - start);
      total += ms;
      if (ms > worst) worst = ms;
    }
  }
  const double frames = static_cast<double>(state.iterations()) * kFrames;
  state.SetLabel(BenchBackendName());
  state.counters["ms_per_frame"] = total / frames;
  state.counters["budget_pct"] = 100 * total / frames / kFrameBudgetMs;
  state.counters["worst_ms"] = worst;
  state.counters["game_s"] = static_cast<double>(w.gameTime) / 1000;
}
BENCHMARK(BM_MinuteOfPlay)
    ->Arg(16384)
    ->Arg(kDetailMax)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
