// The record of a network match: the start the host chose and every frame's input, enough
// to play the match again on one machine. When the two sides fall out of step each writes
// its record to the user's state directory, one line per frame, so the two can be compared
// with diff.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "net/packet.h"
#include "net/session.h"

namespace net {

struct MatchRecord {
  Role role = Role::kHost;
  std::string version;
  Start start;
  std::vector<FrameInput> frames;
};

std::string RecordText(const MatchRecord& record);
std::optional<MatchRecord> ParseRecord(const std::string& text);

// Writes the record into the state directory (created if missing) under a name with the
// time and the side; returns the file written, or nothing and a reason.
std::optional<std::filesystem::path> WriteRecord(const MatchRecord& record, std::string& error);

}  // namespace net
