/*
 * Plays a recorded match by feeding its frames into the same rules a live match uses. LoadReplay
 * checks the bytes, a ReplayPlayer takes them over, StartMatch builds the recorded start, and
 * RunReplay repeats RunPass until there is a reason to leave. Each pass reads the keys, paces
 * itself and calls PlayNext for the frames due. The match itself lives in the shared world, so
 * StartMatch must come before the first pass.
 */
#include "app/replay_player.h"

#include <iostream>
#include <utility>

#include "app/frame_loop.h"
#include "app/match_recording.h"
#include "app/match_sound.h"
#include "app/match_start.h"
#include "app/network_match.h"
#include "app/panel.h"
#include "app/world.h"
#include "game/match_step.h"
#include "platform/key_codes.h"

namespace {

constexpr int kKeySpace = 32;
constexpr int kKeyPeriod = 190;
// Recorded frames played in one pass while Right is held.
constexpr int kFastFrames = 4;

}  // namespace

std::variant<std::vector<std::uint8_t>, std::string> LoadReplay(const std::filesystem::path& file) {
  auto read = ReadReplayFile(file);
  if (auto* error = std::get_if<std::string>(&read)) return *error;
  std::vector<std::uint8_t>& bytes = std::get<std::vector<std::uint8_t>>(read);
  auto opened = ReplayReader::Open(bytes);
  if (auto* error = std::get_if<std::string>(&opened)) return *error;
  const std::string& version = std::get<ReplayReader>(opened).start().version;
  // The versions must be equal, not merely compatible: a record holds actions rather than
  // positions, so other rules would lead to another match.
  if (version != ORVANDEL_VERSION)
    return "recorded by orvandel " + version + ", which plays otherwise than this " +
           ORVANDEL_VERSION;
  return std::move(bytes);
}

