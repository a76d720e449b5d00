// A pad shakes when its ship is hit by a projectile or rams the other ship. The frame loop
// reads both ships' health before those steps and compares after them; the border's
// steady damage shakes nothing. Only the pads are touched, never the match.
#pragma once

struct Match;

struct ShipHealth {
  float lifePoints[2] = {0, 0};  // ship A, ship B
};

ShipHealth ReadShipHealth(const Match& match);
// Rumbles the pad of each player whose ship lost life points since `before`.
void RumbleForHits(const ShipHealth& before, const Match& match);

// How hard and how long a hit of that many life points shakes the pad: the square root of
// the damage against a bomb's, so a laser shot is felt and a bomb shakes fully.
struct RumbleStrength {
  float strength;
  int ms;
};
RumbleStrength RumbleFor(double damage);
