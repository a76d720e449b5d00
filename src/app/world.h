// The running program's match, in the one place that owns it: the match itself (what
// decides play), its scenery (what stays the same while it plays) and the readouts that
// only show it. world() reaches it; ResetWorld() starts afresh.
#pragma once

#include <cstdint>

#include "app/match_sound.h"
#include "game/match.h"
#include "game/scenery.h"

// What the screen shows about the match and the program, never read by the rules.
struct Readouts {
  bool showHelp = false;
  bool paused = false;      // no game time passes; the picture stays with "PAUSED" over it
  bool defaultKeys = true;  // no key chosen anew since the start

  // Clock readings are 32-bit and wrap; they are only compared through differences.
  std::uint32_t lastFrameTime = 0;
  std::uint32_t nextSecond = 0;
  int frameTimeMax = 0, frameTimeMin = 0, frameCount = 0;
  int shownFrameTimeMax = 0, shownFrameTimeMin = 0, shownFrameCount = 0;

  MatchSoundState sound;  // when the beeps and warnings last sounded
};

struct World {
  Match match;
  Scenery scenery;
  Readouts readouts;
};

World& world();
// A new world, whose match draws on from where the random numbers in use stand; its
// generator is the one the platform's random operations act on from now.
void ResetWorld();

// Player 1's ship is the first of the match's ships, player 2's the last.
inline Ship& ShipA() {
  return *world().match.ShipA();
}
inline Ship& ShipB() {
  return *world().match.ShipB();
}
// The player who flies that ship.
inline Player& PlayerOf(const Ship& ship) {
  return *world().match.FindPlayer(ship.playerNumber);
}
