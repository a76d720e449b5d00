// Whole passes of the frame loop: the empty frame (clear and show only), the heaviest frame
// the game can meet, and a minute of ordinary play, at 1024 x 768 and 1440 x 900, each on one
// drawing thread and on all; and the drawing alone, on the software canvas, of the heaviest
// frame and of ordinary frames.
// ORVANDEL_BENCH_BACKEND=sdl draws through OpenGL (under Xvfb, say).
//
// Every frame figure comes with the empty frame's, measured in the same process on the same
// window just before, and the ratio of the two: on a shared machine only ratios measured
// side by side compare. cpu_ figures are the whole process's CPU time (GL driver threads
// included), the others wall time.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <span>
#include <thread>
#include <utility>

#include "app/frame_loop.h"
#include "app/match_start.h"
#include "app/world.h"
#include "bench_backends.h"
#include "frame_cost.h"
#include "game/match_step.h"
#include "platform/backend.h"
#include "platform/draw_list.h"
#include "platform/platform.h"
#include "platform/software_canvas.h"
#include "platform/worker_pool.h"

namespace {

constexpr double kFrameBudgetMs = 16;

// Passes everything to the chosen backend, and adds key events that the benchmark
// scripts, so both the headless and the SDL backend can be played without a keyboard.
class ScriptedKeys : public Backend {
 public:
  explicit ScriptedKeys(std::unique_ptr<Backend> inner) : inner_(std::move(inner)) {}
  void Press(int code) { events_.push_back({code, true}); }
  void Release(int code) { events_.push_back({code, false}); }
  // From now on the clock reads `ms` until the next call, so a pass's time step and detail
  // budget do not depend on how busy the machine is.
  void PinClock(std::uint32_t ms) { pinned_ = true, clock_ = ms; }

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
  std::uint32_t Ticks() override { return pinned_ ? clock_ : inner_->Ticks(); }
  void Sleep(int ms) override { inner_->Sleep(ms); }
  [[noreturn]] void Exit(int status) override {
    inner_->Exit(status);
    std::abort();  // not reached: the inner backend's Exit does not return
  }
  // From now on every drawing call is also recorded in `list` (none when null).
  void Tap(DrawList* list) { tap_ = list; }

  void Clear(const Rect& viewport, Rgb color) override {
    if (tap_) tap_->Clear(viewport, color);
    inner_->Clear(viewport, color);
  }
  void Point(int x, int y, const DrawState& state) override {
    if (tap_) tap_->Point(x, y, state);
    inner_->Point(x, y, state);
  }
  void PixelRects(const Rect* rects, std::size_t count, const DrawState& state) override {
    if (tap_) tap_->PixelRects(rects, count, state);
    inner_->PixelRects(rects, count, state);
  }
  void Points(const Spark* sparks, std::size_t count, const DrawState& state) override {
    if (tap_) tap_->Points(sparks, count, state);
    inner_->Points(sparks, count, state);
  }
  void SolidRect(double width, double height, const Placement& p, const DrawState& state) override {
    if (tap_) tap_->SolidRect(width, height, p, state);
    inner_->SolidRect(width, height, p, state);
  }
  void Image(const TImage& image, int frame, const Placement& p, const DrawState& state) override {
    if (tap_) tap_->Image(image, frame, p, state);
    inner_->Image(image, frame, p, state);
  }
  TPixmap Grab(int x, int y, int width, int height) override {
    return inner_->Grab(x, y, width, height);
  }

