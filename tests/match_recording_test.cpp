// Every match leaves its record in the replays directory, the 20 newest kept; a directory
// that cannot be written costs one line on stderr and the match plays on.
#include "app/match_recording.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/frame_loop.h"
#include "headless_fixture.h"

namespace {

namespace fs = std::filesystem;

// Points XDG_STATE_HOME at a temporary directory of the process's own, so that BeginRecording
// writes under state_ and the tests can list, read and fill the replays directory there. SetUp
// empties that directory before a test, and TearDown ends a recording still running before
// deleting it.
class MatchRecordingTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    // The process id keeps test programs running side by side out of one another's files;
    // remove_all clears what an earlier process with the same id may have left.
    state_ = fs::temp_directory_path() / ("orvandel-recording-" + std::to_string(getpid()));
    fs::remove_all(state_);
    fs::create_directories(state_);
    setenv("XDG_STATE_HOME", state_.c_str(), 1);
  }
  void TearDown() override {
    EndRecording();
    unsetenv("XDG_STATE_HOME");
    fs::remove_all(state_);
  }
  fs::path Replays() const { return state_ / "orvandel" / "replays"; }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Replays()))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Two-digit days make name order the same as date order: Name(6) is
  // 2026-01-06-120000.orvandel-replay and sorts before Name(10).
  static std::string Name(int i) {
    char name[64];
    std::snprintf(name, sizeof name, "2026-01-%02d-120000.orvandel-replay", i);
    return name;
  }
  // Reads the screen size from world(), so MakeWorld must come first.
  ReplayStart Start() const {
    return {.version = ORVANDEL_VERSION,
            .seed = 5,
            .width = world().scenery.screenWidth,
            .height = world().scenery.screenHeight};
  }
  fs::path state_;
};

TEST_F(MatchRecordingTest, EachFramePlayedIsInTheFileUnderTheTimeTheMatchBegan) {
  MakeWorld();
  BeginRecording(Start());
  ASSERT_TRUE(RecordingFile().has_value());
  EXPECT_EQ(RecordingFile()->parent_path(), Replays());
  // YYYY-MM-DD-HHMMSS.orvandel-replay
  const std::string name = RecordingFile()->filename().string();
  const std::string digits = "0000-00-00-000000";
  ASSERT_EQ(name.size(), digits.size() + std::string(kReplayExtension).size()) << name;
  for (std::size_t i = 0; i < digits.size(); ++i)
    EXPECT_EQ(digits[i] == '-', name[i] == '-' || !std::isdigit(name[i])) << name;
  EXPECT_EQ(name.substr(digits.size()), kReplayExtension);
  backend->Press(PlayerOf(ShipA()).keyAccel);  // player 1 thrusts: frames with actions
  for (int i = 0; i < 90; ++i) {
    backend->AdvanceClock(16);
    ASSERT_TRUE(RunFramePass());
  }
  // Copied now, because EndRecording leaves RecordingFile() empty and the size is checked after
  // it.
  const fs::path file = *RecordingFile();
  auto bytes = ReadReplayFile(file);  // while the match goes on
  ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(bytes));
  auto record = DecodeReplay(std::get<std::vector<std::uint8_t>>(bytes));
  ASSERT_TRUE(std::holds_alternative<ReplayRecord>(record));
  const ReplayRecord& r = std::get<ReplayRecord>(record);
  EXPECT_EQ(r.start, Start());
  ASSERT_EQ(r.frames.size(), 90u);
  EXPECT_TRUE(std::any_of(r.frames.begin(), r.frames.end(),
                          [](const ReplayFrame& f) { return f.actions[0].bits != 0; }));
  EndRecording();
  EXPECT_FALSE(RecordingFile().has_value());
  backend->AdvanceClock(16);
  ASSERT_TRUE(RunFramePass());  // no recording: nothing more is written
  // The size is still that of the bytes read after 90 frames, so neither EndRecording nor the
  // extra pass added to the file.
  EXPECT_EQ(fs::file_size(file), std::get<std::vector<std::uint8_t>>(bytes).size());
}

TEST_F(MatchRecordingTest, TheTwentyNewestAreKept) {
  fs::create_directories(Replays());
  for (int i = 1; i <= 25; ++i) std::ofstream(Replays() / Name(i)) << "x";
  std::ofstream(Replays() / "notes.txt") << "not a record";
  // Of 25 records the five with the earliest dates go, Name(1) to Name(5); notes.txt is neither
  // removed nor counted towards the twenty.
  KeepNewestReplays(Replays(), kReplaysKept);
  std::vector<std::string> expected;
  for (int i = 6; i <= 25; ++i) expected.push_back(Name(i));
  expected.push_back("notes.txt");
  EXPECT_EQ(Names(), expected);

  // A new recording counts among the twenty: the oldest goes.
  MakeWorld();
  BeginRecording(Start());
  ASSERT_TRUE(RecordingFile().has_value());
  const std::vector<std::string> names = Names();
  // Twenty records and the new one make 21, so Name(6) goes; the 20 left and notes.txt give
  // kReplaysKept + 1 names.
  EXPECT_EQ(names.size(), kReplaysKept + 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), Name(6)), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), RecordingFile()->filename().string()), 1);
}

TEST_F(MatchRecordingTest, AStateDirectoryThatCannotBeWrittenCostsOneLine) {
  // A plain file in place of the directory makes creating directories below it fail even for root,
  // whom permission bits would not stop.
  const fs::path notADirectory = state_ / "file";
  std::ofstream(notADirectory) << "x";
  setenv("XDG_STATE_HOME", notADirectory.c_str(), 1);
  MakeWorld();
  testing::internal::CaptureStderr();
  BeginRecording(Start());
  for (int i = 0; i < 30; ++i) {
    backend->AdvanceClock(16);
    ASSERT_TRUE(RunFramePass());
  }
  // Covers BeginRecording and the 30 frames, so a message repeated in each frame would raise the
  // count of line ends above one.
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(RecordingFile().has_value());
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(err.rfind("orvandel: the match is not recorded: cannot create ", 0), 0u) << err;
  EXPECT_GT(world().match.gameTime, 0);
}

}  // namespace
