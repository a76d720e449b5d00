#include "platform/random_generator.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint32_t kShift = 397;  // the twist's far word, ahead of the one replaced
constexpr std::uint32_t kUpper = 0x80000000u;
constexpr std::uint32_t kMatrix = 0x9908B0DFu;

using Words4 = std::uint32_t __attribute__((vector_size(16)));

// The new word from the word replaced (its top bit), the one after it (its low 31 bits)
// and the far word; no branch, so the loops below vectorize.
inline std::uint32_t Twist(std::uint32_t word, std::uint32_t after, std::uint32_t far) {
  const std::uint32_t y = (word & kUpper) | (after & ~kUpper);
  return far ^ (y >> 1) ^ ((0u - (y & 1u)) & kMatrix);
}

}  // namespace

void RandomGenerator::Seed(std::uint32_t seed) {
  state_[0] = seed;
  for (std::uint32_t i = 1; i < kStateSize; ++i) {
    const std::uint32_t prev = state_[i - 1];
    state_[i] = 1812433253u * (prev ^ (prev >> 30)) + i;
  }
  next_ = kStateSize;
}

// Word i becomes Twist(i, i + 1, i + 397 mod 624), in order of i: the first 227 take the
// far word not yet replaced, the others the one replaced earlier in this pass. Each loop
// reads only words its own earlier steps no longer write, so it runs four words at a time;
// the first stops at a multiple of four (224) so the compiler needs no remainder loop.
void RandomGenerator::Refill() {
  constexpr std::uint32_t kFirst = kStateSize - kShift;  // 227
  constexpr std::uint32_t kFirstBlocks = kFirst / 4 * 4;
  std::uint32_t* x = state_.data();
  for (std::uint32_t i = 0; i < kFirstBlocks; ++i) x[i] = Twist(x[i], x[i + 1], x[i + kShift]);
  for (std::uint32_t i = kFirstBlocks; i < kFirst; ++i) x[i] = Twist(x[i], x[i + 1], x[i + kShift]);
  for (std::uint32_t i = kFirst; i < kStateSize - 1; ++i)
    x[i] = Twist(x[i], x[i + 1], x[i - kFirst]);
  x[kStateSize - 1] = Twist(x[kStateSize - 1], x[0], x[kShift - 1]);
  next_ = 0;
}

void RandomGenerator::Fill(std::uint32_t* out, std::size_t n) {
  while (n > 0) {
    if (next_ >= kStateSize) Refill();
    const std::size_t words = std::min<std::size_t>(n, kStateSize - next_);
    const std::uint32_t* from = state_.data() + next_;
    // Four words at a time in vector registers, the same operations on each lane.
    std::size_t i = 0;
    for (; i + 4 <= words; i += 4) {
      Words4 y;
      std::memcpy(&y, from + i, sizeof y);
      y ^= y >> 11;
      y ^= (y << 7) & 0x9D2C5680u;
      y ^= (y << 15) & 0xEFC60000u;
      y ^= y >> 18;
      std::memcpy(out + i, &y, sizeof y);
    }
    for (; i < words; ++i) out[i] = Temper(from[i]);
    next_ += static_cast<std::uint32_t>(words);
    out += words, n -= words;
  }
}

std::uint64_t RandomGenerator::Fingerprint() const {
  RandomGenerator copy = *this;
  const std::uint64_t high = copy.Next();
  return high << 32 | copy.Next();
}
