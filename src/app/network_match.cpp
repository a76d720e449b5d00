#include "app/network_match.h"

#include <algorithm>
#include <iostream>
#include <optional>

#include "app/frame_loop.h"
#include "app/key_binding.h"
#include "app/match_recording.h"
#include "app/match_sound.h"
#include "app/panel.h"
#include "app/title_screen.h"
#include "app/world.h"
#include "game/match.h"
#include "game/match_step.h"
#include "game/pad_actions.h"
#include "net/match_record.h"
#include "platform/key_codes.h"
#include "platform/platform.h"
#include "platform/steady_clock.h"

namespace {

constexpr std::int64_t kWaitLineAfterMs = 1000;
constexpr std::int64_t kRedrawEveryMs = 100;
constexpr std::int64_t kEndingShownMs = 5000;
// The side ahead of the other holds back one frame in this many, divided by how many frames
// it is ahead, until they are level: a side far ahead at the start levels within a second.
constexpr int kSlowEvery = 20;
constexpr std::int64_t kFrameMs = 16;

const char* EndingLine(net::Ending ending) {
  switch (ending) {
    case net::Ending::kOutOfStep:
      return "OUT OF STEP";
    case net::Ending::kConnectionLost:
      return "CONNECTION LOST";
    case net::Ending::kOtherLeft:
      return "THE OTHER PLAYER LEFT";
    case net::Ending::kRefused:
      return "REFUSED BY THE OTHER PLAYER";
    case net::Ending::kNone:
      break;
  }
  return "";
}

// A termination signal or the close button, else Esc held.
std::optional<Leave> LeaveAsked() {
  if (std::optional<Leave> leave = LeaveRequested()) return leave;
  if (IsDown(kKeyEsc)) return Leave{Leave::Why::kQuit};
  return std::nullopt;
}

// Holds the picture for a few seconds, or until the local player leaves first.
Leave HoldEnding(net::Session& session) {
  const std::int64_t start = SteadyMs();
  for (;;) {
    if (std::optional<Leave> leave = LeaveAsked()) return *leave;
    if (SteadyMs() - start >= kEndingShownMs) return Leave{Leave::Why::kNetworkEnded};
    session.Service(20);
  }
}

}  // namespace

void DrawCentreLine(const std::string& text) {
  const Scenery& w = world().scenery;
  const float width = 8.0f * static_cast<float>(text.size());
  const float x = static_cast<float>((w.minimapX0 + w.minimapX1) / 2) - width / 2;
  const float y = static_cast<float>((w.viewHeight + w.screenHeight) / 2) - 8;
  SetViewport(0, 0, w.screenWidth, w.screenHeight);
  SetBlend(1);
  SetAlpha(1);
  SetDrawAngle(0);
  SetColor(0, 0, 0);
  DrawRect(x - 4, y - 2, width + 8, 20);
  SetColor(255, 255, 255);
  PrintText(text, x, y);
}

// The host's first time step counts from the start of the match, not from the clock's zero.
NetworkMatch::NetworkMatch(net::Session& session) : session_(session) {
  world().readouts.lastFrameTime = ClockMs();
}

// The host's frame values, measured as the local loop measures its frame: paced to 16 ms,
// the detail budget raised for a short frame and lowered for a long one, the step scaled by
// slow motion. A stall counts at most kMaxTimeStep, the longest step the joiner accepts.
net::FrameValues NetworkMatch::MeasureFrame() {
  // The joiner's F12 and keypad keys are the host's to use: their presses are dropped.
  const bool host = session_.role() == net::Role::kHost;
  const auto step = static_cast<std::uint16_t>(
      PaceStep(world().readouts.lastFrameTime, pace_, net::kMaxTimeStep, host));
  const net::FrameValues values{step, pace_.detail, pace_.effect, pace_.timeScale != 1.0f};
  // The detail falls only for a frame whose own work was slow: time spent waiting for the
  // other side or playing frames again is not slow drawing.
  const int lowered = LowerDetailAfter(lastWorkMs_, pace_.detail);
  if (lowered < pace_.detail) ++detailLowerings_;
  pace_.detail = lowered;
  return values;
}

void NetworkMatch::QueueLocalInput() {
  World& w = world();
  const net::FrameValues values = MeasureFrame();
  PilotActions actions = HeldKeyActions(*w.match.playerList.First());
  actions |= PadActions(PadOf(1));
  session_.QueueLocal(actions, values);
  // A delay grown by a frame owes one frame more: it gets the same.
  while (session_.NeedsLocalInput() && session_.ending() == net::Ending::kNone)
    session_.QueueLocal(actions, values);
}

namespace {

void BeginNetworkFrame(Match& m, const net::FrameInput& input) {
  m.timeScale = input.values.slowMotion ? 0.125f : 1.0f;
  m.effectLevel = input.values.effectLevel;
  m.detailLevel = input.values.detailLevel;
  BeginFrame(m, input.values.frameTime);
}

}  // namespace

