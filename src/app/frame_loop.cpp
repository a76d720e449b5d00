#include "app/frame_loop.h"

#include <algorithm>

#include "app/battlefield_border.h"
#include "app/hit_rumble.h"
#include "app/key_binding.h"
#include "app/panel.h"
#include "app/ship_collision.h"
#include "game/world.h"
#include "platform/key_codes.h"
#include "platform/platform.h"

namespace {

constexpr int kFramePeriod = 16;
constexpr int kDetailPerMs = 64;
constexpr int kSlowFrame = 20;

void PaceAndMeasure(World& w) {
  std::int64_t elapsed = static_cast<std::uint32_t>(ClockMs() - w.lastFrameTime);
  if (elapsed < kFramePeriod) {
    w.detailLevel =
        std::min<std::int64_t>(kDetailMax, w.detailLevel + (kFramePeriod - elapsed) * kDetailPerMs);
    std::int64_t again = static_cast<std::uint32_t>(ClockMs() - w.lastFrameTime);
    SleepMs(static_cast<int>(kFramePeriod - std::min<std::int64_t>(again, kFramePeriod)));
  }
  w.frameTime = static_cast<std::uint32_t>(ClockMs() - w.lastFrameTime);
  w.lastFrameTime = ClockMs();
}

void UpdateStatistics(World& w) {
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

void UpdateEffectLevel(World& w) {
  const double step = static_cast<double>(w.frameTime) / 1000;
  double level = w.effectLevel;
  if (IsDown(kKeyPadPlus)) level += step;
  if (IsDown(kKeyPadMinus)) level -= step;
  w.effectLevel = static_cast<float>(std::clamp(level, 0.0, 1.0));
}

}  // namespace

void UpdateFrameStatistics(World& w) {
  UpdateStatistics(w);
}

void DrawViewsAndMinimap(World& w) {
  SetViewport(0, 0, w.screenWidth, w.screenHeight);
  Cls();
  Player::drawList(w.playerList, w.shipList, w.particleList, w.starList, w.ammoList);
  DrawMinimap();
}

void PlayFrame(World& w, const std::array<PilotActions, 2>* given) {
  const float t = static_cast<float>(w.frameTime);
  const ShipHealth beforeHits = ReadShipHealth();
  Ammo::updateList(w.ammoList, t);
  RumbleForHits(beforeHits);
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

  if (w.frameTime > kSlowFrame)
    w.detailLevel = static_cast<int>(std::max<std::int64_t>(
        kDetailMin, w.detailLevel - (w.frameTime - kSlowFrame) * kDetailPerMs));
  w.detailLevel = std::max(w.detailLevel, kDetailMin);

  DrawViewsAndMinimap(w);
  const ShipHealth beforeCollision = ReadShipHealth();
  CollideShips();
  RumbleForHits(beforeCollision);
  ApplyBorderRule();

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

  PaceAndMeasure(w);
  if (PressCount(kKeyF12)) w.timeScale = 1.125f - w.timeScale;
  w.frameTime = static_cast<std::int64_t>(static_cast<double>(w.frameTime) * w.timeScale);
  w.gameTime += w.frameTime;
  UpdateStatistics(w);
  UpdateEffectLevel(w);
  PlayFrame(w, nullptr);
  return true;
}

void RunFrameLoop() {
  while (RunFramePass()) {
  }
}
