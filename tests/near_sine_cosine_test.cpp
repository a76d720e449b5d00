// The quick sine and cosine: their distance from the C library's values, and the test that
// tells when a float rounded from them is the library's float.
#include "platform/near_sine_cosine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "platform/numeric.h"

namespace {

// What the quick values may differ from the library's by: their own error (under 2^-51)
// and the library's (1 ulp, at most 2^-52).
constexpr double kLibraryDistance = 0x1p-51 + 0x1p-52;

std::vector<double> AnglesToCheck() {
  std::vector<double> angles;
  // Every multiple of 15 degrees over four turns either way, and its neighbours: the
  // quarter turns, where the reduction changes quadrant and a value crosses zero.
  for (int d = -1440; d <= 1440; d += 15) {
    const double a = d;
    angles.insert(angles.end(), {a, std::nextafter(a, -1e9), std::nextafter(a, 1e9),
                                 static_cast<double>(std::nextafter(static_cast<float>(a), -1e9f)),
                                 static_cast<double>(std::nextafter(static_cast<float>(a), 1e9f))});
  }
  angles.insert(angles.end(),
                {-0.0, 1e-300, -1e-300, 5e-324, 1e-8, kNearSinCosLimit, -kNearSinCosLimit,
                 std::nextafter(kNearSinCosLimit, 0.0), 65535.25, -45.0 * 1447, 359.99997f});
  std::mt19937_64 random(23);
  std::uniform_real_distribution<float> turn(0, 360);
  std::uniform_real_distribution<double> wide(-kNearSinCosLimit, kNearSinCosLimit);
  std::uniform_real_distribution<double> near(-720, 720);
  for (int i = 0; i < 1 << 20; ++i)
    angles.insert(angles.end(), {turn(random), wide(random), near(random)});
  return angles;
}

TEST(NearSineCosine, StaysWithinItsBoundOfTheLibrary) {
  const std::vector<double> angles = AnglesToCheck();
  double worstSin = 0, worstCos = 0;
  // Four different angles at a time, one per lane.
  for (std::size_t i = 0; i + 4 <= angles.size(); i += 4) {
    const lanes4::Doubles a = {angles[i], angles[i + 1], angles[i + 2], angles[i + 3]};
    lanes4::Doubles s, c;
    NearSinCosDeg(a, s, c);
    for (int lane = 0; lane < 4; ++lane) {
      const double sinError = std::fabs(s[lane] - SinDeg(a[lane]));
      const double cosError = std::fabs(c[lane] - CosDeg(a[lane]));
      ASSERT_LE(sinError, kLibraryDistance) << "sine of " << a[lane];
      ASSERT_LE(cosError, kLibraryDistance) << "cosine of " << a[lane];
      worstSin = std::max(worstSin, sinError), worstCos = std::max(worstCos, cosError);
    }
  }
  // The bound is the proof's, a few times what the values show.
  EXPECT_LE(worstSin, kNearSinCosError / 16);
  EXPECT_LE(worstCos, kNearSinCosError / 16);
}

// Beyond the limit, and for NaN, the values are NaN, so that RoundsAlike refuses them.
TEST(NearSineCosine, IsNaNBeyondTheLimit) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double degrees;
    bool applies;
  } cases[] = {{0, true},
               {-kNearSinCosLimit, true},
               {kNearSinCosLimit, true},
               {std::nextafter(kNearSinCosLimit, inf), false},
               {-1e300, false},
               {inf, false},
               {-inf, false},
               {std::numeric_limits<double>::quiet_NaN(), false}};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Each case in each lane, beside three others.
    lanes4::Doubles a, s, c;
    for (int lane = 0; lane < 4; ++lane) a[lane] = cases[(i + lane) % std::size(cases)].degrees;
    NearSinCosDeg(a, s, c);
    for (int lane = 0; lane < 4; ++lane) {
      const bool applies = cases[(i + lane) % std::size(cases)].applies;
      EXPECT_EQ(std::isnan(s[lane]), !applies) << a[lane];
      EXPECT_EQ(std::isnan(c[lane]), !applies) << a[lane];
    }
  }
}

// RoundsAlike answers yes only when every value within the error of `near` rounds to the
// float it gives; a sum that sits on a float's rounding edge, at zero or NaN, is refused.
TEST(NearSineCosine, RoundsAlikeRefusesSumsNearARoundingEdge) {
  const double midpoint = 0x1p-24;  // 1 + 2^-24 lies half-way between two floats
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double base, near, scale;
    bool alike;
    float out;
  } cases[] = {
      {100, 0.5, 2, true, 101},
      {100, 0.5, -2, true, 99},
      {1, midpoint, 1, false, 0},
      {1, midpoint + kNearSinCosError / 2, 1, false, 0},  // the near end is below it
      {1, midpoint + 64 * kNearSinCosError, 1, true, 1 + 0x1p-23f},
      {1, midpoint - 64 * kNearSinCosError, 1, true, 1},
      {0, 6.123233995736766e-17, 3, false, 0},  // cos 90: the ends have either sign
      {0, 0, 0, false, 0},                      // zero, of a sign the ends cannot tell
      {-0.5, 0.25, 2, false, 0},                // a sum of zero
      {1e39, 0.5, 1, true, std::numeric_limits<float>::infinity()},
      {nan, 0.5, 1, false, 0},
      {1, nan, 1, false, 0},
  };
  for (const auto& c : cases) {
    lanes4::Floats out = {-1, -1, -1, -1};
    const lanes4::Mask alike = RoundsAlike(lanes4::Doubles{} + c.base, lanes4::Doubles{} + c.near,
                                           lanes4::Doubles{} + c.scale, out);
    for (int lane = 0; lane < 4; ++lane) {
      EXPECT_EQ(alike[lane] != 0, c.alike) << c.base << " + " << c.near << " * " << c.scale;
      if (c.alike) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(out[lane]), std::bit_cast<std::uint32_t>(c.out));
      }
    }
  }
}

}  // namespace
