#include "app/network_match.h"

#include <algorithm>
#include <chrono>
#include <iostream>

#include "app/frame_loop.h"
#include "app/key_binding.h"
#include "app/panel.h"
#include "app/title_screen.h"
#include "game/pad_actions.h"
#include "game/world.h"
#include "net/match_record.h"
#include "net/world_digest.h"
#include "platform/key_codes.h"
#include "platform/platform.h"

namespace {

constexpr std::int64_t kWaitLineAfterMs = 1000;
constexpr std::int64_t kRedrawEveryMs = 100;
constexpr std::int64_t kEndingShownMs = 5000;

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
  const std::int64_t start = NetworkNowMs();
  for (;;) {
    if (std::optional<Leave> leave = LeaveAsked()) return *leave;
    if (NetworkNowMs() - start >= kEndingShownMs) return Leave{Leave::Why::kNetworkEnded};
    session.Service(20);
  }
}

}  // namespace

std::int64_t NetworkNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void DrawCentreLine(const std::string& text) {
  const World& w = world();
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
  world().lastFrameTime = ClockMs();
}

// The host's frame values, measured as the local loop measures its frame: paced to 16 ms,
// the detail budget raised for a short frame and lowered for a long one, the step scaled by
// slow motion. A stall counts at most kMaxTimeStep, the longest step the joiner accepts.
net::FrameValues NetworkMatch::MeasureFrame() {
  World& w = world();
  const std::int64_t raw = PaceFrame(w.lastFrameTime, pace_.detail);
  const bool host = session_.role() == net::Role::kHost;
  // The joiner's F12 and keypad keys are the host's to use: their presses are dropped.
  if (PressCount(kKeyF12) && host) pace_.timeScale = 1.125f - pace_.timeScale;
  const auto step = static_cast<std::uint16_t>(
      static_cast<double>(std::min<std::int64_t>(raw, net::kMaxTimeStep)) * pace_.timeScale);
  if (host) pace_.effect = StepEffectLevel(pace_.effect, step);
  const net::FrameValues values{step, pace_.detail, pace_.effect, pace_.timeScale != 1.0f};
  pace_.detail = LowerDetailAfter(step, pace_.detail);
  return values;
}

void NetworkMatch::QueueLocalInput() {
  World& w = world();
  const net::FrameValues values = MeasureFrame();
  PilotActions actions = HeldKeyActions(*w.playerList.First());
  actions |= PadActions(PadOf(1));
  session_.QueueLocal(actions, values);
}

void PlayNetworkFrame(World& w, const net::FrameInput& input) {
  w.frameTime = input.values.frameTime;
  w.timeScale = input.values.slowMotion ? 0.125f : 1.0f;
  w.effectLevel = input.values.effectLevel;
  w.detailLevel = input.values.detailLevel;
  w.gameTime += w.frameTime;
  UpdateFrameStatistics(w);
  PlayFrame(w, &input.actions);
}

void NetworkMatch::Play(const net::FrameInput& input) {
  World& w = world();
  PlayNetworkFrame(w, input);
  const std::uint32_t frame = session_.nextFrame() - 1;
  if ((frame + 1) % net::kDigestEvery == 0) session_.NoteDigest(frame, net::WorldDigest(w));
}

void NetworkMatch::Redraw() {
  World& w = world();
  DrawViewsAndMinimap(w);
  DrawPanel();
  if (!centreLine_.empty()) DrawCentreLine(centreLine_);
  Flip(0);
  SetBlend(3);
  lastRedraw_ = NetworkNowMs();
}

PassOutcome NetworkMatch::RunPass() {
  World& w = world();
  if (std::optional<Leave> leave = LeaveAsked()) return {leave};
  if (PressCount(kKeyTab) + PadPressCount(PadButton::kBack) > 0) {
    w.showHelp = !w.showHelp;
    if (waitingSince_) Redraw();
  }
  // Both keys rebind the local player's keys, which are player 1's on both machines.
  if (PressCount(kKeyF1) + PressCount(kKeyF2) > 0)
    if (std::optional<Leave> leave = setKeys(*w.playerList.First())) return {leave};

  session_.Service(0);
  if (session_.ending() == net::Ending::kNone && session_.NeedsLocalInput()) QueueLocalInput();
  if (session_.ending() == net::Ending::kNone) {
    if (const std::optional<net::FrameInput> input = session_.Take()) {
      waitingSince_.reset();
      centreLine_.clear();
      Play(*input);
      return {};
    }
    const std::int64_t now = NetworkNowMs();
    if (!waitingSince_) waitingSince_ = now;
    session_.Service(2);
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
  std::cerr << "orvandel: " << session_.endingDetail() << "\n";
  if (ending == net::Ending::kOutOfStep) {
    const net::MatchRecord record{session_.role(), ORVANDEL_VERSION, session_.start(),
                                  session_.played()};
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
    if (NetworkNowMs() - lastShown >= kRedrawEveryMs) {
      Cls();
      SetBlend(1);
      SetColor(255, 255, 255);
      PrintText("WAITING FOR THE OTHER PLAYER", 0, 0);
      Flip(0);
      SetBlend(3);
      lastShown = NetworkNowMs();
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
