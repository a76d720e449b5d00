// A match is a function of its seed, its frame times and its key and pad states: recorded
// once and replayed from scratch, it ends in the same world, and a small change to the
// recording ends elsewhere.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "match_driver.h"
#include "platform/worker_pool.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr int kFrames = 1500;  // about 25 s of play
constexpr int kCheckEvery = 100;
constexpr int kRasterizeEvery = 100;  // and the last frame, whose picture is in the digest

struct Recording {
  std::uint32_t seed = 0;
  std::vector<std::uint32_t> workMs;  // clock time a frame's work took, before pacing
  std::vector<soak::KeyMask> keys;    // keys held during each frame
  std::vector<soak::PadFrame> pads;   // pad states during each frame; none for a keyboard match
};

struct Outcome {
  std::vector<std::uint64_t> checkpoints;  // world digests every kCheckEvery frames
  std::uint64_t final = 0;                 // world and frame buffer after the last frame
  std::uint64_t pictures = 0;              // every rasterized frame's world and frame buffer
  std::size_t maxAmmo = 0, maxParticles = 0;
  int deaths = 0;
  bool operator==(const Outcome& o) const {
    return checkpoints == o.checkpoints && final == o.final;
  }
};

soak::SampledCanvasBackend& NewMatch(std::uint32_t seed) {
  auto owned = std::make_unique<soak::SampledCanvasBackend>();
  soak::SampledCanvasBackend& backend = *owned;
  soak::StartMatch(seed, kWidth, kHeight, 9, 100000, std::move(owned));
  // Ships close enough to fight from the start, one of them already worn down.
  ShipB().xValue = ShipA().xValue + 160;
  ShipB().yValue = ShipA().yValue - 220;
  ShipB().lifePoints = 250;
  return backend;
}

// Runs one frame with the recorded keys, pads and work time, and notes what the outcome
// keeps.
void Frame(soak::SampledCanvasBackend& backend, soak::Keyboard& keyboard, soak::KeyMask keys,
           std::uint32_t workMs, int index, Outcome& out, soak::Pads* pads = nullptr,
           const soak::PadFrame* padFrame = nullptr) {
  keyboard.Hold(keys);
  if (pads != nullptr && padFrame != nullptr) pads->Hold(*padFrame);
  backend.rasterize = index % kRasterizeEvery == 0 || index == kFrames - 1;
  backend.AdvanceClock(workMs);
  const int alive = ShipA().isAlive + ShipB().isAlive;
  ASSERT_TRUE(RunFramePass());
  out.deaths += alive - (ShipA().isAlive + ShipB().isAlive) > 0;
  out.maxAmmo = std::max(out.maxAmmo, world().match.ammoList.Count());
  out.maxParticles = std::max(out.maxParticles, world().match.particleList.Count());
  if ((index + 1) % kCheckEvery == 0) out.checkpoints.push_back(soak::WorldDigest());
  if (backend.rasterize)
    out.pictures = out.pictures * 0x100000001b3ull ^ soak::WorldDigest(&backend);
}

// Plays a match with seeded random keys (and pads) and frame times, and records it.
Recording Record(std::uint32_t seed, Outcome& out, bool withPads = false) {
  Recording rec;
  rec.seed = seed;
  soak::SampledCanvasBackend& backend = NewMatch(seed);
  soak::Keyboard keyboard(backend);
  soak::Pads pads(backend);
  soak::RandomPads randomPads(seed * 5 + 2);
  soak::RandomKeys keys(seed * 7 + 1);
  std::mt19937 timing(seed + 3);
  for (int i = 0; i < kFrames; ++i) {
    // Short frames (pacing, rising detail), full ones, slow ones (falling detail) and now
    // and then a stall.
    const std::uint32_t r = timing() % 100;
    const std::uint32_t work = r < 35   ? timing() % 16
                               : r < 75 ? 16 + timing() % 5
                               : r < 99 ? 21 + timing() % 30
                                        : 200;
    rec.keys.push_back(keys.At(world().match.gameTime));
    rec.workMs.push_back(work);
    if (withPads) rec.pads.push_back(randomPads.At(world().match.gameTime));
    Frame(backend, keyboard, rec.keys.back(), work, i, out, &pads,
          withPads ? &rec.pads.back() : nullptr);
    if (testing::Test::HasFatalFailure()) return rec;
  }
  out.final = soak::WorldDigest(&backend);
  return rec;
}

