// An hour of game time through the real frame loop, both players holding random keys, under
// AddressSanitizer and UndefinedBehaviorSanitizer. Object counts must stay bounded and the
// heap must not grow once the fight has settled into its steady state.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>

#include "match_driver.h"

#if defined(__SANITIZE_ADDRESS__)
// Freed blocks wait in a quarantine before reuse, 256 MB by default, which would show as
// resident growth over the whole run; a smaller one still catches late uses of freed blocks.
extern "C" const char* __asan_default_options() {
  return "quarantine_size_mb=32";
}
#endif

namespace {

constexpr int kFrameMs = 16;
constexpr int kFrames = 225000;  // 3,600,000 ms: one hour of 16 ms frames
constexpr int kSampleEvery = 64;
constexpr int kRasterizeEvery = 32;  // the other frames stop at the frame buffer

// Most frames run at the lowest detail budget, which keeps an hour within minutes under
// the sanitizers; every 200 seconds of game time, the last 8 run at the top budget, where
// bursts double, with the frame loop's own pacing raising it there.
constexpr int kCycleFrames = 12500;
constexpr int kTopDetailFrames = 500;

// Projectiles: a ship releases a laser pair at most every 112 ms (more than 100 ms, in
// 16 ms frames) and a shot lives at most 1.5 s: 28 shots; a rocket pair at most every
// 1008 ms, living at most 30 s: 60 rockets; a bomb at most every 30 s, living at most 70 s:
// 4 bombs. Two ships: 184 at the very most, whatever the keys; the run measured 59.
constexpr std::size_t kMaxProjectiles = 200;
// Particles: the run measured a peak of about 9,300 (a death at the top detail budget in a
// crowded sky). Four times that is the bound; particles that were never removed would pass
// it within seconds, as thrust alone adds about a thousand a second.
constexpr std::size_t kMaxParticles = 40000;
// The heap's low point in the last quarter may exceed the second quarter's by this much: a
// few list chunks of slack. A leak of 64 bytes a frame would add 3.6 MB.
constexpr std::size_t kHeapSlack = 1u << 20;
// Resident size at the end against the middle. With the sanitizer's quarantine of freed
// blocks held small (below), it levels off early in the run.
constexpr std::size_t kRssSlack = 32u << 20;

struct Quarter {
  std::size_t heapMin = SIZE_MAX, heapMax = 0, rssMax = 0;
  void Sample() {
    const std::size_t heap = soak::LiveHeapBytes();
    heapMin = std::min(heapMin, heap);
    heapMax = std::max(heapMax, heap);
    rssMax = std::max(rssMax, soak::ResidentBytes());
  }
};

TEST(Soak, AnHourOfRandomDogfightStaysBoundedWithoutGrowth) {
  const auto started = std::chrono::steady_clock::now();
  const std::clock_t cpuStarted = std::clock();
  auto owned = std::make_unique<soak::SampledCanvasBackend>();
  soak::SampledCanvasBackend& canvas = *owned;
  HeadlessBackend& backend = soak::StartMatch(20250611, 640, 480, 9, 100000, std::move(owned));
  World& w = world();
  soak::Keyboard keyboard(backend);
  soak::RandomKeys keys(77031);
  Ship* ships[2] = {&ShipA(), &ShipB()};

  std::size_t maxParticles = 0, maxAmmo = 0;
  int maxParticlesFrame = 0, maxAmmoFrame = 0;
  int bothFlying = 0, deaths[2] = {0, 0}, hits[2] = {0, 0}, respawns[2] = {0, 0};
  float lastLife[2] = {ships[0]->lifePoints, ships[1]->lifePoints};
  int wasAlive[2] = {1, 1};
  Quarter quarters[4];

  for (int frame = 0; frame < kFrames; ++frame) {
    keyboard.Hold(keys.At(w.match.gameTime));
    // The players keep their attempts topped up, so the match never reaches its end.
    for (Ship* s : ships)
      if (s->lifeAttempts < 3) s->lifeAttempts = 9;

    const int phase = frame % kCycleFrames;
    if (phase == 0) w.match.detailLevel = kDetailMin;
    // At the top, frames take no work, so pacing raises detail to the maximum; elsewhere a
    // frame's work fills its 16 ms, which leaves the budget where it is.
    backend.AdvanceClock(phase >= kCycleFrames - kTopDetailFrames ? 0 : kFrameMs);
    canvas.rasterize = frame % kRasterizeEvery == 0;
    ASSERT_TRUE(RunFramePass()) << "frame " << frame;
    ASSERT_EQ(w.match.frameTime, kFrameMs) << "frame " << frame;

    const std::size_t particles = w.match.particleList.Count(), ammo = w.match.ammoList.Count();
    if (particles > maxParticles) maxParticles = particles, maxParticlesFrame = frame;
    if (ammo > maxAmmo) maxAmmo = ammo, maxAmmoFrame = frame;
    ASSERT_LE(ammo, kMaxProjectiles) << "frame " << frame;
    ASSERT_LE(particles, kMaxParticles) << "frame " << frame;

    if (ships[0]->isAlive && ships[1]->isAlive) ++bothFlying;
    for (int i = 0; i < 2; ++i) {
      const Ship& s = *ships[i];
      if (wasAlive[i] && !s.isAlive) ++deaths[i];
      if (!wasAlive[i] && s.isAlive) ++respawns[i];
      if (s.isAlive && wasAlive[i] && s.lifePoints < lastLife[i]) ++hits[i];
      wasAlive[i] = s.isAlive;
      lastLife[i] = s.lifePoints;
    }
    if (frame % kSampleEvery == 0) quarters[frame * 4 / kFrames].Sample();
  }

  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("soak: %d frames, game time %lld ms, wall time %.1f s, processor time %.1f s\n",
              kFrames, static_cast<long long>(w.match.gameTime), seconds,
              static_cast<double>(std::clock() - cpuStarted) / CLOCKS_PER_SEC);
  std::printf("soak: max particles %zu (frame %d), max projectiles %zu (frame %d)\n", maxParticles,
              maxParticlesFrame, maxAmmo, maxAmmoFrame);
  std::printf(
      "soak: both ships flying in %.1f%% of frames; deaths %d/%d, respawns %d/%d, "
      "frames with damage %d/%d\n",
      100.0 * bothFlying / kFrames, deaths[0], deaths[1], respawns[0], respawns[1], hits[0],
      hits[1]);
  for (int q = 0; q < 4; ++q)
    std::printf("soak: quarter %d: heap %.1f..%.1f MB, resident up to %.1f MB\n", q + 1,
                quarters[q].heapMin / 1e6, quarters[q].heapMax / 1e6, quarters[q].rssMax / 1e6);

  EXPECT_EQ(w.match.gameTime, static_cast<std::int64_t>(kFrames) * kFrameMs);
  // It was a fight: both ships were hit and destroyed many times, and flew most of the hour.
  EXPECT_GT(bothFlying, kFrames / 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_GE(deaths[i], 10) << "ship " << i + 1;
    EXPECT_GE(respawns[i], deaths[i] - 1) << "ship " << i + 1;
    EXPECT_GE(hits[i], 100) << "ship " << i + 1;
  }
  // No growth between the middle and the end of the run.
  EXPECT_LE(quarters[3].heapMin, quarters[1].heapMin + kHeapSlack);
  if (quarters[1].rssMax != 0) {
    EXPECT_LE(quarters[3].rssMax, quarters[1].rssMax + kRssSlack);
  }
}

}  // namespace
