// Frames through the real loop with absurd values: positions of +-1e30, infinite and NaN
// speeds, work times of 0 and stalls of hours, a clock that wraps or runs backwards, and
// life attempts at the ends of their range. Each run must finish, in bounded time, with
// bounded object counts; the sanitizer build turns any undefined behaviour into a failure.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <thread>

#include "match_driver.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr int kBudgetSeconds = 120;  // each run takes seconds, even under the sanitizers

// Ends the process if a run outlives its budget, so a stall fails instead of hanging.
class Watchdog {
 public:
  explicit Watchdog(int seconds) : started_(std::chrono::steady_clock::now()) {
    thread_ = std::thread([this, seconds] {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!done_.wait_for(lock, std::chrono::seconds(seconds), [this] { return finished_; })) {
        std::fprintf(stderr, "stalled: the run took more than %d s\n", seconds);
        std::abort();
      }
    });
  }
  ~Watchdog() { Stop(); }
  double Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      finished_ = true;
    }
    done_.notify_all();
    if (thread_.joinable()) thread_.join();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  }

 private:
  std::chrono::steady_clock::time_point started_;
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  std::thread thread_;
};

class ExtremeTest : public ::testing::Test {
 protected:
  void Start(float lifeAttempts = 4, std::uint32_t clock = 100000) {
    backend_ = &soak::StartMatch(9001, 640, 480, lifeAttempts, clock);
    keyboard_ = std::make_unique<soak::Keyboard>(*backend_);
  }
  // One pass after `workMs` of the frame's own work.
  void Pass(std::uint32_t workMs, soak::KeyMask keys = 0x3FFF) {
    keyboard_->Hold(keys);
    backend_->AdvanceClock(workMs);
    ASSERT_TRUE(RunFramePass());
    maxParticles_ = std::max(maxParticles_, world().match.particleList.Count());
    maxAmmo_ = std::max(maxAmmo_, world().match.ammoList.Count());
  }
  // Every field that a position or velocity can hold, absurd: projectiles of all kinds
  // and particles, some far away and some on top of the ships.
  void FillWithAbsurdObjects() {
    World& w = world();
    const float places[][2] = {{1e30f, 1e30f}, {-1e30f, 1e30f}, {kInf, -kInf}, {kNaN, 0},
                               {0, kNaN},      {-500, 0},       {500, 0},      {0, 0}};
    const float speeds[][2] = {{kInf, 0}, {-kInf, kInf}, {kNaN, kNaN}, {1e30f, -1e30f}, {0, 0}};
    const float angles[] = {0, kNaN, kInf, 1e30f};
    int n = 0;
    for (const auto& p : places) {
      for (const auto& v : speeds) {
        for (std::uint8_t kind = 0; kind < 4; ++kind) {
          Ammo a = Ammo::Create(world().match.random, p[0], p[1], angles[n % 4], v[0], v[1], kind);
          if (kind == 2 && n % 2) a.sourceShip = ShipA().number;
          if (n % 5 == 0) a.lifePoints = 1e30f;
          w.match.ammoList.AddLast(a);
          ++n;
        }
        const float lives[] = {1000, 1e30f, 0, -1};
        for (float life : lives)
          w.match.particleList.AddLast(
              Particle::Create(p[0], p[1], v[0], v[1], kNaN, 1e30f, -kInf, life, n % 2));
      }
    }
  }

  HeadlessBackend* backend_ = nullptr;
  std::unique_ptr<soak::Keyboard> keyboard_;
  std::size_t maxParticles_ = 0, maxAmmo_ = 0;
};

