// A match played through the frame loop leaves its record in the replays directory, and the
// record played back from scratch goes through the same worlds and ends on the same picture.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/match_recording.h"
#include "app/replay_player.h"
#include "match_driver.h"
#include "platform/key_codes.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 640, kHeight = 480;
constexpr int kFrames = 1200;
constexpr int kCheckEvery = 60;

struct Played {
  std::vector<std::uint64_t> digests;  // the match after every kCheckEvery-th frame
  std::vector<Argb> views;             // the last frame's views, pixel by pixel
  std::size_t maxAmmo = 0;
};

std::vector<Argb> Views(const HeadlessBackend& backend) {
  std::vector<Argb> pixels;
  const SoftwareCanvas& c = backend.Canvas();
  for (int y = 0; y < world().scenery.viewHeight; ++y)
    for (int x = 0; x < c.Width(); ++x) pixels.push_back(c.At(x, y));
  return pixels;
}

struct Case {
  const char* name;
  std::array<bool, 2> computer;
  bool pads;
  bool levels;  // slow motion toggled, the effect level moved, frames short and long
};

class RecordPlaybackTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("orvandel-playback-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    setenv("XDG_STATE_HOME", dir_.c_str(), 1);
  }
  void TearDown() override {
    EndRecording();
    fs::remove_all(dir_);
    unsetenv("XDG_STATE_HOME");
  }

  // Plays a match through the frame loop with the recording on.
  Played Record(const Case& c) {
    auto owned = std::make_unique<soak::SampledCanvasBackend>();
    soak::SampledCanvasBackend& backend = *owned;
    backend.SetClock(100000);
    const std::uint32_t seed = 777;
    StartMatch({.backend = std::move(owned),
                .seed = seed,
                .display = DisplaySize{kWidth, kHeight},
                .lifeAttempts = 9,
                .computerPilots = c.computer});
    Closer();
    BeginRecording({.version = ORVANDEL_VERSION,
                    .seed = seed,
                    .lifeAttempts = 9,
                    .width = kWidth,
                    .height = kHeight,
                    .computerPilots = c.computer});
    Played out;
    soak::Keyboard keyboard(backend);
    soak::Pads pads(backend);
    soak::RandomKeys keys(seed);
    soak::RandomPads randomPads(seed + 1);
    std::mt19937 timing(seed + 2);
    for (int i = 0; i < kFrames; ++i) {
      keyboard.Hold(keys.At(world().match.gameTime));
      if (c.pads) pads.Hold(randomPads.At(world().match.gameTime));
      std::uint32_t work = 16;
      if (c.levels) {
        if (i % 300 == 150) backend.Press(kKeyF12), backend.Release(kKeyF12);
        if (i % 200 == 20) backend.Press(kKeyPadMinus);
        if (i % 200 == 60) backend.Release(kKeyPadMinus), backend.Press(kKeyPadPlus);
        if (i % 200 == 80) backend.Release(kKeyPadPlus);
        work = timing() % 3 == 0 ? 21 + timing() % 40 : timing() % 16;
      }
      backend.AdvanceClock(work);
      backend.rasterize = i == kFrames - 1;
      EXPECT_TRUE(RunFramePass());
      out.maxAmmo = std::max(out.maxAmmo, world().match.ammoList.Count());
      if ((i + 1) % kCheckEvery == 0) out.digests.push_back(MatchDigest(world().match));
    }
    out.views = Views(backend);
    EndRecording();
    return out;
  }

  // Plays the one record in the replays directory from scratch.
  Played Playback(ReplayRecord* decoded) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir_ / "orvandel" / "replays"))
      files.push_back(e.path());
    EXPECT_EQ(files.size(), 1u);
    if (files.empty()) return {};
    auto loaded = LoadReplay(files[0]);
    EXPECT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(loaded));
    if (!std::holds_alternative<std::vector<std::uint8_t>>(loaded)) return {};
    *decoded = std::get<ReplayRecord>(DecodeReplay(std::get<std::vector<std::uint8_t>>(loaded)));
    ReplayPlayer player(std::move(std::get<std::vector<std::uint8_t>>(loaded)));
    auto owned = std::make_unique<soak::SampledCanvasBackend>();
    soak::SampledCanvasBackend& backend = *owned;
    player.StartMatch(std::move(owned));
    Closer();
    Played out;
    for (int i = 0; i < kFrames; ++i) {
      backend.rasterize = i == kFrames - 1;
      EXPECT_TRUE(player.PlayNext(true)) << i;
      if ((i + 1) % kCheckEvery == 0) out.digests.push_back(MatchDigest(world().match));
    }
    EXPECT_FALSE(player.PlayNext(true));
    EXPECT_TRUE(player.ended());
    out.views = Views(backend);
    return out;
  }

  // Ships close enough to fight from the start, in the match recorded and in the one
  // played back alike (the record holds the match as its start builds it).
  static void Closer() {
    ShipB().xValue = ShipA().xValue + 160;
    ShipB().yValue = ShipA().yValue - 220;
  }

  fs::path dir_;
};

TEST_P(RecordPlaybackTest, PlaysBackThroughTheSameWorldsToTheSamePicture) {
  const Case& c = GetParam();
  const Played recorded = Record(c);
  ReplayRecord record;
  const Played replayed = Playback(&record);
  ASSERT_EQ(record.frames.size(), static_cast<std::size_t>(kFrames));
  EXPECT_EQ(record.start.computerPilots, c.computer);
  ASSERT_EQ(replayed.digests.size(), recorded.digests.size());
  for (std::size_t i = 0; i < recorded.digests.size(); ++i)
    ASSERT_EQ(replayed.digests[i], recorded.digests[i]) << "after frame " << (i + 1) * kCheckEvery;
  ASSERT_EQ(replayed.views.size(), recorded.views.size());
  EXPECT_TRUE(replayed.views == recorded.views);
  // The match was a fight, and the levels changed where the case changes them.
  EXPECT_GT(recorded.maxAmmo, 5u);
  int slow = 0, details = 0;
  std::set<float> effects;
  for (std::size_t i = 0; i < record.frames.size(); ++i) {
    slow += record.frames[i].slowMotion;
    details += i > 0 && record.frames[i].detailLevel != record.frames[i - 1].detailLevel;
    effects.insert(record.frames[i].effectLevel);
  }
  if (c.levels) {
    EXPECT_GT(slow, 100);
    EXPECT_GT(details, 100);
    EXPECT_GT(effects.size(), 10u);
  } else {
    EXPECT_EQ(slow, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Matches, RecordPlaybackTest,
                         ::testing::Values(Case{"keys", {false, false}, false, false},
                                           Case{"computer", {false, true}, false, false},
                                           Case{"pads", {false, false}, true, false},
                                           Case{"levels", {false, false}, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