// Replays a recording in a new program: new backend, fresh world, the same seed. The pads
// of `extraPads`, if given, are held on top of the recording's (which then has none).
// The frames are drawn by `pool`'s threads when one is given.
Outcome Replay(const Recording& rec, soak::RandomPads* extraPads = nullptr,
               HeadlessBackend** backendOut = nullptr, WorkerPool* pool = nullptr) {
  Outcome out;
  soak::SampledCanvasBackend& backend = NewMatch(rec.seed);
  if (backendOut != nullptr) *backendOut = &backend;
  backend.UseWorkerPool(pool);
  soak::Keyboard keyboard(backend);
  soak::Pads pads(backend);
  for (std::size_t i = 0; i < rec.keys.size(); ++i) {
    soak::PadFrame extra;
    const soak::PadFrame* padFrame = i < rec.pads.size() ? &rec.pads[i] : nullptr;
    if (extraPads != nullptr) padFrame = &(extra = extraPads->At(world().match.gameTime));
    Frame(backend, keyboard, rec.keys[i], rec.workMs[i], static_cast<int>(i), out, &pads, padFrame);
    if (testing::Test::HasFatalFailure()) return out;
  }
  out.final = soak::WorldDigest(&backend);
  backend.UseWorkerPool(nullptr);  // the pool may go before the backend
  return out;
}

class ReplayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    recorded_ = new Outcome;
    recording_ = new Recording(Record(4242, *recorded_));
  }
  static void TearDownTestSuite() {
    delete recording_;
    delete recorded_;
  }
  static Recording* recording_;
  static Outcome* recorded_;
};
Recording* ReplayTest::recording_ = nullptr;
Outcome* ReplayTest::recorded_ = nullptr;

TEST_F(ReplayTest, TheRecordedMatchIsAnEventfulFight) {
  ASSERT_EQ(recording_->keys.size(), static_cast<std::size_t>(kFrames));
  EXPECT_GT(recorded_->maxAmmo, 10u);
  EXPECT_GT(recorded_->maxParticles, 1000u);
  EXPECT_GE(recorded_->deaths, 1);
  EXPECT_EQ(recorded_->checkpoints.size(), static_cast<std::size_t>(kFrames / kCheckEvery));
}

// The recorded match's world, pinned: additions to the program (other inputs, faster
// drawing) must leave a match without them exactly as it was.
TEST_F(ReplayTest, TheRecordedMatchEndsInTheWorldItAlwaysHas) {
  ASSERT_FALSE(recorded_->checkpoints.empty());
  EXPECT_EQ(recorded_->checkpoints.back(), 0x9016b064e91015d1ull)
      << std::hex << recorded_->checkpoints.back();
}

// The recorded match's pictures, pinned: tidier drawing code must draw every pixel as before.
TEST_F(ReplayTest, TheRecordedMatchDrawsThePicturesItAlwaysHas) {
  EXPECT_EQ(recorded_->pictures, 0x10ac174403d63e70ull) << std::hex << recorded_->pictures;
}

// The frames drawn in bands on several threads are the frames drawn on one, and the sparks
// settled on several threads the sparks settled on one (in tasks of 16 sparks, so that the
// match's bursts, a few hundred sparks a step, are shared out too).
TEST_F(ReplayTest, TheRecordedMatchDrawsTheSamePicturesOnAnyNumberOfThreads) {
  for (int threads : {1, 2, 4}) {
    WorkerPool pool(threads);
    ParticleList::UseWorkerPool(&pool, 16);
    const Outcome replayed = Replay(*recording_, nullptr, nullptr, &pool);
    ParticleList::UseWorkerPool(nullptr);
    EXPECT_EQ(replayed.pictures, 0x10ac174403d63e70ull)
        << threads << " threads: " << std::hex << replayed.pictures;
    ASSERT_FALSE(replayed.checkpoints.empty());
    EXPECT_EQ(replayed.checkpoints.back(), 0x9016b064e91015d1ull)
        << threads << " threads: " << std::hex << replayed.checkpoints.back();
  }
}

// The check that restoring a match relies on, over the recorded match: at every frame the
// state is saved, the frame played, the state restored and the frame played again, which
// must end in the same match; every tenth frame the state of 8 frames back is restored and
// those frames played again, which must reach the same match too.
TEST_F(ReplayTest, EveryFrameRestoredAndPlayedAgainEndsAlike) {
  constexpr int kBack = 8;
  Outcome out;
  soak::SampledCanvasBackend& backend = NewMatch(recording_->seed);
  soak::Keyboard keyboard(backend);
  auto play = [&](int frame) {
    Frame(backend, keyboard, recording_->keys[frame], recording_->workMs[frame], frame, out);
  };
  std::array<soak::Moment, kBack + 1> saved;  // before each of the last kBack + 1 frames
  int playedAgainFromBack = 0;
  for (int i = 0; i < kFrames; ++i) {
    saved[i % (kBack + 1)] = soak::Save(backend);
    play(i);
    const Match played = world().match;
    const std::uint64_t digest = MatchDigest(played);
    soak::Restore(saved[i % (kBack + 1)], backend);
    play(i);
    ASSERT_EQ(MatchDigest(world().match), digest) << "frame " << i;
    ASSERT_TRUE(world().match == played) << "frame " << i;
    if (i >= kBack && i % 10 == 0) {
      soak::Restore(saved[(i - kBack) % (kBack + 1)], backend);
      for (int j = i - kBack; j <= i; ++j) play(j);
      ASSERT_EQ(MatchDigest(world().match), digest) << "frame " << i << ", " << kBack << " back";
      ++playedAgainFromBack;
    }
  }
  EXPECT_EQ(playedAgainFromBack, (kFrames - 1) / 10);
  EXPECT_EQ(soak::WorldDigest(), recorded_->checkpoints.back());
}