TEST_F(ExtremeTest, ShipsProjectilesAndParticlesAtAbsurdPlacesAndSpeeds) {
  Watchdog watchdog(kBudgetSeconds);
  Start();
  Ship& a = ShipA();
  Ship& b = ShipB();
  FillWithAbsurdObjects();
  a.xValue = 1e30f, a.yValue = -1e30f, a.xSpeed = kInf, a.ySpeed = kNaN, a.angleSpeed = kInf;
  b.xValue = -1e30f, b.yValue = 1e30f, b.xSpeed = -kInf, b.ySpeed = kInf, b.angleValue = kNaN;
  for (int i = 0; i < 60; ++i) Pass(i % 3 == 0 ? 0 : 16);

  // Ships on top of each other with undefined and infinite motion, firing everything.
  a.xValue = a.yValue = 0, a.xSpeed = kNaN, a.ySpeed = 0, a.angleSpeed = kNaN;
  b.xValue = b.yValue = 0, b.xSpeed = 0, b.ySpeed = kNaN, b.angleValue = 1e30f;
  a.isAlive = b.isAlive = 1, a.lifePoints = b.lifePoints = 1000;
  FillWithAbsurdObjects();
  for (int i = 0; i < 60; ++i) Pass(i % 2 ? 16 : 40);

  // Absurd speeds on ships that are otherwise in the middle of the field.
  a.xValue = -100, a.yValue = 0, a.xSpeed = 1e30f, a.ySpeed = -1e30f, a.angleSpeed = 0;
  b.xValue = 100, b.yValue = 0, b.xSpeed = kNaN, b.ySpeed = kNaN, b.angleSpeed = -kInf;
  a.angleValue = b.angleValue = 0;
  for (int i = 0; i < 120; ++i) Pass(16);
  const double seconds = watchdog.Stop();
  std::printf("absurd values: %.1f s, max particles %zu, max projectiles %zu\n", seconds,
              maxParticles_, maxAmmo_);
  EXPECT_LT(seconds, kBudgetSeconds);
  EXPECT_LT(maxParticles_, 5000000u);
  EXPECT_LT(maxAmmo_, 1000u);
}

TEST_F(ExtremeTest, FrameTimesOfZeroAndOfHoursOrOfAClockRunningBackwards) {
  Watchdog watchdog(kBudgetSeconds);
  Start();
  World& w = world();
  ShipB().xValue = ShipA().xValue + 120;
  ShipB().yValue = ShipA().yValue - 200;
  ShipA().ammo[kBombs] = ShipB().ammo[kBombs] = 1;
  for (int i = 0; i < 150; ++i) Pass(16);  // a sky full of shots, rockets and bombs
  ShipA().lifePoints = 300;                // smoking: bursts in proportion to the step
  ASSERT_GT(w.match.ammoList.Count(), 20u);

  // Work of 0 ms: pacing sleeps the whole period and detail climbs to its top.
  for (int i = 0; i < 80; ++i) Pass(0);
  EXPECT_EQ(w.match.detailLevel, kDetailMax);
  EXPECT_EQ(w.match.frameTime, 16);
  // Time steps of 0, straight through the updates.
  Ammo::updateList(world().match, world().scenery.ammoImage, 0);
  Player::updateList(world().match, 0);
  Ship::updateList(world().match, 0);
  Particle::updateList(w.match.particleList, world().match.random, 0);

  // Stalls of 10,000,000 ms, with the sky still full.
  for (int i = 0; i < 3; ++i) {
    const std::int64_t before = w.match.gameTime;
    Pass(10000000);
    EXPECT_EQ(w.match.frameTime, 10000000);
    EXPECT_EQ(w.match.gameTime, before + 10000000);
    EXPECT_EQ(w.match.detailLevel, kDetailMin);
    Pass(16);
  }
  // Slow motion on, then a clock reading that went back 1 ms: the loop sees 2^32 - 1 ms.
  backend_->Tap(123);
  Pass(16);
  EXPECT_EQ(w.match.frameTime, 2);
  backend_->Tap(123);
  Pass(16);
  world().readouts.lastFrameTime = ClockMs() + 1;
  Pass(0);
  EXPECT_EQ(w.match.frameTime, 4294967295LL);
  for (int i = 0; i < 20; ++i) Pass(i % 2 ? 0 : 10000000);
  for (int i = 0; i < 60; ++i) Pass(16);
  const double seconds = watchdog.Stop();
  std::printf("frame times: %.1f s, max particles %zu, max projectiles %zu\n", seconds,
              maxParticles_, maxAmmo_);
  EXPECT_LT(seconds, kBudgetSeconds);
  EXPECT_GE(w.match.detailLevel, kDetailMin);
  EXPECT_LE(w.match.detailLevel, kDetailMax);
  EXPECT_LT(maxParticles_, 20000000u);
}

