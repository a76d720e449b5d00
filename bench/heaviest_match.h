// The heaviest state a match reaches in the benchmarks: 1,000 projectiles in flight and
// 100,000 sparks, drawn from the match's own generator.
#pragma once

#include <cstdint>

#include "game/match.h"

inline void BuildHeaviest(Match& m) {
  RandomGenerator& r = m.random;
  for (int i = 0; i < 1000; ++i) {
    Ammo a = Ammo::Create(r, r.Float(-500, 500), r.Float(-300, 300), r.Float(0, 360),
                          r.Float(-300, 300), r.Float(-300, 300), static_cast<std::uint8_t>(i % 3));
    if (a.ammoType == kBombs) a.sourceShip = 1 + i % 2;
    m.ammoList.AddLast(a);
  }
  for (int i = 0; i < 100000; ++i)
    m.particleList.AddLast(Particle::Create(r.Float(-700, 700), r.Float(-400, 400),
                                            r.Float(-60, 60), r.Float(-60, 60), 255,
                                            r.Float(0, 255), 0, r.Float(2000, 6000), i % 2));
}
