#include "app/frame_loop.h"

#include <algorithm>

#include "app/battlefield_border.h"
#include "app/hit_rumble.h"
#include "app/key_binding.h"
#include "app/match_sound.h"
#include "app/panel.h"
#include "app/ship_collision.h"
#include "game/world.h"
#include "platform/key_codes.h"
#include "platform/platform.h"

namespace {

constexpr int kFramePeriod = 16;
constexpr int kDetailPerMs = 64;
constexpr int kSlowFrame = 20;

}  // namespace

std::int64_t PaceFrame(std::uint32_t& lastFrameTime, int& detail) {
  const std::int64_t elapsed = static_cast<std::uint32_t>(ClockMs() - lastFrameTime);
  if (elapsed < kFramePeriod) {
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

int LowerDetailAfter(std::int64_t stepMs, int detail) {
  if (stepMs > kSlowFrame)
    detail = static_cast<int>(
        std::max<std::int64_t>(kDetailMin, detail - (stepMs - kSlowFrame) * kDetailPerMs));
  return detail;
}

void UpdateFrameStatistics(World& w) {
  // The clock wraps, so "has the publication time passed" is asked through a difference.
  // nextSecond starts at 0, which no publication time can be, so the first pass publishes.
  if (w.nextSecond == 0 || static_cast<std::int32_t>(w.lastFrameTime - w.nextSecond) > 0) {
    w.nextSecond = (w.lastFrameTime / 1000) * 1000 + 1000;
    w.shownFrameTimeMax = w.frameTimeMax;
    w.shownFrameTimeMin = w.frameTimeMin;
    w.shownFrameCount = w.frameCount;
    w.frameTimeMax = 0;
    w.frameTimeMin = 65535;
    w.frameCount = 0;
  }
  const int t = static_cast<int>(std::min<std::int64_t>(w.frameTime, 2147483647));
  ++w.frameCount;
  w.frameTimeMax = std::max(w.frameTimeMax, t);
  w.frameTimeMin = std::min(w.frameTimeMin, t);
}

void DrawViewsAndMinimap(World& w) {
  SetViewport(0, 0, w.screenWidth, w.screenHeight);
  Cls();
  Player::drawList(w.playerList, w.shipList, w.particleList, w.starList, w.ammoList);
  DrawMinimap();
}

void PlayFrame(World& w, const std::array<PilotActions, 2>* given) {
  const float t = static_cast<float>(w.frameTime);
  Ammo::updateList(w.ammoList, t);
  if (given != nullptr) {
    int seat = 0;
    w.playerList.ForEach([&](Player& p) { p.actions = (*given)[std::min(seat++, 1)]; });
  } else {
    ReadPilotActions(w.playerList);
    FlyComputerPilots(w);
  }
  Player::updateList(w.playerList, t);
  Ship::updateList(w.shipList, t);
  Particle::updateList(w.particleList, t);

  w.detailLevel = std::max(LowerDetailAfter(w.frameTime, w.detailLevel), kDetailMin);

  DrawViewsAndMinimap(w);
  CollideShips();
  ApplyBorderRule();
  // What the pass did, heard and felt; then forgotten.
  RumbleForHits(w.events);
  PlayMatchSound(w);
  w.events.clear();

  DrawPanel();
  Flip(0);
  SetBlend(3);
}

bool RunFramePass() {
  World& w = world();
  if (IsDown(kKeyEsc) || CloseRequested()) return false;
  if (PressCount(kKeyTab) + PadPressCount(PadButton::kBack) > 0) w.showHelp = !w.showHelp;
  if (PressCount(kKeyF1)) setKeys(*ShipA().player);
  if (PressCount(kKeyF2)) setKeys(*ShipB().player);

  w.frameTime = PaceFrame(w.lastFrameTime, w.detailLevel);
  if (PressCount(kKeyF12)) w.timeScale = 1.125f - w.timeScale;
  w.frameTime = static_cast<std::int64_t>(static_cast<double>(w.frameTime) * w.timeScale);
  w.gameTime += w.frameTime;
  UpdateFrameStatistics(w);
  w.effectLevel = StepEffectLevel(w.effectLevel, w.frameTime);
  PlayFrame(w, nullptr);
  return true;
}

void RunFrameLoop() {
  while (RunFramePass()) {
  }
}
