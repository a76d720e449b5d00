// Sine and cosine of an angle in degrees without the C library's cost, close enough to its
// values that a result rounded to float can be shown to be the library's result exactly.
//
// NearSinCosDeg(deg) gives s and c with |s - SinDeg(deg)| <= kNearSinCosError and
// |c - CosDeg(deg)| <= kNearSinCosError for every |deg| <= kNearSinCosLimit. RoundsAlike
// then tells whether float(base + v * scale) is the same float for every v within that
// distance of c (or s): when it is, it is the float the library's value gives.
//
// Why the bound holds. Let x = DegToRad(deg), the double the library receives; with
// |deg| <= 65,536, |x| < 1,144.
//  1. Reduction. k is x * 2/pi rounded to an integer, |k| <= 728; the product's rounding
//     (under 2^-42) may pick the neighbour of the nearest integer only near a half-way
//     point, so |x - k pi/2| < pi/4 + 2^-41. r = (x - k P1) - k P2, with P1 the 33 leading
//     bits of pi/2 and P2 the 53 bits after them: k P1 is exact (at most 43 bits), k P2 is
//     below 2^-24 so it rounds by under 2^-77, each subtraction rounds by at most half an
//     ulp of a result below 1 (2^-54), and pi/2 - P1 - P2 < 2^-86 adds k times that. So r
//     is within 2^-53 + 2^-70 of x - k pi/2.
//  2. Polynomials. On |r| <= pi/4 (the 2^-41 beyond changes nothing at this scale) the odd
//     polynomial of degree 13 below is within 2^-58 |r| of sin r and the even one of degree
//     12 within 2^-58 of cos r (the classic minimax kernels of fdlibm). Evaluating them
//     rounds by under 2^-52: for the sine, the last sum by 2^-54 (a result below 0.71) and
//     the correction term, below 0.081, by a few relative 2^-53 (under 2^-53 in all); for
//     the cosine, r * r, 1 - z/2 and the last sum (a result at most 1) by 2^-54 each
//     and the correction term, below 0.016, by under 2^-57.
//  3. sin and cos have slopes of at most 1, so the error of r moves them by 2^-53 + 2^-70.
//  Together: within 2^-58 + 2^-52 + 2^-53 + 2^-70 < 2^-51 of sin x and cos x. The library's
//  sin and cos are within 1 ulp of the exact value (its documented bound on this machine);
//  for values of magnitude at most 1 that is at most 2^-52. Forming near +- E in
//  RoundsAlike rounds by at most 2^-53. So the library's value lies within
//  2^-51 + 2^-52 + 2^-53 < 2^-50 of near, and kNearSinCosError takes four times that.
//
// Why equal ends suffice. base + v * scale rounds to double at each operation and then to
// float; every correctly rounded operation is monotone in each operand, so the float is a
// monotone function of v (growing or falling with the sign of scale). When both ends of the
// interval give the same float F, every v between gives a float equal to F in value; when F
// is not zero and not NaN, that is F bit for bit (zero has two signs, so zero is refused).
#pragma once

#include <cstdint>

#include "platform/numeric.h"

inline constexpr double kNearSinCosError = 0x1p-48;
inline constexpr double kNearSinCosLimit = 65536;

// Four lanes of the vector types the compiler maps to the machine's vector registers. The
// vectors of doubles are passed by reference: by value their ABI depends on the target.
namespace lanes4 {
using Doubles = double __attribute__((vector_size(32)));
using Bits = std::uint64_t __attribute__((vector_size(32)));
using Floats = float __attribute__((vector_size(16)));
using Mask = std::int32_t __attribute__((vector_size(16)));  // all ones where true
}  // namespace lanes4