TEST_F(ExtremeTest, TheClockWrapsPastTwoToTheThirtyTwoMilliseconds) {
  Watchdog watchdog(kBudgetSeconds);
  Start(4, 0xFFFFFFFFu - 3000);
  World& w = world();
  soak::RandomKeys keys(5);
  bool wrapped = false;
  for (int i = 0; i < 600; ++i) {
    const std::uint32_t before = ClockMs();
    const std::int64_t gameBefore = w.match.gameTime;
    Pass(i % 4 == 0 ? 0 : 16, keys.At(w.match.gameTime));
    wrapped = wrapped || ClockMs() < before;
    ASSERT_EQ(w.match.frameTime, 16) << "frame " << i;
    ASSERT_EQ(w.match.gameTime, gameBefore + 16);
    ASSERT_EQ(ClockMs() - before, 16u);
  }
  EXPECT_TRUE(wrapped);
  // The statistics went on being published once per second after the wrap.
  EXPECT_GE(w.readouts.shownFrameCount, 60);
  EXPECT_LE(w.readouts.shownFrameCount, 63);
  EXPECT_EQ(w.readouts.shownFrameTimeMin, 16);
  EXPECT_EQ(w.readouts.shownFrameTimeMax, 16);
  EXPECT_LT(w.readouts.nextSecond, 10000u);
  // The previous frame measured just before the clock's last reading, this one after it.
  backend_->SetClock(0xFFFFFFFFu);
  w.readouts.lastFrameTime = 0xFFFFFFFFu - 5;
  Pass(20);
  EXPECT_EQ(w.match.frameTime, 25);
  Pass(0);
  EXPECT_EQ(w.match.frameTime, 16);
  EXPECT_LT(watchdog.Stop(), kBudgetSeconds);
}

TEST_F(ExtremeTest, LifeAttemptsAtTheEndsOfTheirRange) {
  Watchdog watchdog(kBudgetSeconds);
  for (float attempts : {1e30f, kInf, -kInf, kNaN, -1e30f, 2147483647.0f}) {
    Start(attempts);
    for (int i = 0; i < 30; ++i) Pass(16, 0);
  }
  Start(1e30f);
  Ship& a = ShipA();
  Ship& b = ShipB();
  EXPECT_EQ(a.lifeAttempts, INT_MAX);
  // A death from the largest count, and the ship comes back.
  a.lifePoints = 0;
  Pass(16, 0);
  EXPECT_EQ(a.lifeAttempts, INT_MAX - 1);
  EXPECT_EQ(a.isAlive, 0);
  for (int i = 0; i < 400 && !a.isAlive; ++i) Pass(16, 0);
  EXPECT_EQ(a.isAlive, 1);
  // A death at the smallest count stays there, and the wreck stays a wreck.
  b.lifeAttempts = INT_MIN;
  b.lifePoints = -kInf;
  Pass(16, 0);
  EXPECT_EQ(b.lifeAttempts, INT_MIN);
  EXPECT_EQ(b.isAlive, 0);
  for (int i = 0; i < 400; ++i) Pass(16, 0);
  EXPECT_EQ(b.isAlive, 0);
  EXPECT_EQ(b.lifeAttempts, INT_MIN);
  // Both at the bottom: the drawn-game texts, with everything still running.
  a.lifeAttempts = INT_MIN + 1;
  a.lifePoints = kNaN;
  for (int i = 0; i < 60; ++i) Pass(16);
  a.lifePoints = 0;
  for (int i = 0; i < 60; ++i) Pass(16);
  EXPECT_EQ(a.lifeAttempts, INT_MIN);
  EXPECT_LT(watchdog.Stop(), kBudgetSeconds);
}

}  // namespace