ReplayPlayer::ReplayPlayer(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {
  // Bytes that are no record play no frames.
  auto opened = ReplayReader::Open(bytes_);
  // The reader is opened on the member, as the parameter has been moved from. If opening fails,
  // reader_ stays empty and start_ keeps its defaults.
  if (auto* reader = std::get_if<ReplayReader>(&opened)) {
    reader_.emplace(*reader);
    start_ = reader->start();
  }
}

void ReplayPlayer::StartMatch(std::unique_ptr<Backend> backend) {
  const ReplayStart& s = start();
  // A window of the recorded size stays: reopened, it would be another window.
  const bool reopen = backend || DisplayWidth() != s.width || DisplayHeight() != s.height;
  ::StartMatch({.backend = std::move(backend),
                .seed = s.seed,
                .display = reopen ? std::optional(DisplaySize{s.width, s.height}) : std::nullopt,
                .lifeAttempts = s.lifeAttempts,
                .computerPilots = s.computerPilots,
                .skill = s.skill});
  // Counts from now, so the time spent building the match is not taken for part of the first
  // frame.
  world().readouts.lastFrameTime = ClockMs();
}

bool ReplayPlayer::OpenWindow() {
  SetWindowTitle("ORVANDEL");
  return OpenDisplay(start().width, start().height, 0, 60, 0);
}

// The frame as the match loop played it: the recorded values set, the rules in the loop's
// order with the views drawn between the ships' step and the contacts.
bool ReplayPlayer::PlayNext(bool picture) {
  // Once the end is reached it stays so, and the message about damage is printed only once.
  if (ended_) return false;
  const std::optional<ReplayFrame> f = reader_ ? reader_->Next() : std::nullopt;
  if (!f) {
    ended_ = true;
    if (reader_ && !reader_->damage().empty())
      std::cerr << "orvandel: the record is damaged after frame " << played_ << ": "
                << reader_->damage() << std::endl;
    return false;
  }
  World& w = world();
  Match& m = w.match;
  // The recorded values must be in place before BeginFrame and the steps, which work on this
  // match.
  m.timeScale = f->slowMotion ? 0.125f : 1.0f;
  m.effectLevel = f->effectLevel;
  m.detailLevel = f->detailLevel;
  BeginFrame(m, f->step);
  UpdateFrameStatistics(w);
  ++played_;
  // A frame without a picture goes through StepMatch in one call. The branch below takes the steps
  // singly to draw between them, and both must change the match alike or a fast replay would drift
  // from a slow one.
  if (!picture) {
    StepMatch(m, w.scenery, f->actions);
    return true;
  }
  StepProjectiles(m, w.scenery);
  GiveActions(m, f->actions);
  StepShips(m);
  DrawViewsAndMinimap(w);
  StepContacts(m);
  PlayMatchSound(w);
  DrawPanel(w);
  DrawCentreLine(Line());
  Flip(0);
  SetBlend(3);
  return true;
}

std::string ReplayPlayer::Line() const {
  if (ended_) return "END OF RECORD";
  if (paused_) return "REPLAY PAUSED";
  return fast_ ? "REPLAY 4X" : "REPLAY 1X";
}

// Shows the present state again without stepping the rules, so help and the pause line still
// change while no frame plays.
void ReplayPlayer::Redraw() {
  World& w = world();
  DrawViewsAndMinimap(w);
  DrawPanel(w);
  DrawCentreLine(Line());
  Flip(0);
  SetBlend(3);
}

PassOutcome ReplayPlayer::RunPass() {
  World& w = world();
  if (std::optional<Leave> leave = LeaveRequested()) return {leave};
  if (IsDown(kKeyEsc)) return {Leave{Leave::Why::kQuit}};
  if (PressCount(kKeyTab) + PadPressCount(PadButton::kBack) > 0)
    w.readouts.showHelp = !w.readouts.showHelp;
  if (PressCount(kKeySpace) > 0) paused_ = !paused_;
  const int steps = PressCount(kKeyPeriod);
  fast_ = IsDown(kKeyRight) != 0;
  int frames = 0;
  // Paused, several presses of the period key in one pass still play a single frame; at the end
  // nothing plays.
  if (!ended_) frames = paused_ ? std::min(steps, 1) : fast_ ? kFastFrames : 1;
  int detail = kDetailMax;  // the record holds the detail each frame played with
  PaceFrame(w.readouts.lastFrameTime, detail);
  bool shown = false;
  // Only the last frame of the pass is drawn: at fourfold speed three are stepped unseen. If the
  // record ends within the pass, the last call returns false and Redraw shows the end line.
  for (int i = 0; i < frames; ++i) shown = PlayNext(i + 1 == frames);
  if (!shown) Redraw();
  return {};
}

Leave RunReplay(ReplayPlayer& player) {
  for (;;)
    if (PassOutcome pass = player.RunPass(); !pass) return *pass.leave;
}

// Without the callback a window must already be open. With it, the callback runs after the window
// opens and before the match is built.
Leave WatchReplay(std::vector<std::uint8_t> bytes, const std::function<void()>& windowOpened) {
  ReplayPlayer player(std::move(bytes));
  if (windowOpened) {
    if (!player.OpenWindow()) return Leave{Leave::Why::kFailed};
    windowOpened();
  }
  player.StartMatch();
  return RunReplay(player);
}

std::optional<Leave> WatchNewestReplay() {
  const std::optional<std::filesystem::path> newest = NewestReplay();
  // Having no record and having an unreadable one both end up as a text, so one message below
  // serves for either, and the caller goes on.
  auto loaded = newest ? LoadReplay(*newest) : std::string("no match is recorded yet");
  if (auto* bytes = std::get_if<std::vector<std::uint8_t>>(&loaded))
    return WatchReplay(std::move(*bytes));
  std::cerr << "orvandel: cannot watch the last match: " << std::get<std::string>(loaded)
            << std::endl;
  return std::nullopt;
}
