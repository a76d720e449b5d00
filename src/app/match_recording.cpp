/*
 * One writer, shared by the whole process, takes a match's frames from BeginRecording until
 * EndRecording or the first failed write. While it is null nothing is being recorded, and
 * RecordFrame and RecordingFile then do nothing. File names carry the local start time, so sorting
 * by name stands for sorting by age: the newest record and the ones to remove are both picked that
 * way.
 */
#include "app/match_recording.h"

#include <algorithm>
#include <ctime>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/xdg_directories.h"

namespace {

std::unique_ptr<ReplayWriter> recording;
bool recordingAllowed = true;

// The records in `dir`, oldest first: their names start with the time they began.
std::vector<std::filesystem::path> Replays(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  // The error code overloads keep a missing or unreadable directory from throwing: the loop ends,
  // and the list holds what was found so far, perhaps nothing.
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == kReplayExtension && it->is_regular_file(ec))
      files.push_back(it->path());
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

std::optional<std::filesystem::path> ReplayDirectory() {
  std::optional<std::filesystem::path> state = StateDirectory();
  if (!state) return std::nullopt;
  return *state / "replays";
}

std::optional<std::filesystem::path> NewestReplay() {
  const std::optional<std::filesystem::path> dir = ReplayDirectory();
  if (!dir) return std::nullopt;
  std::vector<std::filesystem::path> files = Replays(*dir);
  if (files.empty()) return std::nullopt;
  return files.back();
}

void KeepNewestReplays(const std::filesystem::path& dir, std::size_t keep) {
  const std::vector<std::filesystem::path> files = Replays(dir);
  std::error_code ec;
  // Adding `keep` to i, instead of subtracting it from the size, avoids an unsigned wrap when
  // there are fewer files than `keep`. With 23 files and `keep` 20, i takes 0, 1 and 2: the three
  // oldest.
  for (std::size_t i = 0; i + keep < files.size(); ++i) std::filesystem::remove(files[i], ec);
}

void AllowRecording(bool allowed) {
  recordingAllowed = allowed;
}

void BeginRecording(const ReplayStart& start) {
  // Comes before the check, so an open recording ends even if recording has since been turned off.
  EndRecording();
  if (!recordingAllowed) return;
  const std::optional<std::filesystem::path> dir = ReplayDirectory();
  std::string error;
  std::error_code ec;
  if (!dir)
    error = "neither XDG_STATE_HOME nor HOME is set";
  else if (std::filesystem::create_directories(*dir, ec); ec)
    error = "cannot create " + dir->string() + ": " + ec.message();
  if (error.empty()) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
    // Two matches begun in one second: the later one's name sorts after with a suffix.
    for (int n = 1; n <= 9 && !recording; ++n) {
      const std::string name = std::string(stamp) + (n > 1 ? "-" + std::to_string(n) : "");
      error.clear();
      recording = ReplayWriter::Create(*dir / (name + kReplayExtension), start, error);
      // A failure with the file present counts as a name clash and tries the next suffix, up to
      // -9; another failure ends the loop with its error kept for the message.
      if (!recording && std::filesystem::exists(*dir / (name + kReplayExtension), ec)) continue;
      break;
    }
  }
  if (!recording) {
    std::cerr << "orvandel: the match is not recorded: " << error << std::endl;
    return;
  }
  // Reached only with a writer open, so a match that cannot be recorded costs no older record.
  KeepNewestReplays(*dir, kReplaysKept);
}

void RecordFrame(const ReplayFrame& frame) {
  if (!recording) return;
  recording->Append(frame);
  if (recording->error().empty()) return;
  std::cerr << "orvandel: the match's recording stopped: " << recording->error() << std::endl;
  recording.reset();
}

void EndRecording() {
  recording.reset();
}

std::optional<std::filesystem::path> RecordingFile() {
  if (!recording) return std::nullopt;
  return recording->file();
}
