// The match record format: what is written reads back, a record cut anywhere reads up to
// its last whole frame, and bytes that are no record, or a damaged one, are refused without
// harm.
#include "game/replay_record.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "game/match.h"
#include "net/match_record.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

ReplayStart SomeStart() {
  return {.version = "1.0",
          .source = ReplaySource::kOneMachine,
          .seed = 0xC0FFEEu,
          .lifeAttempts = 7,
          .width = 1440,
          .height = 900,
          .computerPilots = {false, true},
          .skill = PilotSkill::kHard,
          .delay = 0};
}

// Frames of every kind an entry codes: steps as before, one more, one less, far off and
// huge; actions of either ship; detail, effect and slow motion changed alone and together.
std::vector<ReplayFrame> SomeFrames(std::uint32_t seed, int count) {
  std::mt19937 rng(seed);
  std::vector<ReplayFrame> frames;
  ReplayFrame f;
  for (int i = 0; i < count; ++i) {
    switch (rng() % 8) {
      case 0:
        f.step = f.step < 1000 ? f.step + 1 : 16;
        break;
      case 1:
        f.step = f.step > 0 ? f.step - 1 : 0;
        break;
      case 2:
        f.step = rng() % 3 == 0 ? 2147483647u : rng() % 300;
        break;
      default:
        break;
    }
    if (rng() % 4 == 0) f.actions[rng() % 2].bits = static_cast<std::uint8_t>(rng() % 128);
    if (rng() % 9 == 0)
      f.detailLevel = kDetailMin + static_cast<int>(rng() % (kDetailMax - kDetailMin + 1));
    if (rng() % 11 == 0) f.effectLevel = static_cast<float>(rng() % 1001) / 1000.0f;
    if (rng() % 13 == 0) f.slowMotion = !f.slowMotion;
    frames.push_back(f);
  }
  return frames;
}

ReplayRecord Decoded(const Bytes& bytes) {
  auto decoded = DecodeReplay(bytes);
  EXPECT_TRUE(std::holds_alternative<ReplayRecord>(decoded)) << std::get<std::string>(decoded);
  return std::holds_alternative<ReplayRecord>(decoded) ? std::get<ReplayRecord>(decoded)
                                                       : ReplayRecord{};
}

std::string Refusal(const Bytes& bytes) {
  auto decoded = DecodeReplay(bytes);
  return std::holds_alternative<std::string>(decoded) ? std::get<std::string>(decoded) : "";
}

TEST(ReplayRecord, WhatIsWrittenReadsBack) {
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    const ReplayRecord record{SomeStart(), SomeFrames(seed, 3000)};
    const ReplayRecord back = Decoded(EncodeReplay(record));
    EXPECT_EQ(back.start, record.start);
    EXPECT_EQ(back.frames, record.frames) << "seed " << seed;
  }
  // A header alone is a record of no frames.
  EXPECT_TRUE(Decoded(EncodeReplay({SomeStart(), {}})).frames.empty());
}

TEST(ReplayRecord, AFrameLikeTheOneBeforeCostsOneByte) {
  ReplayRecord record{SomeStart(), std::vector<ReplayFrame>(1000)};
  const std::size_t header = ReplayEncoder::Header(record.start).size();
  EXPECT_EQ(EncodeReplay(record).size(), header + 1000);
  // Steps of 16 and 17 ms by turns, as a paced frame measures them, cost no more.
  for (std::size_t i = 0; i < record.frames.size(); i += 2) record.frames[i].step = 17;
  EXPECT_EQ(EncodeReplay(record).size(), header + 1000);
}

// Cut at every byte: never refused once the header is whole, and the frames read are
// exactly those whose entries are whole.
TEST(ReplayRecord, ARecordCutAnywhereReadsUpToItsLastWholeFrame) {
  const ReplayRecord record{SomeStart(), SomeFrames(9, 200)};
  Bytes bytes = ReplayEncoder::Header(record.start);
  const std::size_t header = bytes.size();
  std::vector<std::size_t> ends;  // where each frame's entry ends
  ReplayEncoder encoder;
  for (const ReplayFrame& f : record.frames) {
    encoder.Frame(f, bytes);
    ends.push_back(bytes.size());
  }
  for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
    const Bytes part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    auto decoded = DecodeReplay(part);
    if (cut < header) {
      EXPECT_TRUE(std::holds_alternative<std::string>(decoded)) << cut;
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<ReplayRecord>(decoded)) << cut;
    const auto& frames = std::get<ReplayRecord>(decoded).frames;
    const auto whole =
        static_cast<std::size_t>(std::upper_bound(ends.begin(), ends.end(), cut) - ends.begin());
    ASSERT_EQ(frames.size(), whole) << "cut at " << cut;
    EXPECT_TRUE(std::equal(frames.begin(), frames.end(), record.frames.begin())) << cut;
  }
}