 private:
  std::unique_ptr<Backend> inner_;
  std::deque<std::pair<int, bool>> events_;
  bool pinned_ = false;
  std::uint32_t clock_ = 0;
  DrawList* tap_ = nullptr;
};

struct Size {
  int width, height;
};
constexpr Size kSizes[2] = {{1024, 768}, {1440, 900}};

// Drawing threads: 1, or 0 for the process's pool (one per core, or ORVANDEL_THREADS).
std::string ThreadsLabel(int threads) {
  return threads == 1 ? " 1 thread"
                      : " " + std::to_string(SharedDrawingPool().Threads()) + " threads";
}

// The chosen backend, wrapped, with a window of the given size and the match built in it.
// The software canvas draws on one thread when `threads` is 1.
ScriptedKeys& BuildMatch(std::uint32_t seed, Size size, int threads = 0) {
  static WorkerPool oneThread(1);
  std::unique_ptr<Backend> inner;
  if (std::string_view(BenchBackendName()) == "sdl") {
    inner = std::make_unique<SdlBackend>();
  } else {
    auto headless = std::make_unique<HeadlessBackend>();
    headless->UseWorkerPool(threads == 1 ? &oneThread : nullptr);
    inner = std::move(headless);
  }
  auto owned = std::make_unique<ScriptedKeys>(std::move(inner));
  ScriptedKeys& keys = *owned;
  StartMatch({.backend = std::move(owned),
              .seed = seed,
              .display = DisplaySize{size.width, size.height},
              .lifeAttempts = 9});
  keys.PinClock(1000000);
  world().readouts.lastFrameTime = ClockMs();
  return keys;
}

// A frame whose own work filled the 16 ms period: the pass neither sleeps nor changes the
// detail budget, and its time step is 16 ms, however long the pass really takes.
void StartFrame(ScriptedKeys& keys) {
  keys.PinClock(world().readouts.lastFrameTime + 16);
}

// A frame figure (total over `frames` passes) next to the empty frame's.
void Report(benchmark::State& state, const Cost& total, double frames, const Cost& empty) {
  const Cost per{total.wall / frames, total.cpu / frames};
  state.counters["ms_per_frame"] = per.wall;
  state.counters["cpu_ms_per_frame"] = per.cpu;
  state.counters["budget_pct"] = 100 * per.wall / kFrameBudgetMs;
  state.counters["empty_ms"] = empty.wall;
  state.counters["empty_cpu_ms"] = empty.cpu;
  state.counters["x_empty"] = per.wall / empty.wall;
  state.counters["cpu_x_empty"] = per.cpu / empty.cpu;
}

std::string SizeLabel(Size size) {
  return std::string(BenchBackendName()) + " " + std::to_string(size.width) + "x" +
         std::to_string(size.height);
}

void BM_EmptyFrame(benchmark::State& state) {
  const Size size = kSizes[state.range(0)];
  const int threads = static_cast<int>(state.range(1));
  BuildMatch(3, size, threads);
  Cost total;
  double frames = 0;
  for (auto _ : state) {
    const Stopwatch watch;
    EmptyPass();
    Add(total, watch.Read());
    ++frames;
  }
  state.SetLabel(SizeLabel(size) + ThreadsLabel(threads));
  state.counters["ms_per_frame"] = total.wall / frames;
  state.counters["cpu_ms_per_frame"] = total.cpu / frames;
}
// Arguments: the size, then 1 for one drawing thread or 0 for all.
BENCHMARK(BM_EmptyFrame)
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

// Both ships at no life points, so both die in the pass; 1,000 projectiles flying among
// them and 100,000 sparks over both views; the top detail budget, where bursts double.
void SetUpHeaviestFrame(World& w) {
  SeedRandom(99);
  w.match.ammoList.Clear();
  w.match.particleList.Clear();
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
    Ammo a = Ammo::Create(world().match.random, RandomFloat(-500, 500), RandomFloat(-300, 300),
                          RandomFloat(0, 360), RandomFloat(-300, 300), RandomFloat(-300, 300),
                          static_cast<std::uint8_t>(i % 3));
    if (a.ammoType == 2) a.sourceShip = ships[i % 2]->number;
    w.match.ammoList.AddLast(a);
  }
  for (int i = 0; i < 100000; ++i)
    w.match.particleList.AddLast(Particle::Create(
        RandomFloat(-700, 700), RandomFloat(-400, 400), RandomFloat(-60, 60), RandomFloat(-60, 60),
        255, RandomFloat(0, 255), 0, RandomFloat(2000, 6000), i % 2));
  w.match.detailLevel = kDetailMax;
}

void BM_HeaviestFrame(benchmark::State& state) {
  const Size size = kSizes[state.range(0)];
  ScriptedKeys& keys = BuildMatch(11, size, static_cast<int>(state.range(1)));
  World& w = world();
  const Cost empty = EmptyFrameCost(200);
  Cost total;
  std::size_t particlesAfter = 0, ammoAfter = 0;
  for (auto _ : state) {
    state.PauseTiming();
    SetUpHeaviestFrame(w);
    StartFrame(keys);
    state.ResumeTiming();
    const Stopwatch watch;
    RunFramePass();
    Add(total, watch.Read());
    state.PauseTiming();
    if (ShipA().isAlive || ShipB().isAlive || w.match.detailLevel != kDetailMax) {
      state.SkipWithError("the frame was not the one set up");
      break;
    }
    particlesAfter = w.match.particleList.Count(), ammoAfter = w.match.ammoList.Count();
    state.ResumeTiming();
  }
  state.SetLabel(SizeLabel(size) + ThreadsLabel(static_cast<int>(state.range(1))));
  Report(state, total, static_cast<double>(state.iterations()), empty);
  state.counters["particles_after"] = static_cast<double>(particlesAfter);
  state.counters["projectiles_after"] = static_cast<double>(ammoAfter);
}
// Arguments: the size, then 1 for one drawing thread or 0 for all.
BENCHMARK(BM_HeaviestFrame)
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// The drawing part of the heaviest frame: its list, recorded once, drawn again and again on
// a software canvas of the size, on one thread or on the process's pool.
void BM_HeaviestFrameDrawing(benchmark::State& state) {
  const Size size = kSizes[state.range(0)];
  const int threads = static_cast<int>(state.range(1));
  ScriptedKeys& keys = BuildMatch(11, size);
  DrawList list;
  SetUpHeaviestFrame(world());
  StartFrame(keys);
  keys.Tap(&list);
  RunFramePass();
  keys.Tap(nullptr);
  SoftwareCanvas canvas;
  canvas.Resize(size.width, size.height);
  static WorkerPool oneThread(1);
  WorkerPool& pool = threads == 1 ? oneThread : SharedDrawingPool();
  for (auto _ : state) canvas.Draw(list, pool);
  state.SetLabel(SizeLabel(size) + ThreadsLabel(threads));
  state.counters["commands"] = static_cast<double>(list.Commands().size());
  // 1 when the list is small enough to be drawn on the calling thread alone.
  state.counters["alone"] = SoftwareCanvas::WorkOf(list) < SoftwareCanvas::kWorkAlone;
}
// Arguments: the size, then 1 for one drawing thread or 0 for all.
BENCHMARK(BM_HeaviestFrameDrawing)
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);

