#include "platform/random_generator.h"

#include <cmath>
#include <utility>

float RandomGenerator::Float(float min, float max) {
  double u = static_cast<double>(engine_()) * (1.0 / 4294967296.0);  // [0, 1)
  float v = static_cast<float>(min + (static_cast<double>(max) - min) * u);
  // Rounding to float may reach max itself; keep the upper end open.
  if (min < max && v >= max) v = std::nextafter(max, min);
  return v;
}

int RandomGenerator::Int(int min, int max) {
  if (min > max) std::swap(min, max);
  std::uint64_t range = static_cast<std::uint64_t>(static_cast<std::int64_t>(max) - min) + 1;
  std::uint64_t pick = (static_cast<std::uint64_t>(engine_()) * range) >> 32;
  return static_cast<int>(min + static_cast<std::int64_t>(pick));
}

std::uint64_t RandomGenerator::Fingerprint() const {
  std::mt19937 copy = engine_;
  const std::uint64_t high = copy();
  return high << 32 | copy();
}