TEST(ReplayRecord, BytesThatAreNoRecordOrADamagedOneAreRefused) {
  const Bytes good = EncodeReplay({SomeStart(), SomeFrames(4, 10)});
  const std::size_t versionAt = 10, startAt = versionAt + 1 + 3;  // after "1.0"
  auto with = [&](std::size_t at, std::uint8_t value) {
    Bytes b = good;
    b.at(at) = value;
    return b;
  };
  const std::size_t firstFrame = ReplayEncoder::Header(SomeStart()).size();
  struct Case {
    const char* what;
    Bytes bytes;
    std::string refusal;
  } cases[] = {
      {"nothing", {}, "not an ORVANDEL match record"},
      {"a text file", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'},
       "not an ORVANDEL match record"},
      {"another format", with(8, 2), "a record of format 2; this program reads format 1"},
      {"a header cut short", Bytes(good.begin(), good.begin() + 20),
       "the record ends inside its header"},
      {"an empty version", with(versionAt, 0), "the record's version is not readable"},
      {"a version too long", with(versionAt, 200), "the record's version is not readable"},
      {"a version not printable", with(versionAt + 1, 7), "the record's version is not readable"},
      {"an unknown source", with(startAt, 3), "the record's start is out of range"},
      {"no life attempts but NaN", with(startAt + 8, 0xFF), "the record's start is out of range"},
      {"a display too wide", with(startAt + 10, 0x7F), "the record's start is out of range"},
      {"a seat that is no seat", with(startAt + 13, 4), "the record's start is out of range"},
      {"an unknown skill", with(startAt + 14, 3), "the record's start is out of range"},
      {"an unknown frame entry", with(firstFrame, 0x80),
       "an unknown frame entry at byte " + std::to_string(firstFrame)},
  };
  for (const Case& c : cases) EXPECT_EQ(Refusal(c.bytes), c.refusal) << c.what;

  // Values out of range in a frame: actions beyond seven bits, a detail or effect level
  // beyond its bounds.
  Bytes start = ReplayEncoder::Header(SomeStart());
  const Bytes frames[] = {
      {0x04, 0x80},                          // ship 1's actions
      {0x10, 0xFF, 0xFF, 0x01},              // detail 16384 - 16384 = 0
      {0x10, 0x80, 0x80, 0x08},              // detail 16384 + 65536
      {0x20, 0x00, 0x00, 0xC0, 0x7F},        // effect NaN
      {0x20, 0x00, 0x00, 0x00, 0x40},        // effect 2
      {0x03, 0x80, 0x80, 0x80, 0x80, 0x08},  // a step beyond any clock
      {0x03, 0x80, 0x80, 0x80, 0x80, 0x80},  // a varint that goes on
      {0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0x1F},  // one beyond 32 bits
  };
  for (const Bytes& f : frames) {
    Bytes b = start;
    b.insert(b.end(), f.begin(), f.end());
    EXPECT_EQ(Refusal(b), "a frame out of range at byte " + std::to_string(start.size()))
        << "tag " << int{f[0]} << ", " << f.size() << " bytes";
  }
}