// The rules' part of the heaviest frame: the same frame stepped with nothing drawn.
void BM_HeaviestFrameRules(benchmark::State& state) {
  BuildMatch(11, kSizes[0]);
  World& w = world();
  for (auto _ : state) {
    state.PauseTiming();
    SetUpHeaviestFrame(w);
    state.ResumeTiming();
    BeginFrame(w.match, 16);
    StepMatch(w.match, w.scenery, {});
    state.PauseTiming();
    if (ShipA().isAlive || ShipB().isAlive) {
      state.SkipWithError("the frame was not the one set up");
      break;
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_HeaviestFrameRules)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// The same with the CPU time of every thread, as the sparks are settled on the worker pool.
BENCHMARK(BM_HeaviestFrameRules)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// Each player switches every 400 ms of game time between a few ordinary manoeuvres: thrust,
// turns and centering, each with or without firing.
class KeyScript {
 public:
  explicit KeyScript(ScriptedKeys& keys) : keys_(keys) {}
  void At(std::int64_t gameTime) {
    if (gameTime < next_) return;
    next_ = gameTime + 400;
    const Player* players[2] = {&PlayerOf(ShipA()), &PlayerOf(ShipB())};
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

// 3,750 passes of 16 ms, a minute of play, at the given detail budget and size: 16384 is
// where a match starts, 65536 where the loop takes it on a machine with time to spare.
void BM_MinuteOfPlay(benchmark::State& state) {
  constexpr int kFrames = 3750;
  const Size size = kSizes[state.range(1)];
  const int threads = static_cast<int>(state.range(2));
  ScriptedKeys& keys = BuildMatch(5, size, threads);
  World& w = world();
  ShipB().xValue = ShipA().xValue + 250;  // close enough to fight
  ShipB().yValue = ShipA().yValue - 150;
  KeyScript script(keys);
  const Cost empty = EmptyFrameCost(200);
  Cost total;
  double worst = 0;
  int worstFrame = 0;
  for (auto _ : state) {
    for (int i = 0; i < kFrames; ++i) {
      script.At(w.match.gameTime);
      for (Ship* s : {&ShipA(), &ShipB()})
        if (s->lifeAttempts < 3) s->lifeAttempts = 9;
      w.match.detailLevel = static_cast<int>(state.range(0));
      StartFrame(keys);
      const Stopwatch watch;
      RunFramePass();
      const Cost c = watch.Read();
      Add(total, c);
      if (c.wall > worst) worst = c.wall, worstFrame = i;
    }
  }
  state.SetLabel(SizeLabel(size) + ThreadsLabel(threads));
  Report(state, total, static_cast<double>(state.iterations()) * kFrames, empty);
  state.counters["worst_ms"] = worst;
  state.counters["worst_frame"] = worstFrame;
  state.counters["game_s"] = static_cast<double>(w.match.gameTime) / 1000;
}
// Arguments: the detail budget, the size, and 1 for one drawing thread or 0 for all.
BENCHMARK(BM_MinuteOfPlay)
    ->Args({16384, 0, 0})
    ->Args({kDetailMax, 0, 1})
    ->Args({kDetailMax, 0, 0})
    ->Args({kDetailMax, 1, 1})
    ->Args({kDetailMax, 1, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The X server's part in showing a frame: another thread reads every pixel of the picture,
// and the drawing thread waits until it has.
class PictureReader {
 public:
  PictureReader() : thread_([this] { Run(); }) {}
  ~PictureReader() {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  void Read(std::span<const Argb> pixels) {
    std::unique_lock lock(mutex_);
    pixels_ = pixels;
    ++asked_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return done_ == asked_; });
  }

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return stop_ || done_ != asked_; });
      if (stop_) return;
      Argb sum = 0;
      for (const Argb pixel : pixels_) sum += pixel;
      benchmark::DoNotOptimize(sum);
      done_ = asked_;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::span<const Argb> pixels_;
  std::uint64_t asked_ = 0, done_ = 0;
  bool stop_ = false;
  std::thread thread_;  // last: it starts once the rest is made
};

// Records the commands of `from` into `to`, as the calls that made them would.
void Replay(const DrawList& from, DrawList& to) {
  for (const DrawCommand& c : from.Commands()) {
    switch (c.kind) {
      case DrawCommand::Kind::kClear:
        to.Clear(c.state.viewport, c.state.color);
        break;
      case DrawCommand::Kind::kPixelRects:
        to.PixelRects(from.RectsOf(c), c.count, c.state);
        break;
      case DrawCommand::Kind::kPoints:
        to.Points(from.SparksOf(c), c.count, c.state);
        break;
      case DrawCommand::Kind::kSolidRect: {
        const PlacedArea& a = from.PlacedOf(c);
        to.SolidRect(a.width, a.height, a.placement, c.state);
        break;
      }
      case DrawCommand::Kind::kImage: {
        const PlacedArea& a = from.PlacedOf(c);
        to.Image(*a.image, a.frame, a.placement, c.state);
        break;
      }
    }
  }
}

// The drawing alone of ordinary play: 400 frames of a match from its tenth second, at the top
// detail budget, recorded once, then recorded again and drawn one after the other on one
// thread, as the program records and draws them (the recording is timed too). Paced, the
// frames come 14 ms apart and the picture is read by another thread in between, as the X
// server reads it: each frame then finds the canvas's memory, its page tables and its own
// records far from the core, as in the real program, where a frame costs about twice what it
// costs back to back.
void BM_OrdinaryFramesDrawing(benchmark::State& state) {
  constexpr int kSkipped = 600, kRecorded = 400;
  const Size size = kSizes[state.range(0)];
  const bool paced = state.range(1) != 0, circling = state.range(2) != 0;
  ScriptedKeys& keys = BuildMatch(5, size, 1);
  World& w = world();
  KeyScript script(keys);
  if (circling) {
    // Player 1 turns clockwise and thrusts, player 2 anticlockwise: both fly circles.
    const Player &one = PlayerOf(ShipA()), &two = PlayerOf(ShipB());
    for (int code : {one.keyAccel, one.keyRotateCCW, two.keyAccel, two.keyRotateACW})
      keys.Press(code);
  } else {
    ShipB().xValue = ShipA().xValue + 250;  // close enough to fight
    ShipB().yValue = ShipA().yValue - 150;
  }
  std::deque<DrawList> lists;
  for (int i = 0; i < kSkipped + kRecorded; ++i) {
    if (!circling) script.At(w.match.gameTime);
    for (Ship* s : {&ShipA(), &ShipB()})
      if (s->lifeAttempts < 3) s->lifeAttempts = 9;
    w.match.detailLevel = kDetailMax;
    StartFrame(keys);
    keys.Tap(i >= kSkipped ? &lists.emplace_back() : nullptr);
    RunFramePass();
  }
  keys.Tap(nullptr);
  SoftwareCanvas canvas;
  canvas.Resize(size.width, size.height);
  static WorkerPool oneThread(1);
  PictureReader reader;
  // One list recorded again and again, as the program's: its copies of the pictures, and so
  // the canvas's preparations of them, last from frame to frame.
  DrawList live;
  Cost total;
  double frames = 0;
  for (auto _ : state) {
    for (const DrawList& list : lists) {
      if (paced) {
        reader.Read(canvas.Pixels());
        std::this_thread::sleep_for(std::chrono::milliseconds(14));
      }
      const Stopwatch watch;
      Replay(list, live);
      canvas.Draw(live, oneThread);
      live.Reset();
      Add(total, watch.Read());
      ++frames;
    }
  }
  state.SetLabel(SizeLabel(size) + (paced ? " paced" : "") + (circling ? " circling" : ""));
  state.counters["ms_per_frame"] = total.wall / frames;
  state.counters["cpu_ms_per_frame"] = total.cpu / frames;
}
// Arguments: the size, 1 for frames paced as the program paces them, and 1 for both ships
// flying circles under thrust (as scripts/frame_cpu.sh plays) rather than BM_MinuteOfPlay's
// manoeuvres.
BENCHMARK(BM_OrdinaryFramesDrawing)
    ->Args({0, 0, 0})
    ->Args({1, 0, 0})
    ->Args({0, 0, 1})
    ->Args({1, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK(BM_OrdinaryFramesDrawing)
    ->Args({0, 1, 1})
    ->Args({1, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
