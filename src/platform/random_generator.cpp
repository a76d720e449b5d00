#include "platform/random_generator.h"

std::uint64_t RandomGenerator::Fingerprint() const {
  std::mt19937 copy = engine_;
  const std::uint64_t high = copy();
  return high << 32 | copy();
}
