// The record of a match: how it started and every frame's input, enough to play it again
// picture for picture. One format serves the replays kept of every match and the record a
// network match leaves when the two machines fall out of step.
//
// The file, numbers little-endian:
//   magic "ORVNDREC", format version u16 (kReplayFormat)
//   the program's version: length u8 (1..32), printable ASCII
//   source u8 (0 one machine, 1 network host, 2 network joiner), seed u32,
//   life attempts f32 (0..99), display width u16 and height u16 (64..16384),
//   computer seats u8 (bit 0 player 1, bit 1 player 2), skill u8 (0..2),
//   network input delay u8 (0..32)
//   then one entry per frame, each whole in itself and coded against the frame before:
//     tag u8: bits 0-1 the time step (0 as before, 1 one more, 2 one less, 3 given),
//             bit 2 ship 1's actions u8 follow, bit 3 ship 2's, bit 4 the detail level's
//             change, bit 5 the effect level f32, bit 6 slow motion turns on or off; bit 7 is
//             never set.
//     then the fields the tag names, in that order: the step as a varint (seven bits a byte,
//     low first, the top bit set when more follow; at most five bytes), the detail level's
//     change as a zigzag varint (0, -1, 1, -2, ... as 0, 1, 2, 3, ...).
// A frame like the one before costs one byte, so a ten-minute match takes tens of kilobytes.
// The reader trusts nothing: a file cut short plays to its last whole frame, anything out of
// range stops the frames there with the byte it was found at.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "game/pilot_actions.h"
#include "game/pilot_skill.h"

inline constexpr std::uint16_t kReplayFormat = 1;
inline constexpr std::size_t kReplayMaxBytes = 32u << 20;  // hours of play
inline constexpr const char* kReplayExtension = ".orvandel-replay";

enum class ReplaySource : std::uint8_t { kOneMachine, kNetworkHost, kNetworkJoiner };

// Everything a match is built from.
struct ReplayStart {
  std::string version;  // the program that played it; another one may play it otherwise
  ReplaySource source = ReplaySource::kOneMachine;
  std::uint32_t seed = 0;
  float lifeAttempts = 4;
  int width = 1024, height = 768;
  std::array<bool, 2> computerPilots{};
  PilotSkill skill = PilotSkill::kNormal;
  int delay = 0;  // a network match's input delay, kept for reading the record
  bool operator==(const ReplayStart&) const = default;
};

// One frame's input: both players' actions (player 1's first) and the values the frame
// plays with, as a frame sets them before BeginFrame.
struct ReplayFrame {
  std::array<PilotActions, 2> actions{};
  std::uint32_t step = 16;  // ms, after slow motion
  std::int32_t detailLevel = 16384;
  float effectLevel = 1.0f;
  bool slowMotion = false;
  bool operator==(const ReplayFrame&) const = default;
};

// Codes frames one after another, each against the one before.
class ReplayEncoder {
 public:
  // The header's bytes.
  static std::vector<std::uint8_t> Header(const ReplayStart& start);
  // Appends one frame's entry to `out`.
  void Frame(const ReplayFrame& frame, std::vector<std::uint8_t>& out);

 private:
  ReplayFrame last_;
};

// A record read from bytes it does not own; Open checks the header, Next reads one frame.
class ReplayReader {
 public:
  // The reader, or why the bytes are no record this program can play.
  static std::variant<ReplayReader, std::string> Open(std::span<const std::uint8_t> bytes);

  const ReplayStart& start() const { return start_; }
  // The next frame, or nothing at the end of the frames.
  std::optional<ReplayFrame> Next();
  // Why the frames ended before the end of the bytes: empty after the last whole frame of a
  // record, complete or cut short.
  const std::string& damage() const { return damage_; }

 private:
  explicit ReplayReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
  ReplayStart start_;
  ReplayFrame last_;
  std::string damage_;
};

// A whole record in memory: its start and its frames.
struct ReplayRecord {
  ReplayStart start;
  std::vector<ReplayFrame> frames;
};
std::vector<std::uint8_t> EncodeReplay(const ReplayRecord& record);
// The record, up to its last whole frame, or why it cannot be read.
std::variant<ReplayRecord, std::string> DecodeReplay(std::span<const std::uint8_t> bytes);

// Reads a record file whole: its bytes, or why not (missing, unreadable, over
// kReplayMaxBytes). The size is checked before anything is allocated.
std::variant<std::vector<std::uint8_t>, std::string> ReadReplayFile(
    const std::filesystem::path& file);

// Writes a record as a match plays: the header when opened, then each frame's entry handed
// to the system at once (no sync to the disk), so a program that dies leaves every frame it
// played up to the last whole one.
class ReplayWriter {
 public:
  // Creates the file (it must not exist); nothing and a reason when it cannot.
  static std::unique_ptr<ReplayWriter> Create(const std::filesystem::path& file,
                                              const ReplayStart& start, std::string& error);
  ~ReplayWriter();
  ReplayWriter(const ReplayWriter&) = delete;
  ReplayWriter& operator=(const ReplayWriter&) = delete;

  // Appends a frame. After a failed write the writer stops writing and says why once.
  void Append(const ReplayFrame& frame);
  // Why writing stopped; empty while it goes on.
  const std::string& error() const { return error_; }
  const std::filesystem::path& file() const { return file_; }

 private:
  ReplayWriter(int fd, std::filesystem::path file) : fd_(fd), file_(std::move(file)) {}
  bool Write(std::span<const std::uint8_t> bytes);

  int fd_ = -1;
  std::filesystem::path file_;
  ReplayEncoder encoder_;
  std::vector<std::uint8_t> buffer_;
  std::string error_;
};
