/*
 * Runs a local match frame by frame until the players leave it or choose what follows the result.
 * RunMatch repeats RunFramePass, which deals with leaving, key binding and pause first, then
 * measures the time step, begins the frame with it, reads and records the actions and hands them
 * to PlayFrame. The step is the time since the previous pass took its reading, so pacing has to
 * come before the rules. That reading, lastFrameTime in the shared World's readouts, links one
 * pass to the next, paused ones included.
 */
#include "app/frame_loop.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "app/hit_rumble.h"
#include "app/key_binding.h"
#include "app/match_recording.h"
#include "app/match_sound.h"
#include "app/panel.h"
#include "app/world.h"
#include "game/match_step.h"
#include "platform/audio_output.h"
#include "platform/key_codes.h"
#include "platform/platform.h"

namespace {

constexpr int kFramePeriod = 16;
constexpr int kDetailPerMs = 64;

// The Pause key, Start on a pad, or P while no player flies with it.
bool PauseKeyPressed(const Match& m) {
  bool pFlies = false;
  m.playerList.ForEach([&](const Player& p) {
    for (const KeyAction& action : kKeyActions) pFlies = pFlies || p.*action.key == kKeyP;
  });
  // The sum asks both counters, where || would leave Start unread after a press of Pause. P is not
  // read here while it is bound to a player.
  return PressCount(kKeyPause) + PadPressCount(PadButton::kStart) > 0 ||
         (!pFlies && PressCount(kKeyP) > 0);
}

// A paused pass: a frame's wait, then the same picture with "PAUSED" over it. Nothing of the
// match is played or changed, so a match with pauses plays as one without.
void ShowPaused(World& w) {
  int detail = w.match.detailLevel;  // the wait's spare time is not the match's
  // lastFrameTime moves on here too, so the pause does not turn up as one long step when the match
  // resumes.
  PaceFrame(w.readouts.lastFrameTime, detail);
  for (int ship = 0; ship < 2; ++ship) SetEngineSound(ship, 0, 0, 0, {});  // engines quiet
  CurrentAudio().Service();
  DrawViewsAndMinimap(w);
  DrawPanel(w);
  DrawPausedText(w);
  Flip(0);
  SetBlend(3);
}

}  // namespace

std::int64_t PaceFrame(std::uint32_t& lastFrameTime, int& detail) {
  // Taken modulo 2^32, so the clock may wrap between the readings: from 4294967290 to 4 is 10 ms.
  const std::int64_t elapsed = static_cast<std::uint32_t>(ClockMs() - lastFrameTime);
  if (elapsed < kFramePeriod) {
    // A frame done in 10 ms has 6 to spare and adds 6 * 64 = 384 detail, up to kDetailMax.
    detail = static_cast<int>(
        std::min<std::int64_t>(kDetailMax, detail + (kFramePeriod - elapsed) * kDetailPerMs));
    const std::int64_t again = static_cast<std::uint32_t>(ClockMs() - lastFrameTime);
    SleepMs(static_cast<int>(kFramePeriod - std::min<std::int64_t>(again, kFramePeriod)));
  }
  const std::int64_t step = static_cast<std::uint32_t>(ClockMs() - lastFrameTime);
  lastFrameTime = ClockMs();
  return step;
}

float StepEffectLevel(float level, std::int64_t stepMs) {
  const double step = static_cast<double>(stepMs) / 1000;
  double next = level;
  if (IsDown(kKeyPadPlus)) next += step;
  if (IsDown(kKeyPadMinus)) next -= step;
  return static_cast<float>(std::clamp(next, 0.0, 1.0));
}

float ToggleSlowMotion(float timeScale) {
  // Swaps 1 and 0.125. Both, and 1.125, are exact in binary, so the scale returns to exactly 1,
  // which the test against 1.0f in RunFramePass needs.
  return 1.125f - timeScale;
}

std::int64_t PaceStep(std::uint32_t& lastFrameTime, FramePace& pace, std::int64_t longest,
                      bool keys) {
  const std::int64_t raw = PaceFrame(lastFrameTime, pace.detail);
  // PressCount stands first so that the press is read, and so dropped, even when keys is false.
  if (PressCount(kKeyF12) && keys) pace.timeScale = ToggleSlowMotion(pace.timeScale);
  // The cap applies to real time, then the scaled step is cut to whole ms: in slow motion 16 ms
  // give 2, and 7 ms give 0.
  const auto step =
      static_cast<std::int64_t>(static_cast<double>(std::min(raw, longest)) * pace.timeScale);
  if (keys) pace.effect = StepEffectLevel(pace.effect, step);
  return step;
}

