// Ships beyond the battlefield border take damage, projectiles there age faster. Called
// once per frame by the frame loop, after the ship collision.
#pragma once

struct Match;

constexpr int kFieldHalf = 4096;    // the battlefield border, in world units
constexpr int kWarningHalf = 3072;  // the warning line inside it

// Whether (x, y) lies beyond the square of that half side about the world origin.
inline bool OutsideSquare(double x, double y, double half) {
  return x < -half || x > half || y < -half || y > half;
}

void ApplyBorderRule(Match& match);
