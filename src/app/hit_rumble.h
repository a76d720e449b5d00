// A pad shakes when its ship is hit by a projectile or rams the other ship: the frame loop
// hands it the pass's events. The border's steady damage shakes nothing. Only the pads are
// touched, never the match.
#pragma once

#include <cstdint>

#include "game/game_events.h"

// Rumbles the pad of each player whose ship was hit in the pass, once, by the damage of all
// its hits together; not the pads whose bit is set in `felt` (bit n: pad n + 1).
void RumbleForHits(const GameEvents& events, std::uint8_t felt = 0);
// The ships hit in the pass: bit n for ship n + 1.
std::uint8_t ShipsHit(const GameEvents& events);

// How hard and how long a hit of that many life points shakes the pad: the square root of
// the damage against a bomb's, so a laser shot is felt and a bomb shakes fully.
struct RumbleStrength {
  float strength;
  int ms;
};
RumbleStrength RumbleFor(double damage);