// Seeded mutations of a good record: bytes changed, inserted, removed, cut. Never a crash
// (the sanitizers watch), and whatever reads is in range.
TEST(ReplayRecord, MutatedRecordsAreReadSafely) {
  const Bytes good = EncodeReplay({SomeStart(), SomeFrames(5, 400)});
  std::mt19937 rng(20261217);
  int read = 0, refused = 0;
  for (int run = 0; run < 3000; ++run) {
    Bytes b = good;
    const int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits && !b.empty(); ++e) {
      const std::size_t at = rng() % b.size();
      switch (rng() % 4) {
        case 0:
          b[at] = static_cast<std::uint8_t>(rng());
          break;
        case 1:
          b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(rng()));
          break;
        case 2:
          b.erase(b.begin() + static_cast<std::ptrdiff_t>(at));
          break;
        default:
          b.resize(at);
          break;
      }
    }
    auto decoded = DecodeReplay(b);
    if (std::holds_alternative<std::string>(decoded)) {
      EXPECT_FALSE(std::get<std::string>(decoded).empty());
      ++refused;
      continue;
    }
    ++read;
    const ReplayRecord& r = std::get<ReplayRecord>(decoded);
    EXPECT_LE(r.frames.size(), b.size());
    for (const ReplayFrame& f : r.frames) {
      ASSERT_LT(f.actions[0].bits | f.actions[1].bits, 128);
      ASSERT_GE(f.detailLevel, kDetailMin);
      ASSERT_LE(f.detailLevel, kDetailMax);
      ASSERT_TRUE(f.effectLevel >= 0.0f && f.effectLevel <= 1.0f);
      ASSERT_LE(f.step, 2147483647u);
    }
  }
  EXPECT_GT(read, 100);
  EXPECT_GT(refused, 100);
}

class ReplayFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("orvandel-record-test-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// The file holds every frame as soon as it is appended, with nothing closed or flushed.
TEST_F(ReplayFileTest, TheWriterLeavesEveryFrameAppendedInTheFile) {
  const ReplayRecord record{SomeStart(), SomeFrames(6, 500)};
  const fs::path file = dir_ / "a.orvandel-replay";
  std::string error;
  std::unique_ptr<ReplayWriter> writer = ReplayWriter::Create(file, record.start, error);
  ASSERT_NE(writer, nullptr) << error;
  for (const ReplayFrame& f : record.frames) writer->Append(f);
  EXPECT_TRUE(writer->error().empty());
  auto bytes = ReadReplayFile(file);  // the writer is still open
  ASSERT_TRUE(std::holds_alternative<Bytes>(bytes)) << std::get<std::string>(bytes);
  EXPECT_EQ(std::get<Bytes>(bytes), EncodeReplay(record));

  // A file that exists is never written over.
  EXPECT_EQ(ReplayWriter::Create(file, record.start, error), nullptr);
  EXPECT_NE(error.find("cannot create " + file.string()), std::string::npos) << error;
}

TEST_F(ReplayFileTest, AFileTooLargeOrNotAFileIsRefusedBeforeItIsRead) {
  const fs::path huge = dir_ / "huge.orvandel-replay";
  { std::ofstream(huge) << ""; }
  fs::resize_file(huge, kReplayMaxBytes + 1);  // sparse: nothing is written
  auto read = ReadReplayFile(huge);
  ASSERT_TRUE(std::holds_alternative<std::string>(read));
  EXPECT_EQ(std::get<std::string>(read), "the file is too large to be a record");
  read = ReadReplayFile(dir_);
  ASSERT_TRUE(std::holds_alternative<std::string>(read));
  EXPECT_EQ(std::get<std::string>(read), "not a file");
  read = ReadReplayFile(dir_ / "missing");
  ASSERT_TRUE(std::holds_alternative<std::string>(read));
  EXPECT_EQ(std::get<std::string>(read), "No such file or directory");
}

// The network match's record is this format, one side's role in it.
TEST(ReplayRecord, ANetworkMatchsRecordIsAMatchRecord) {
  net::MatchRecord record{net::Role::kJoiner, "1.0", net::Start{99, 5, 6}, {}, 1024, 768};
  for (const ReplayFrame& f : SomeFrames(8, 300)) {
    net::FrameInput input = net::FromReplayFrame(f);
    input.values.frameTime = static_cast<std::uint16_t>(f.step % 1000);
    record.frames.push_back(input);
  }
  const Bytes bytes = net::EncodeRecord(record);
  const std::optional<net::MatchRecord> back = net::DecodeRecord(bytes);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->role, net::Role::kJoiner);
  EXPECT_EQ(back->start.seed, 99u);
  EXPECT_EQ(back->start.lifeAttempts, 5);
  EXPECT_EQ(back->start.delay, 6);
  EXPECT_EQ(back->frames, record.frames);
  EXPECT_EQ(Decoded(bytes).start.source, ReplaySource::kNetworkJoiner);
  // A record of a match on one machine is not a network match's.
  EXPECT_FALSE(net::DecodeRecord(EncodeReplay({SomeStart(), {}})).has_value());
}

}  // namespace