// s and c near the sine and cosine of four angles in degrees; NaN in the lanes beyond
// kNearSinCosLimit (and for NaN), which RoundsAlike then refuses. No branch: the quarter
// turn and the limit are applied with bit masks, so that lanes never diverge.
inline void NearSinCosDeg(const lanes4::Doubles& deg, lanes4::Doubles& s, lanes4::Doubles& c) {
  using lanes4::Bits, lanes4::Doubles;
  constexpr double kRadiansPerDegree = 0.017453292519943295;  // as DegToRad
  constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
  constexpr double kRound = 0x1.8p52;                 // adding it rounds to an integer
  constexpr double kHalfPi1 = 0x1.921fb544p0;         // pi/2's leading 33 bits
  constexpr double kHalfPi2 = 0x1.0b4611a626331p-34;  // the next 53
  constexpr double S1 = -1.66666666666666324348e-01, S2 = 8.33333333332248946124e-03,
                   S3 = -1.98412698298579493134e-04, S4 = 2.75573137070700676789e-06,
                   S5 = -2.50507602534068634195e-08, S6 = 1.58969099521155010221e-10;
  constexpr double C1 = 4.16666666666666019037e-02, C2 = -1.38888888888741095749e-03,
                   C3 = 2.48015872894767294178e-05, C4 = -2.75573143513906633035e-07,
                   C5 = 2.08757232129817482790e-09, C6 = -1.13596475577881948265e-11;
  constexpr std::uint64_t kNaN = 0x7ff8000000000000u;
  const Doubles x = deg * kRadiansPerDegree;
  const Doubles shifted = x * kTwoOverPi + kRound;
  const Doubles k = shifted - kRound;
  // The quarter turn, k mod 4, from the low bits of the shifted sum (2^51 + k for |k| < 2^51).
  const Bits quarter = __builtin_bit_cast(Bits, shifted);
  const Doubles r = (x - k * kHalfPi1) - k * kHalfPi2;
  const Doubles z = r * r;
  const Doubles sr = r + z * r * (S1 + z * (S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)))));
  const Doubles cr =
      1.0 - 0.5 * z + z * z * (C1 + z * (C2 + z * (C3 + z * (C4 + z * (C5 + z * C6)))));
  // Each quarter turn maps (sin, cos) to (cos, -sin): odd quarters swap the two, and the
  // sign bits flip in quarters 2 and 3 for the sine, 1 and 2 for the cosine.
  const Bits odd = Bits{} - (quarter & 1);
  const Bits sinSign = (quarter & 2) << 62, cosSign = ((quarter + 1) & 2) << 62;
  const Bits sBits = __builtin_bit_cast(Bits, sr), cBits = __builtin_bit_cast(Bits, cr);
  const Bits within = (Bits)((deg <= kNearSinCosLimit) & (deg >= -kNearSinCosLimit));
  const Bits nan = ~within & kNaN;
  s = __builtin_bit_cast(Doubles, ((((cBits & odd) | (sBits & ~odd)) ^ sinSign) & within) | nan);
  c = __builtin_bit_cast(Doubles, ((((sBits & odd) | (cBits & ~odd)) ^ cosSign) & within) | nan);
}

// Sets out to float(base + near * scale) and tells, lane by lane, whether every value within
// kNearSinCosError of near gives that same float.
inline lanes4::Mask RoundsAlike(const lanes4::Doubles& base, const lanes4::Doubles& near,
                                const lanes4::Doubles& scale, lanes4::Floats& out) {
  const lanes4::Floats low =
      __builtin_convertvector(base + (near - kNearSinCosError) * scale, lanes4::Floats);
  const lanes4::Floats high =
      __builtin_convertvector(base + (near + kNearSinCosError) * scale, lanes4::Floats);
  out = low;
  return (low == high) & (low != 0.0f);
}

// The lanes of AroundDeg that `same` leaves out, from the C library: rare, and kept out of
// the loops that call AroundDeg.
[[gnu::cold, gnu::noinline]] inline void AroundDegByLibrary(
    const lanes4::Doubles& baseX, const lanes4::Doubles& baseY, const lanes4::Doubles& deg,
    const lanes4::Doubles& length, const lanes4::Mask& same, lanes4::Floats& x, lanes4::Floats& y) {
  for (int j = 0; j < 4; ++j)
    if (same[j] == 0) {
      x[j] = static_cast<float>(baseX[j] + CosDeg(deg[j]) * length[j]);
      y[j] = static_cast<float>(baseY[j] + SinDeg(deg[j]) * length[j]);
    }
}

// float(baseX + CosDeg(deg) * length) and float(baseY + SinDeg(deg) * length), lane by lane:
// the C library's floats bit for bit, from NearSinCosDeg where RoundsAlike shows that it
// gives them, and from the library itself in the rare lanes where it cannot tell. A base
// the same in every lane is set as {v, v, v, v}: Doubles{} + v would make a base of -0 one
// of +0.
[[gnu::always_inline]] inline void AroundDeg(const lanes4::Doubles& baseX,
                                             const lanes4::Doubles& baseY,
                                             const lanes4::Doubles& deg,
                                             const lanes4::Doubles& length, lanes4::Floats& x,
                                             lanes4::Floats& y) {
  lanes4::Doubles s, c;
  NearSinCosDeg(deg, s, c);
  const lanes4::Mask same = RoundsAlike(baseX, c, length, x) & RoundsAlike(baseY, s, length, y);
  if ((same[0] & same[1] & same[2] & same[3]) == 0) [[unlikely]]
    AroundDegByLibrary(baseX, baseY, deg, length, same, x, y);
}