void UpdateFrameStatistics(World& w) {
  Readouts& r = w.readouts;
  // The clock wraps, so "has the publication time passed" is asked through a difference.
  // nextSecond starts at 0, which no publication time can be, so the first pass publishes.
  if (r.nextSecond == 0 || static_cast<std::int32_t>(r.lastFrameTime - r.nextSecond) > 0) {
    // The next whole second: at 12345 it is 13000. The current frame is counted after the reset,
    // so it belongs to the new second.
    r.nextSecond = (r.lastFrameTime / 1000) * 1000 + 1000;
    r.shownFrameTimeMax = r.frameTimeMax;
    r.shownFrameTimeMin = r.frameTimeMin;
    r.shownFrameCount = r.frameCount;
    r.frameTimeMax = 0;
    r.frameTimeMin = 65535;
    r.frameCount = 0;
  }
  const int t = static_cast<int>(std::min<std::int64_t>(w.match.frameTime, 2147483647));
  ++r.frameCount;
  r.frameTimeMax = std::max(r.frameTimeMax, t);
  r.frameTimeMin = std::min(r.frameTimeMin, t);
}

void DrawViewsAndMinimap(World& w) {
  SetViewport(0, 0, w.scenery.screenWidth, w.scenery.screenHeight);
  Cls();
  Player::drawList(w.match, w.scenery);
  DrawMinimap(w);
}

void PlayFrame(World& w, const std::array<PilotActions, 2>* given) {
  Match& m = w.match;
  StepProjectiles(m, w.scenery);
  GiveActions(m, given != nullptr ? *given : ReadPilotActions(m.playerList));
  StepShips(m);
  // Drawn before StepContacts, so the picture shows the ships as StepShips left them; rumble and
  // sound wait until the last rule step is done with the events.
  DrawViewsAndMinimap(w);
  StepContacts(m);
  // What the frame did, heard and felt.
  RumbleForHits(m.events);
  PlayMatchSound(w);

  DrawPanel(w);
  Flip(0);
  SetBlend(3);
}

PassOutcome RunFramePass() {
  World& w = world();
  Match& m = w.match;
  if (std::optional<Leave> leave = LeaveRequested()) return {leave};
  if (IsDown(kKeyEsc)) return {Leave{Leave::Why::kQuit}};
  if (PressCount(kKeyTab) + PadPressCount(PadButton::kBack) > 0)
    w.readouts.showHelp = !w.readouts.showHelp;
  if (PressCount(kKeyF1))
    if (std::optional<Leave> leave = setKeys(*m.FindPlayer(ShipA().playerNumber))) return {leave};
  if (PressCount(kKeyF2))
    if (std::optional<Leave> leave = setKeys(*m.FindPlayer(ShipB().playerNumber))) return {leave};
  if (PauseKeyPressed(m)) w.readouts.paused = !w.readouts.paused;
  if (w.readouts.paused) {
    ShowPaused(w);
    return {};
  }

  FramePace pace{m.detailLevel, m.timeScale, m.effectLevel};
  const std::int64_t step =
      PaceStep(w.readouts.lastFrameTime, pace, std::numeric_limits<std::int64_t>::max(), true);
  m.detailLevel = pace.detail, m.timeScale = pace.timeScale, m.effectLevel = pace.effect;
  BeginFrame(m, step);
  UpdateFrameStatistics(w);
  const std::array<PilotActions, 2> actions = ReadPilotActions(m.playerList);
  RecordFrame({actions, static_cast<std::uint32_t>(std::clamp<std::int64_t>(step, 0, INT32_MAX)),
               m.detailLevel, m.effectLevel, m.timeScale != 1.0f});
  PlayFrame(w, &actions);
  return {};
}

MatchOutcome RunMatch() {
  bool resultShown = false;
  for (;;) {
    if (PassOutcome pass = RunFramePass(); !pass) return *pass.leave;
    if (!MatchShowsResult(world())) continue;
    // Presses from the match itself (A may fire) do not count: only those after the result.
    const int another = PressCount(kKeyEnter) + PadPressCount(PadButton::kA);
    const int title = PressCount(kKeyBackspace) + PadPressCount(PadButton::kB);
    // On the first pass with the result the counts above are read only to drop older presses.
    // Later, if both choices come in one pass, another match wins.
    if (!resultShown) {
      resultShown = true;
      continue;
    }
    if (another > 0) return AfterResult::kAnotherMatch;
    if (title > 0) return AfterResult::kTitle;
  }
}
