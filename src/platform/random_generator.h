// The random numbers of a match: a Mersenne Twister with the game's two ways of drawing.
// A plain value: copying it copies its whole state, so a saved match draws the same numbers
// again after a restore.
#pragma once

#include <cstdint>
#include <random>

class RandomGenerator {
 public:
  void Seed(std::uint32_t seed) { engine_.seed(seed); }
  // [min, max); max itself never, even where rounding to float would reach it.
  float Float(float min, float max);
  // [min, max], either order.
  int Int(int min, int max);
  // A fingerprint of the state: the next two draws, taken from a copy.
  std::uint64_t Fingerprint() const;

  bool operator==(const RandomGenerator&) const = default;

 private:
  std::mt19937 engine_{1};
};
