#include "platform/random_generator.h"

#include <algorithm>
#include <cstring>

#include "platform/wide_vectors.h"

namespace {

constexpr std::uint32_t kStateWords = 624;
constexpr std::uint32_t kShift = 397;  // the twist's far word, ahead of the one replaced
constexpr std::uint32_t kUpper = 0x80000000u;
constexpr std::uint32_t kMatrix = 0x9908B0DFu;

// Eight words in vector registers: one register with AVX2, two without. Passed by
// reference: by value their ABI depends on the target.
using Words8 = std::uint32_t __attribute__((vector_size(32)));

// The new word from the word replaced (its top bit), the one after it (its low 31 bits)
// and the far word; no branch, so that it runs on eight lanes alike.
template <class W>
[[gnu::always_inline]] inline void Twist(const W& word, const W& after, const W& far, W& out) {
  const W y = (word & kUpper) | (after & ~kUpper);
  out = far ^ (y >> 1) ^ ((W{} - (y & 1u)) & kMatrix);
}
inline std::uint32_t Twist(std::uint32_t word, std::uint32_t after, std::uint32_t far) {
  std::uint32_t out;
  Twist(word, after, far, out);
  return out;
}

// Words i, i + 1, ..., i + 7 of the state replaced, each by Twist(i, i + 1, far), the far
// words from `far` on. The eight are read before any is written: within eight words no
// twist reads a word replaced before it.
[[gnu::always_inline]] inline void TwistEight(std::uint32_t* x, std::uint32_t i,
                                              const std::uint32_t* far) {
  Words8 word, after, farWords, out;
  std::memcpy(&word, x + i, sizeof word), std::memcpy(&after, x + i + 1, sizeof after);
  std::memcpy(&farWords, far, sizeof farWords);
  Twist(word, after, farWords, out);
  std::memcpy(x + i, &out, sizeof out);
}

// Word i becomes Twist(i, i + 1, i + 397 mod 624), in order of i: the first 227 take the
// far word not yet replaced, the others the one replaced earlier in this pass (at least 227
// words back, so never within the same eight).
[[gnu::always_inline]] inline void TwistState(std::uint32_t* x) {
  constexpr std::uint32_t kFirst = kStateWords - kShift;  // 227
  std::uint32_t i = 0;
  for (; i + 8 <= kFirst; i += 8) TwistEight(x, i, x + i + kShift);
  for (; i < kFirst; ++i) x[i] = Twist(x[i], x[i + 1], x[i + kShift]);
  for (; i + 8 <= kStateWords - 1; i += 8) TwistEight(x, i, x + i - kFirst);
  for (; i < kStateWords - 1; ++i) x[i] = Twist(x[i], x[i + 1], x[i - kFirst]);
  x[kStateWords - 1] = Twist(x[kStateWords - 1], x[0], x[kShift - 1]);
}

// out[i] = the tempering of from[i], for i < n.
[[gnu::always_inline]] inline void TemperWords(const std::uint32_t* from, std::uint32_t* out,
                                               std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    Words8 y;
    std::memcpy(&y, from + i, sizeof y);
    RandomGenerator::Temper(y);
    std::memcpy(out + i, &y, sizeof y);
  }
  for (; i < n; ++i) {
    std::uint32_t y = from[i];
    RandomGenerator::Temper(y);
    out[i] = y;
  }
}

void TwistStatePlain(std::uint32_t* x) {
  TwistState(x);
}
ORVANDEL_WIDE_TARGET void TwistStateWide(std::uint32_t* x) {
  TwistState(x);
}
void TemperWordsPlain(const std::uint32_t* from, std::uint32_t* out, std::size_t n) {
  TemperWords(from, out, n);
}
ORVANDEL_WIDE_TARGET void TemperWordsWide(const std::uint32_t* from, std::uint32_t* out,
                                          std::size_t n) {
  TemperWords(from, out, n);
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

void RandomGenerator::Refill() {
  static_assert(kStateSize == kStateWords);
  if (WideVectors())
    TwistStateWide(state_.data());
  else
    TwistStatePlain(state_.data());
  next_ = 0;
}

void RandomGenerator::Fill(std::uint32_t* out, std::size_t n) {
  const bool wide = WideVectors();
  while (n > 0) {
    if (next_ >= kStateSize) Refill();
    const std::size_t words = std::min<std::size_t>(n, kStateSize - next_);
    const std::uint32_t* from = state_.data() + next_;
    if (wide)
      TemperWordsWide(from, out, words);
    else
      TemperWordsPlain(from, out, words);
    next_ += static_cast<std::uint32_t>(words);
    out += words, n -= words;
  }
}

void RandomGenerator::FillUntempered(std::uint32_t* out, std::size_t n) {
  while (n > 0) {
    if (next_ >= kStateSize) Refill();
    const std::size_t words = std::min<std::size_t>(n, kStateSize - next_);
    std::memcpy(out, state_.data() + next_, words * sizeof *out);
    next_ += static_cast<std::uint32_t>(words);
    out += words, n -= words;
  }
}

std::uint64_t RandomGenerator::Fingerprint() const {
  RandomGenerator copy = *this;
  const std::uint64_t high = copy.Next();
  return high << 32 | copy.Next();
}
