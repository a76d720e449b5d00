// The record of a network match: the start the host chose and every frame's input, enough
// to play the match again on one machine. When the two sides fall out of step each writes
// its record to the user's state directory as a match record (game/replay_record.h) that
// `orvandel --replay` plays, beside a text copy with one line per frame, so the two sides'
// records can be compared with diff.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "game/replay_record.h"
#include "net/packet.h"
#include "net/session.h"

namespace net {

struct MatchRecord {
  Role role = Role::kHost;
  std::string version;
  Start start;
  std::vector<FrameInput> frames;
  int width = 1024, height = 768;  // the display the match was played on
};

// A network frame as a match record holds it, and back.
ReplayFrame ToReplayFrame(const FrameInput& input);
FrameInput FromReplayFrame(const ReplayFrame& frame);

// The record in the match record format, and read back from it; nothing when the bytes are
// not a whole record of a network match.
std::vector<std::uint8_t> EncodeRecord(const MatchRecord& record);
std::optional<MatchRecord> DecodeRecord(std::span<const std::uint8_t> bytes);

std::string RecordText(const MatchRecord& record);
std::optional<MatchRecord> ParseRecord(const std::string& text);

// Writes the record into the state directory (created if missing) under a name with the
// time and the side, as a match record and as text beside it; returns the match record's
// file, or nothing and a reason.
std::optional<std::filesystem::path> WriteRecord(const MatchRecord& record, std::string& error);

}  // namespace net
