// Float-to-integer conversions that are defined for every input.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// Truncates toward zero and saturates; NaN gives 0.
inline int SaturateToInt(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

inline std::int64_t SaturateToInt64(double v) {
  if (!(v == v)) return 0;
  if (v >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

// Rounds down (toward minus infinity) and saturates; NaN gives 0.
inline int SaturateFloor(double v) {
  return SaturateToInt(std::floor(v));
}

// Keeps the low 8 bits of the truncated value, as a byte field stores it.
inline std::uint8_t LowByte(double v) {
  return static_cast<std::uint8_t>(static_cast<std::uint64_t>(SaturateToInt64(v)) & 0xFFu);
}

inline double DegToRad(double deg) {
  return deg * 0.017453292519943295;
}
inline double RadToDeg(double rad) {
  return rad * 57.29577951308232;
}
inline double SinDeg(double deg) {
  return std::sin(DegToRad(deg));
}
inline double CosDeg(double deg) {
  return std::cos(DegToRad(deg));
}
inline double Atan2Deg(double y, double x) {
  return RadToDeg(std::atan2(y, x));
}

// Cosine and sine of a drawing angle; an angle with no defined turn (NaN, infinite) draws
// unturned.
inline void TurnOf(double degrees, double& c, double& s) {
  c = CosDeg(degrees), s = SinDeg(degrees);
  if (!std::isfinite(c) || !std::isfinite(s)) c = 1, s = 0;
}
