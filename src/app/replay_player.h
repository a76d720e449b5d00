// Playing a recorded match again in the window, picture for picture: Space pauses, Right
// held plays four times as fast, "." plays one frame while paused, Tab shows the help and
// Esc ends. The panel says "REPLAY" and the speed; after the last frame the picture stays,
// with "END OF RECORD", until Esc.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "game/replay_record.h"
#include "platform/platform.h"

// A record's bytes checked to be one this program plays (its header read, its version this
// program's), or why not: one line for stderr.
std::variant<std::vector<std::uint8_t>, std::string> LoadReplay(const std::filesystem::path& file);

// One recorded match being played. The frames play on the world the program owns.
class ReplayPlayer {
 public:
  // `bytes` as LoadReplay gave them.
  explicit ReplayPlayer(std::vector<std::uint8_t> bytes);
  ReplayPlayer(const ReplayPlayer&) = delete;
  ReplayPlayer& operator=(const ReplayPlayer&) = delete;

  const ReplayStart& start() const { return start_; }
  // Opens the program's window at the recorded size; false when it cannot (said on stderr).
  [[nodiscard]] bool OpenWindow();
  // Builds the match the record starts with, on `backend` if given, in a display of the
  // recorded size (the one open if it has that size).
  void StartMatch(std::unique_ptr<Backend> backend = nullptr);
  // Plays the next recorded frame, drawn and shown when `picture`; false at the end of the
  // frames (once there, the reason for a damaged record's end is on stderr).
  bool PlayNext(bool picture);
  // One pass of the window's loop: the keys, then no frame, one or four, paced to 16 ms.
  PassOutcome RunPass();
  int framesPlayed() const { return played_; }
  bool ended() const { return ended_; }
  bool paused() const { return paused_; }

 private:
  void Redraw();
  std::string Line() const;

  std::vector<std::uint8_t> bytes_;
  std::optional<ReplayReader> reader_;
  ReplayStart start_;
  int played_ = 0;
  bool ended_ = false, paused_ = false, fast_ = false;
};

// Plays the record until Esc, the close button or a termination signal.
Leave RunReplay(ReplayPlayer& player);
// Plays a record as LoadReplay gave it until the players leave, in the open window or, with
// `windowOpened`, in one it opens.
Leave WatchReplay(std::vector<std::uint8_t> bytes,
                  const std::function<void()>& windowOpened = nullptr);
// Plays the newest record of the replays directory; nothing, and one line on stderr, when
// there is none that can be played.
std::optional<Leave> WatchNewestReplay();
