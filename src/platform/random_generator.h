// The random numbers of a match: a Mersenne Twister (the sequence of std::mt19937) with the
// game's two ways of drawing. A plain value: copying it copies its whole state, so a saved
// match draws the same numbers again after a restore.
//
// The state is refilled 624 numbers at a time in vector code, eight words at a time on
// processors with AVX2 (wide_vectors.h); a draw is then a load and the tempering. Bursts of
// sparks draw tens of thousands of numbers in a frame.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

class RandomGenerator {
 public:
  RandomGenerator() { Seed(1); }
  // The state std::mt19937 has after seed(seed).
  void Seed(std::uint32_t seed);
  // [min, max); max itself never, even where rounding to float would reach it.
  float Float(float min, float max) { return FloatOf(Next(), min, max); }
  // [min, max], either order.
  int Int(int min, int max) { return IntOf(Next(), min, max); }
  // The next raw 32-bit number, as std::mt19937's operator() gives it.
  std::uint32_t Next() {
    if (next_ >= kStateSize) [[unlikely]]
      Refill();
    std::uint32_t y = state_[next_++];
    Temper(y);
    return y;
  }
  // The next n raw numbers, as n calls of Next give them, in one pass over the state.
  void Fill(std::uint32_t* out, std::size_t n);
  // The same numbers before their tempering, which Temper then applies: for numbers
  // drawn on one thread and tempered on others.
  void FillUntempered(std::uint32_t* out, std::size_t n);
  // Float and Int of a raw number: what the draws give when Next gives `raw`, so that
  // numbers drawn in bulk (Fill) make the same values.
  static float FloatOf(std::uint32_t raw, float min, float max) {
    const double u = static_cast<double>(raw) * (1.0 / 4294967296.0);  // [0, 1)
    float v = static_cast<float>(min + (static_cast<double>(max) - min) * u);
    // Rounding to float may reach max itself; keep the upper end open.
    if (min < max && v >= max) [[unlikely]]
      v = std::nextafter(max, min);
    return v;
  }
  // Four lanes of vector registers, for numbers drawn in bulk.
  using Words4 = std::uint32_t __attribute__((vector_size(16)));
  // The tempering Next applies to a word of state, in place: on one word, or on a vector of
  // words drawn by FillUntempered (by reference: a wide vector passed by value would change
  // the calling convention between builds).
  template <class W>
  [[gnu::always_inline]] static void Temper(W& y) {
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
  }
  using Floats4 = float __attribute__((vector_size(16)));
  // FloatOf of each of four raw numbers: the same operations on four lanes.
  static Floats4 FloatsOf(Words4 raw, float min, float max) {
    using Wide4 = std::uint64_t __attribute__((vector_size(32)));
    using Doubles4 = double __attribute__((vector_size(32)));
    using Mask4 = std::int32_t __attribute__((vector_size(16)));
    // 2^52 + raw, exactly, less 2^52: the raw number as a double.
    const Wide4 wide = __builtin_convertvector(raw, Wide4) | 0x4330000000000000u;
    const Doubles4 u = (__builtin_bit_cast(Doubles4, wide) - 0x1p52) * (1.0 / 4294967296.0);
    Floats4 v = __builtin_convertvector(min + (static_cast<double>(max) - min) * u, Floats4);
    if (min < max) {
      const Mask4 reached = v >= max;
      const Floats4 below = Floats4{} + std::nextafter(max, min);
      v = reached ? below : v;
    }
    return v;
  }
  // FloatOf of raw[0], raw[stride], raw[2 stride] and raw[3 stride], into out[0..3].
  static void FloatsOf(const std::uint32_t* raw, std::size_t stride, float min, float max,
                       float* out) {
    const Words4 r = {raw[0], raw[stride], raw[2 * stride], raw[3 * stride]};
    const Floats4 v = FloatsOf(r, min, max);
    std::memcpy(out, &v, sizeof v);
  }
  // IntOf of each of four raw numbers: the same operations on four lanes.
  using Ints4 = std::int32_t __attribute__((vector_size(16)));
  static Ints4 IntsOf(Words4 raw, int min, int max) {
    using Wide4 = std::uint64_t __attribute__((vector_size(32)));
    using Long4 = std::int64_t __attribute__((vector_size(32)));
    if (min > max) std::swap(min, max);
    const std::uint64_t range =
        static_cast<std::uint64_t>(static_cast<std::int64_t>(max) - min) + 1;
    const Wide4 pick = (__builtin_convertvector(raw, Wide4) * range) >> 32;
    return __builtin_convertvector(static_cast<std::int64_t>(min) + (Long4)pick, Ints4);
  }
  static int IntOf(std::uint32_t raw, int min, int max) {
    if (min > max) std::swap(min, max);
    const std::uint64_t range =
        static_cast<std::uint64_t>(static_cast<std::int64_t>(max) - min) + 1;
    const std::uint64_t pick = (static_cast<std::uint64_t>(raw) * range) >> 32;
    return static_cast<int>(min + static_cast<std::int64_t>(pick));
  }
  // A fingerprint of the state: the next two draws, taken from a copy.
  std::uint64_t Fingerprint() const;

  bool operator==(const RandomGenerator&) const = default;

 private:
  static constexpr std::uint32_t kStateSize = 624;
  // Replaces all 624 words of state by the next ones.
  void Refill();

  std::array<std::uint32_t, kStateSize> state_;
  std::uint32_t next_ = kStateSize;  // the word the next draw tempers
};
