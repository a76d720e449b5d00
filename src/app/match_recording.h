// Every match on this machine leaves its record in the replays directory while it plays:
// $XDG_STATE_HOME/orvandel/replays/YYYY-MM-DD-HHMMSS.orvandel-replay, the 20 newest kept.
// The frame loop hands each frame's input to RecordFrame; nothing is written unless a
// recording was begun, so tests and benchmarks that play matches write nothing.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>

#include "game/replay_record.h"

inline constexpr std::size_t kReplaysKept = 20;

// $XDG_STATE_HOME/orvandel/replays (or under ~/.local/state); nothing without a home.
std::optional<std::filesystem::path> ReplayDirectory();
// The newest record in the replays directory, by its name; nothing when there is none.
std::optional<std::filesystem::path> NewestReplay();

// Starts recording a match in a new file of the replays directory, named after the local
// time, and removes the oldest records beyond kReplaysKept. A directory that cannot be
// written gets one line on stderr, and the match plays on unrecorded. Ends a recording
// still open.
void BeginRecording(const ReplayStart& start);
// Whether BeginRecording records at all (--no-record turns it off for the run).
void AllowRecording(bool allowed);
// Appends a frame to the open recording; nothing without one. A write that fails gets one
// line on stderr and ends the recording.
void RecordFrame(const ReplayFrame& frame);
// Closes the recording; the file keeps every frame recorded.
void EndRecording();
// The file being recorded, if any.
std::optional<std::filesystem::path> RecordingFile();

// Removes the oldest records (by name) in `dir` until at most `keep` remain.
void KeepNewestReplays(const std::filesystem::path& dir, std::size_t keep);
