// The match's global state: the five object lists, the pictures, the screen geometry, the
// clocks and the settings. One instance lives for the run; world() reaches it, and
// ResetWorld() gives tests a fresh one.
#pragma once

#include <cstdint>

#include "game/ammo.h"
#include "game/computer_pilot.h"
#include "game/game_events.h"
#include "game/particle.h"
#include "game/particle_list.h"
#include "game/player.h"
#include "game/ship.h"
#include "game/star.h"
#include "game/tlist.h"
#include "platform/image.h"

constexpr int kDetailMin = 4096;
constexpr int kDetailMax = 65536;
constexpr int kFieldHalf = 4096;    // the battlefield border, in world units
constexpr int kWarningHalf = 3072;  // the warning line inside it

// Whether (x, y) lies beyond the square of that half side about the world origin.
inline bool OutsideSquare(double x, double y, double half) {
  return x < -half || x > half || y < -half || y > half;
}

struct World {
  TList<Player> playerList;
  TList<Ship> shipList;
  TList<Ammo> ammoList;
  ParticleList particleList;
  TList<Star> starList;
  TImage starsImage;
  TImage ammoImage;
  TImage shipImages[2];

  int screenWidth = 0;
  int screenHeight = 0;
  int viewHeight = 0;
  int minimapX0 = 0, minimapY0 = 0, minimapX1 = 0, minimapY1 = 0;
  int fieldWidth = 8192;
  int fieldHeight = 8192;
  int minimapScaleX = 0, minimapScaleY = 0;

  bool showHelp = false;
  bool defaultKeys = true;
  float timeScale = 1.0f;
  float effectLevel = 1.0f;
  int detailLevel = 16384;

  // Clock readings are 32-bit and wrap; they are only compared through differences.
  std::uint32_t lastFrameTime = 0;
  std::int64_t frameTime = 0;  // this frame's step in whole ms, after slow motion
  std::int64_t gameTime = 0;
  std::uint32_t nextSecond = 0;
  int frameTimeMax = 0, frameTimeMin = 0, frameCount = 0;
  int shownFrameTimeMax = 0, shownFrameTimeMin = 0, shownFrameCount = 0;

  ComputerPilots computerPilots;  // empty seats unless asked for at start
  GameEvents events;              // this pass's, until the frame loop empties them
};

World& world();
void ResetWorld();

// Player 1's ship is the first of shipList, player 2's the last.
inline Ship& ShipA() {
  return *world().shipList.First();
}
inline Ship& ShipB() {
  return *world().shipList.Last();
}
