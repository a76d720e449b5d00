// The random numbers of a match: a Mersenne Twister with the game's two ways of drawing.
// A plain value: copying it copies its whole state, so a saved match draws the same numbers
// again after a restore.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <utility>

class RandomGenerator {
 public:
  void Seed(std::uint32_t seed) { engine_.seed(seed); }
  // [min, max); max itself never, even where rounding to float would reach it. Inline:
  // bursts of sparks draw tens of thousands in a frame.
  float Float(float min, float max) {
    const double u = static_cast<double>(engine_()) * (1.0 / 4294967296.0);  // [0, 1)
    float v = static_cast<float>(min + (static_cast<double>(max) - min) * u);
    // Rounding to float may reach max itself; keep the upper end open.
    if (min < max && v >= max) [[unlikely]]
      v = std::nextafter(max, min);
    return v;
  }
  // [min, max], either order.
  int Int(int min, int max) {
    if (min > max) std::swap(min, max);
    const std::uint64_t range =
        static_cast<std::uint64_t>(static_cast<std::int64_t>(max) - min) + 1;
    const std::uint64_t pick = (static_cast<std::uint64_t>(engine_()) * range) >> 32;
    return static_cast<int>(min + static_cast<std::int64_t>(pick));
  }
  // A fingerprint of the state: the next two draws, taken from a copy.
  std::uint64_t Fingerprint() const;

  bool operator==(const RandomGenerator&) const = default;

 private:
  std::mt19937 engine_{1};
};
