// The match's generator against std::mt19937: the same raw numbers, the same Float and Int
// results, and copies that carry the whole state.
#include "platform/random_generator.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "both_builds.h"

namespace {

// The drawing rules written over std::mt19937, as the generator computed them before it
// had a state of its own.
float ReferenceFloat(std::mt19937& engine, float min, float max) {
  const double u = static_cast<double>(engine()) * (1.0 / 4294967296.0);
  float v = static_cast<float>(min + (static_cast<double>(max) - min) * u);
  if (min < max && v >= max) v = std::nextafter(max, min);
  return v;
}

int ReferenceInt(std::mt19937& engine, int min, int max) {
  if (min > max) std::swap(min, max);
  const std::uint64_t range = static_cast<std::uint64_t>(static_cast<std::int64_t>(max) - min) + 1;
  const std::uint64_t pick = (static_cast<std::uint64_t>(engine()) * range) >> 32;
  return static_cast<int>(min + static_cast<std::int64_t>(pick));
}

constexpr std::uint32_t kSeeds[] = {0, 1, 2, 5489, 99, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
constexpr int kDraws = 624 * 5 + 17;  // several refills, ending inside a block

// On both builds of the refill.
TEST(RandomGeneratorTest, RawNumbersAreThoseOfMt19937) {
  std::mt19937 seeds(20261217);
  std::vector<std::uint32_t> all(std::begin(kSeeds), std::end(kSeeds));
  for (int i = 0; i < 200; ++i) all.push_back(static_cast<std::uint32_t>(seeds()));
  OnBothBuilds([&] {
    for (std::uint32_t seed : all) {
      RandomGenerator random;
      random.Seed(seed);
      std::mt19937 reference(seed);
      for (int i = 0; i < kDraws; ++i) {
        const std::uint32_t expected = static_cast<std::uint32_t>(reference());
        ASSERT_EQ(random.Next(), expected) << "seed " << seed << ", draw " << i;
      }
    }
  });
}

TEST(RandomGeneratorTest, UnseededIsSeedOne) {
  RandomGenerator unseeded, one;
  one.Seed(1);
  EXPECT_EQ(unseeded, one);
  std::mt19937 reference(1);
  EXPECT_EQ(unseeded.Next(), static_cast<std::uint32_t>(reference()));
}

// Ranges with both ends open or reached by rounding, reversed, empty, and the extremes.
TEST(RandomGeneratorTest, FloatAndIntGiveTheSameBitsAsBefore) {
  struct FloatRange {
    float min, max;
  };
  constexpr FloatRange kFloats[] = {{0, 360}, {-2, 2},  {16, 1024},      {0, 1e-30f},
                                    {5, 5},   {360, 0}, {-1e30f, 1e30f}, {1, 1.0000001f}};
  struct IntRange {
    int min, max;
  };
  constexpr IntRange kInts[] = {
      {0, 127}, {127, 255}, {1000, 10000}, {7, 7}, {255, 128}, {INT32_MIN, INT32_MAX}, {-5, 5}};
  for (std::uint32_t seed : kSeeds) {
    RandomGenerator random;
    random.Seed(seed);
    std::mt19937 reference(seed);
    for (int i = 0; i < kDraws; ++i) {
      const FloatRange& f = kFloats[i % std::size(kFloats)];
      const float got = random.Float(f.min, f.max),
                  expected = ReferenceFloat(reference, f.min, f.max);
      ASSERT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(expected))
          << "seed " << seed << ", draw " << i;
      const IntRange& n = kInts[i % std::size(kInts)];
      ASSERT_EQ(random.Int(n.min, n.max), ReferenceInt(reference, n.min, n.max))
          << "seed " << seed << ", draw " << i;
    }
  }
}

// A copy taken anywhere in a block, or at its very end, draws what the original draws; the
// fingerprint is the next two draws and leaves the state alone.
TEST(RandomGeneratorTest, CopiesEqualityAndFingerprint) {
  for (int taken : {0, 1, 623, 624, 625, 1500}) {
    RandomGenerator random;
    random.Seed(42);
    for (int i = 0; i < taken; ++i) random.Next();
    RandomGenerator copy = random;
    EXPECT_EQ(copy, random);
    const std::uint64_t print = random.Fingerprint();
    EXPECT_EQ(copy, random) << "taken " << taken;
    const std::uint64_t high = random.Next();
    EXPECT_NE(copy, random) << "taken " << taken;
    EXPECT_EQ(print, high << 32 | random.Next()) << "taken " << taken;
    for (int i = 0; i < 700; ++i) copy.Next();
    for (int i = 0; i < 698; ++i) random.Next();
    EXPECT_EQ(copy, random) << "taken " << taken;
  }
  RandomGenerator a, b;
  a.Seed(3), b.Seed(4);
  EXPECT_NE(a, b);
  b.Seed(3);
  EXPECT_EQ(a, b);
}

// Four floats made at once from numbers drawn in bulk are the four FloatOf makes, for the
// ranges the game draws and the edges: the ends of the raw numbers, ranges where rounding
// reaches the upper end, empty and reversed ranges.
TEST(RandomGeneratorTest, FloatsOfFourAreFloatOfEach) {
  constexpr float kRanges[][2] = {{0, 360},   {0, 4},      {0, 63},         {-2, 2},
                                  {16, 1024}, {0, 1},      {1, 1.0000001f}, {5, 5},
                                  {360, 0},   {0, 1e-30f}, {-1e30f, 1e30f}};
  std::vector<std::uint32_t> raw = {0,          1,          0x7FFFFFFF, 0x80000000,
                                    0xFFFFFF7F, 0xFFFFFF80, 0xFFFFFFFE, 0xFFFFFFFF};
  std::mt19937 more(31);
  while (raw.size() < 4000) raw.push_back(static_cast<std::uint32_t>(more()));
  for (const auto& range : kRanges) {
    for (std::size_t stride : {1, 6}) {
      for (std::size_t i = 0; i + 3 * stride < raw.size(); i += 4 * stride) {
        float four[4];
        RandomGenerator::FloatsOf(raw.data() + i, stride, range[0], range[1], four);
        for (std::size_t lane = 0; lane < 4; ++lane) {
          const float one = RandomGenerator::FloatOf(raw[i + lane * stride], range[0], range[1]);
          ASSERT_EQ(std::bit_cast<std::uint32_t>(four[lane]), std::bit_cast<std::uint32_t>(one))
              << range[0] << ".." << range[1] << ", raw " << raw[i + lane * stride];
        }
      }
    }
  }
}

// Four ints made at once are the four IntOf makes, for the ranges the sparks use and the
// edges: the ends of the raw numbers, one-value, reversed and the widest ranges.
TEST(RandomGeneratorTest, IntsOfFourAreIntOfEach) {
  constexpr int kRanges[][2] = {{127, 255},    {128, 255}, {100, 600}, {0, 127},
                                {1000, 10000}, {7, 7},     {255, 128}, {INT32_MIN, INT32_MAX},
                                {-5, 5}};
  std::vector<std::uint32_t> raw = {0,          1,          0x7FFFFFFF, 0x80000000,
                                    0xFFFFFF7F, 0xFFFFFF80, 0xFFFFFFFE, 0xFFFFFFFF};
  std::mt19937 more(37);
  while (raw.size() < 4000) raw.push_back(static_cast<std::uint32_t>(more()));
  for (const auto& range : kRanges) {
    for (std::size_t i = 0; i + 4 <= raw.size(); i += 4) {
      const RandomGenerator::Words4 four = {raw[i], raw[i + 1], raw[i + 2], raw[i + 3]};
      const RandomGenerator::Ints4 got = RandomGenerator::IntsOf(four, range[0], range[1]);
      for (std::size_t lane = 0; lane < 4; ++lane)
        ASSERT_EQ(got[lane], RandomGenerator::IntOf(raw[i + lane], range[0], range[1]))
            << range[0] << ".." << range[1] << ", raw " << raw[i + lane];
    }
  }
}

// Numbers drawn in bulk are the numbers drawn one by one, wherever the bulk starts and ends
// in the state's blocks of 624 and in the eights it tempers at once, and the draws after it
// go on from the same place; on both builds.
TEST(RandomGeneratorTest, FillDrawsWhatNextWould) {
  const struct {
    int before;
    std::size_t n;
  } cases[] = {{0, 0},   {0, 1},   {0, 7},   {0, 8},    {0, 9},    {3, 17},   {0, 624},
               {0, 625}, {623, 1}, {623, 2}, {617, 15}, {5, 2000}, {624, 624}};
  OnBothBuilds([&] {
    for (const auto& c : cases) {
      RandomGenerator random;
      random.Seed(4242);
      std::mt19937 reference(4242);
      for (int i = 0; i < c.before; ++i) random.Next(), reference();
      std::vector<std::uint32_t> drawn(c.n + 1, 0);
      random.Fill(drawn.data(), c.n);
      drawn[c.n] = random.Next();
      for (std::size_t i = 0; i <= c.n; ++i)
        ASSERT_EQ(drawn[i], static_cast<std::uint32_t>(reference()))
            << c.before << " then " << c.n << ": number " << i;
    }
  });
}

// Numbers drawn before their tempering, then tempered four at a time, are the numbers drawn
// one by one, and the generator is left where those leave it.
TEST(RandomGeneratorTest, UntemperedDrawsTemperedAreWhatNextWould) {
  for (const std::size_t n : {0, 3, 4, 624, 1251}) {
    RandomGenerator random, reference;
    random.Seed(99), reference.Seed(99);
    for (int i = 0; i < 5; ++i) random.Next(), reference.Next();
    std::vector<std::uint32_t> drawn(n / 4 * 4 + 4, 0);
    random.FillUntempered(drawn.data(), n);
    for (std::size_t i = 0; i < n; i += 4) {
      RandomGenerator::Words4 four;
      std::memcpy(&four, drawn.data() + i, sizeof four);
      RandomGenerator::Temper(four);
      for (std::size_t lane = 0; lane < 4 && i + lane < n; ++lane)
        ASSERT_EQ(four[lane], reference.Next()) << n << ": number " << i + lane;
    }
    EXPECT_EQ(random, reference) << n;
  }
}

}  // namespace