TEST_F(ReplayTest, TwoReplaysFromScratchMatchTheRecordingAndEachOther) {
  const Outcome first = Replay(*recording_);
  ASSERT_FALSE(HasFatalFailure());
  const Outcome second = Replay(*recording_);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(first.checkpoints, recorded_->checkpoints);
  EXPECT_EQ(first.final, recorded_->final);
  EXPECT_EQ(second.checkpoints, first.checkpoints);
  EXPECT_EQ(second.final, first.final);
}

TEST_F(ReplayTest, OneKeyHeldOneFrameLongerChangesTheOutcome) {
  const Outcome base = Replay(*recording_);
  Recording changed = *recording_;
  // Player 1's thrust, one frame early in the match, flipped.
  changed.keys[100] ^= 1u;
  const Outcome other = Replay(changed);
  EXPECT_FALSE(other == base);
  EXPECT_NE(other.final, base.final);
}

TEST_F(ReplayTest, OneMillisecondMoreWorkInOneFrameChangesTheOutcome) {
  const Outcome base = Replay(*recording_);
  Recording changed = *recording_;
  // A frame that already took at least 16 ms: one more makes its time step 1 ms longer.
  std::size_t i = 50;
  while (changed.workMs[i] < 16) ++i;
  ++changed.workMs[i];
  const Outcome other = Replay(changed);
  EXPECT_NE(other.final, base.final);
}

// Two pads connected all match long whose sticks and triggers wander short of half way and
// whose buttons stay up ask nothing: the match ends as it always has, though hits shake them.
TEST_F(ReplayTest, IdlePadsLeaveTheRecordedMatchAsItWas) {
  testing::internal::CaptureStdout();
  soak::RandomPads idle(77, true);
  HeadlessBackend* backend = nullptr;
  const Outcome withPads = Replay(*recording_, &idle, &backend);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(withPads.checkpoints, recorded_->checkpoints);
  EXPECT_EQ(withPads.final, recorded_->final);
  ASSERT_NE(backend, nullptr);
  EXPECT_FALSE(backend->Rumbles().empty());
  EXPECT_NE(out.find("flies player 2"), std::string::npos) << out;
}

TEST_F(ReplayTest, AnotherSeedChangesTheOutcome) {
  Recording changed = *recording_;
  changed.seed += 1;
  EXPECT_NE(Replay(changed).final, recorded_->final);
}

// A match flown with keys and both pads, pad 1 unplugged now and then, garbage stick values
// included: replayed from scratch it ends in the same world, and the pads made a difference.
class PadReplayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing::internal::CaptureStdout();
    recorded_ = new Outcome;
    recording_ = new Recording(Record(4242, *recorded_, true));
    log_ = new std::string(testing::internal::GetCapturedStdout());
  }
  static void TearDownTestSuite() {
    delete recording_;
    delete recorded_;
    delete log_;
  }
  static Recording* recording_;
  static Outcome* recorded_;
  static std::string* log_;
};
Recording* PadReplayTest::recording_ = nullptr;
Outcome* PadReplayTest::recorded_ = nullptr;
std::string* PadReplayTest::log_ = nullptr;

TEST_F(PadReplayTest, AReplayFromScratchEndsInTheSameWorld) {
  ASSERT_EQ(recording_->pads.size(), static_cast<std::size_t>(kFrames));
  testing::internal::CaptureStdout();
  const Outcome replayed = Replay(*recording_);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(replayed.checkpoints, recorded_->checkpoints);
  EXPECT_EQ(replayed.final, recorded_->final);
  // Pad 1 came and went, so player 1 was taken again.
  int takes = 0;
  for (std::size_t at = log_->find("\" flies player 1"); at != std::string::npos;
       at = log_->find("\" flies player 1", at + 1))
    ++takes;
  EXPECT_GE(takes, 2) << *log_;
  EXPECT_NE(log_->find("no longer flies player 1"), std::string::npos) << *log_;
}

TEST_F(PadReplayTest, WithoutThePadsTheMatchEndsElsewhere) {
  Recording keysOnly = *recording_;
  keysOnly.pads.clear();
  EXPECT_NE(Replay(keysOnly).final, recorded_->final);
}

}  // namespace