void PlayNetworkFrame(World& w, const net::FrameInput& input) {
  BeginNetworkFrame(w.match, input);
  UpdateFrameStatistics(w);
  PlayFrame(w, &input.actions);
}

void SimulateNetworkFrame(Match& match, const Scenery& scenery, const net::FrameInput& input) {
  BeginNetworkFrame(match, input);
  StepMatch(match, scenery, input.actions);
}

void RestoreMatch(Match& match, const Match& saved) {
  std::array<std::optional<Player>, 2> bound;
  for (int n = 1; n <= 2; ++n)
    if (const Player* p = match.FindPlayer(n)) bound[n - 1] = *p;
  match = saved;
  for (int n = 1; n <= 2; ++n) {
    Player* p = match.FindPlayer(n);
    if (p == nullptr || !bound[n - 1]) continue;
    for (const KeyAction& action : kKeyActions) (*p).*action.key = (*bound[n - 1]).*action.key;
  }
}

int NetworkMatch::RollBack() {
  World& w = world();
  const int frames = ring_.RollBack(session_, w.match, w.scenery,
                                    [&w](std::uint32_t f) { ReplayFrameSound(w, f); });
  largestRollback_ = std::max(largestRollback_, frames);
  return frames;
}

void NetworkMatch::Play(const net::FrameInput& input) {
  World& w = world();
  const std::uint32_t frame = session_.nextFrame() - 1;
  ring_.Save(frame, w.match);
  w.readouts.sound.frame = frame;
  const std::uint32_t begun = ClockMs();
  PlayNetworkFrame(w, input);
  w.readouts.sound.frame.reset();
  lastWorkMs_ = static_cast<std::uint32_t>(ClockMs() - begun);
}

// Plays the frames from the first that was guessed wrong up to the newest again, from the
// match saved before it, with what is now known of them.
int RollbackRing::RollBack(net::Session& session, Match& match, const Scenery& scenery,
                           const std::function<void(std::uint32_t frame)>& replayed) {
  const std::optional<std::uint32_t> from = session.TakeRollback();
  if (!from) return 0;
  const std::uint32_t newest = session.nextFrame();
  RestoreMatch(match, saved_[*from % kSaved]);
  for (std::uint32_t f = *from; f < newest; ++f) {
    if (f != *from) Save(f, match);
    SimulateNetworkFrame(match, scenery, session.Replay(f));
    if (replayed) replayed(f);
  }
  return static_cast<int>(newest - *from);
}

// The match after frame f is the one saved before frame f + 1, or the match itself after the
// newest frame. Settled frames are never more than kMaxPredicted behind the newest, so the
// ring still holds them.
void RollbackRing::NoteSettledDigests(
    net::Session& session, const Match& match,
    const std::function<void(std::uint32_t, std::uint64_t)>& noted) {
  const std::uint32_t settled = session.settledFrames();
  const std::uint32_t newest = session.nextFrame();
  const auto every = static_cast<std::uint32_t>(net::kDigestEvery);
  for (std::uint32_t f = (digestsNoted_ / every + 1) * every - 1; f < settled; f += every) {
    const std::uint64_t digest = MatchDigest(f + 1 == newest ? match : saved_[(f + 1) % kSaved]);
    session.NoteDigest(f, digest);
    if (noted) noted(f, digest);
  }
  digestsNoted_ = std::max(digestsNoted_, settled);
}

void NetworkMatch::RecordSettledFrames() {
  const std::vector<net::FrameInput>& settled = session_.played();
  for (; recorded_ < settled.size(); ++recorded_)
    RecordFrame(net::ToReplayFrame(settled[recorded_]));
}

void NetworkMatch::Redraw() {
  World& w = world();
  DrawViewsAndMinimap(w);
  DrawPanel(w);
  if (!centreLine_.empty()) DrawCentreLine(centreLine_);
  Flip(0);
  SetBlend(3);
  lastRedraw_ = SteadyMs();
}

PassOutcome NetworkMatch::RunPass() {
  World& w = world();
  if (std::optional<Leave> leave = LeaveAsked()) return {leave};
  if (PressCount(kKeyTab) + PadPressCount(PadButton::kBack) > 0) {
    w.readouts.showHelp = !w.readouts.showHelp;
    if (waitingSince_) Redraw();
  }
  // Both keys rebind the local player's keys, which are player 1's on both machines.
  if (PressCount(kKeyF1) + PressCount(kKeyF2) > 0)
    if (std::optional<Leave> leave = setKeys(*w.match.playerList.First())) return {leave};

  // The host's first frame waits for the start to reach the joiner; not a wait for input.
  if (const std::int64_t hold = session_.HoldsFirstFrameMs(); hold > 0) {
    session_.Service(static_cast<int>(std::min(hold, kFrameMs)));
    w.readouts.lastFrameTime = ClockMs();
    if (session_.ending() == net::Ending::kNone) return {};
  }
  session_.Service(0);
  // Time sync: a side that keeps running ahead spends a frame's time without a frame now
  // and then, so that neither keeps guessing more than the other.
  const int advantage = session_.FrameAdvantage();
  if (session_.ending() == net::Ending::kNone && session_.NeedsLocalInput() &&
      ++framesSinceSlowed_ > kSlowEvery / std::max(advantage, 1) && advantage >= 1) {
    framesSinceSlowed_ = 0;
    ++slowedFrames_;
    const std::int64_t begun = SteadyMs();
    while (SteadyMs() - begun < kFrameMs && session_.ending() == net::Ending::kNone)
      session_.Service(static_cast<int>(kFrameMs - (SteadyMs() - begun)));
    // What arrived meanwhile may have settled frames, and shown a guess wrong: the frames
    // are played again before their digests and records are taken.
    RollBack();
    ring_.NoteSettledDigests(session_, w.match, onSettledDigest);
    RecordSettledFrames();
    return {};
  }
  if (session_.ending() == net::Ending::kNone && session_.NeedsLocalInput()) QueueLocalInput();
  if (session_.ending() == net::Ending::kNone) {
    RollBack();
    if (const std::optional<net::FrameInput> input = session_.Take()) {
      waitingSince_.reset();
      centreLine_.clear();
      Play(*input);
      ring_.NoteSettledDigests(session_, w.match, onSettledDigest);
      RecordSettledFrames();
      return {};
    }
    const std::int64_t now = SteadyMs();
    if (!waitingSince_) waitingSince_ = now, ++waitedFrames_;
    session_.Service(2);
    RollBack();
    ring_.NoteSettledDigests(session_, w.match, onSettledDigest);
    RecordSettledFrames();
    if (now - *waitingSince_ >= kWaitLineAfterMs && now - lastRedraw_ >= kRedrawEveryMs) {
      centreLine_ = "WAITING FOR THE OTHER PLAYER";
      Redraw();
    }
    if (session_.ending() == net::Ending::kNone) return {};
  }
  return {ShowEnding()};
}

Leave NetworkMatch::ShowEnding() {
  const net::Ending ending = session_.ending();
  centreLine_ = EndingLine(ending);
  const Scenery& w = world().scenery;
  std::cerr << "orvandel: " << session_.endingDetail() << "\n";
  if (ending == net::Ending::kOutOfStep) {
    const net::MatchRecord record{session_.role(),   ORVANDEL_VERSION, session_.start(),
                                  session_.played(), w.screenWidth,    w.screenHeight};
    std::string error;
    if (const auto file = net::WriteRecord(record, error))
      std::cerr << "orvandel: the match's record is in " << file->string() << "\n";
    else
      std::cerr << "orvandel: the match's record could not be written: " << error << "\n";
  }
  Redraw();
  return HoldEnding(session_);
}

std::optional<Leave> AwaitOtherPlayer(net::Session& session) {
  std::int64_t lastShown = 0;
  while (!session.Agreed()) {
    if (std::optional<Leave> leave = LeaveAsked()) return leave;
    if (SteadyMs() - lastShown >= kRedrawEveryMs) {
      Cls();
      SetBlend(1);
      SetColor(255, 255, 255);
      PrintText("WAITING FOR THE OTHER PLAYER", 0, 0);
      Flip(0);
      SetBlend(3);
      lastShown = SteadyMs();
    }
    session.Service(10);
  }
  return std::nullopt;
}

std::variant<net::Start, Leave> AwaitHostStart(net::Session& session) {
  for (;;) {
    if (std::optional<net::Start> start = session.TakeStart()) return *start;
    const net::Ending ending = session.ending();
    if (ending != net::Ending::kNone) std::cerr << "orvandel: " << session.endingDetail() << "\n";
    if (ending == net::Ending::kRefused) return Leave{Leave::Why::kFailed};
    if (std::optional<Leave> leave = LeaveAsked()) return *leave;
    if ((PressCount(kKeyF) && !OpenFullScreenMode()) ||
        (PressCount(kKeyW) && !OpenDisplay(1440, 900, 0, 60, 0)) ||
        (PressCount(kKeyS) && !OpenDisplay(1024, 768, 0, 60, 0)))
      return Leave{Leave::Why::kFailed};
    DrawTitleLines();
    const char* line = ending != net::Ending::kNone ? EndingLine(ending)
                       : session.Agreed()           ? "WAITING FOR THE HOST TO START THE MATCH"
                                                    : "CONNECTING TO THE HOST";
    PrintText(line, 0, 130);
    Flip(-1);
    // The host has gone: its line stays a few seconds, or until Esc.
    if (ending != net::Ending::kNone) return HoldEnding(session);
    session.Service(5);
  }
}
