// A picture's row eight pixels at a time, on machines with AVX2: the same values as the
// canvas's four-pixel steps, lane for lane. Every lane does the very operations of the
// narrow path (the same float additions, products and conversions in the same order, no
// fused multiply-adds), so only how many pixels share an instruction differs.
//
// Included by the software canvas alone; the functions carry their own target, so the rest
// of the program keeps running on any x86-64 machine, and the canvas calls them only where
// the processor says it has AVX2. Upright pictures at their own size (a view's stars) have
// steps of their own, with the same fractions for every pixel.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/image.h"
#include "platform/software_canvas.h"
#include "platform/wide_vectors.h"

#if defined(ORVANDEL_WIDE_PICTURE_ROWS)
// GCC 12 takes the "undefined" register its AVX-512 intrinsics start from for a variable
// read before it is set (-Wmaybe-uninitialized, wrongly): not where these headers are used.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif

namespace picture_rows {

// The float path's channels stay within 1/1000 of a byte of the exact value (measured:
// within 1/10000); a channel closer than this to a rounding step is recomputed in double
// precision.
inline constexpr float kNearStep = 1.0f / 512;
// The same for the alpha that blend 1 compares with one half.
inline constexpr float kNearHalf = 1.0f / 4096;

// One run of a picture's row, from an anchor where u + 0.5 and v + 0.5 were set from the
// exact mapping, in fixed point (whole texels in the high 32 bits, the fraction in the low).
struct StepRun {
  const SoftwareCanvas::PreparedFrame::Texel* texels;
  const std::uint8_t* reach;  // readable 8 bytes past its last quad
  int stride;
  Argb* row;
  int end;               // the run's end on the row
  std::int64_t du, dv;   // per pixel
  std::uint32_t margin;  // nearer a texel's edge than this, a pixel is done exactly
  double leapPerReach;   // pixels a clear quad's reach lets the row leap, per unit
  float tint[4];         // blue, green, red and alpha factors when tinted
};

// How many pixels past `last`, whose quad is clear with reach `reach`, a row may leap
// without missing a visible quad.
inline int LeapPastClear(const StepRun& run, int last, int reach) {
  if (reach <= 1) return 0;
  return std::max(
      static_cast<int>(std::min<double>((reach - 1.01) * run.leapPerReach, run.end - last)), 0);
}

#if defined(ORVANDEL_WIDE_PICTURE_ROWS)

#define ORVANDEL_WIDE [[gnu::target("avx2"), gnu::always_inline]] inline

// The low or high 32 bits of eight 64-bit lanes, a holding pixels 0, 1, 4, 5 and b pixels
// 2, 3, 6, 7: in pixel order.
ORVANDEL_WIDE __m256i LowHalves(__m256i a, __m256i b) {
  return _mm256_castps_si256(
      _mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
}
ORVANDEL_WIDE __m256i HighHalves(__m256i a, __m256i b) {
  return _mm256_castps_si256(
      _mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
}

// A lane's channel rounded down to its byte, and whether it lies too near a step between two
// bytes to trust.
ORVANDEL_WIDE __m256i Whole(__m256 v, __m256& nearStep) {
  const __m256i w = _mm256_cvttps_epi32(v);
  const __m256 off = _mm256_sub_ps(_mm256_sub_ps(v, _mm256_cvtepi32_ps(w)), _mm256_set1_ps(0.5f));
  nearStep = _mm256_or_ps(
      nearStep, _mm256_or_ps(_mm256_cmp_ps(off, _mm256_set1_ps(0.5f - kNearStep), _CMP_GT_OQ),
                             _mm256_cmp_ps(off, _mm256_set1_ps(-(0.5f - kNearStep)), _CMP_LT_OQ)));
  return w;
}

// Texels [first] and [second], one in each half.
ORVANDEL_WIDE __m256 Pair(const SoftwareCanvas::PreparedFrame::Texel* texels, size_t first,
                          size_t second) {
  return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_load_ps(texels[first].c)),
                              _mm_load_ps(texels[second].c), 1);
}

// The bilinear samples of two pixels whose quads begin at texels a and b, with fractions
// ftx and fty (each pixel's in its half), each with its channels blue, green, red, alpha in
// a half.
ORVANDEL_WIDE __m256 Sample(const SoftwareCanvas::PreparedFrame::Texel* texels, size_t stride,
                            size_t a, size_t b, __m256 ftx, __m256 fty) {
  const __m256 t00 = Pair(texels, a, b), t10 = Pair(texels, a + 1, b + 1);
  const __m256 t01 = Pair(texels, a + stride, b + stride);
  const __m256 t11 = Pair(texels, a + stride + 1, b + stride + 1);
  const __m256 top = _mm256_add_ps(t00, _mm256_mul_ps(_mm256_sub_ps(t10, t00), ftx));
  const __m256 bottom = _mm256_add_ps(t01, _mm256_mul_ps(_mm256_sub_ps(t11, t01), ftx));
  return _mm256_add_ps(top, _mm256_mul_ps(_mm256_sub_ps(bottom, top), fty));
}

// A channel of the texels over one of the pixels, plus the half that rounds it: colour *
// alpha * 255 + under * (1 - alpha) + 0.5.
ORVANDEL_WIDE __m256 Mix(__m256 colour, __m256 under, __m256 a255, __m256 keep) {
  return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(colour, a255), _mm256_mul_ps(under, keep)),
                       _mm256_set1_ps(0.5f));
}

// Pixels x to x + n - 1 of the run (valid lanes), whose samples are c04 (pixels 0 and 4),
// c15, c26 and c37, blended onto the row where `draw` (their quads show). exactBlend(x)
// blends a pixel the exact way (a lane whose float blend cannot be trusted). mask is blend 1;
// tinted multiplies the texels by the colour and alpha.
template <bool mask, bool tinted, class ExactBlend>
ORVANDEL_WIDE void BlendEight(const StepRun& run, int x, int n, __m256i valid, __m256i draw,
                              __m256 c04, __m256 c15, __m256 c26, __m256 c37,
                              const ExactBlend& exactBlend) {
  const __m256i byteMask = _mm256_set1_epi32(0xFF);
  const __m256 half = _mm256_set1_ps(0.5f), c255 = _mm256_set1_ps(255.0f);
  // Channel by channel, the lanes in pixel order.
  const __m256 bg01 = _mm256_unpacklo_ps(c04, c15), ra01 = _mm256_unpackhi_ps(c04, c15);
  const __m256 bg23 = _mm256_unpacklo_ps(c26, c37), ra23 = _mm256_unpackhi_ps(c26, c37);
  __m256 blue = _mm256_shuffle_ps(bg01, bg23, _MM_SHUFFLE(1, 0, 1, 0));
  __m256 green = _mm256_shuffle_ps(bg01, bg23, _MM_SHUFFLE(3, 2, 3, 2));
  __m256 red = _mm256_shuffle_ps(ra01, ra23, _MM_SHUFFLE(1, 0, 1, 0));
  __m256 alpha = _mm256_shuffle_ps(ra01, ra23, _MM_SHUFFLE(3, 2, 3, 2));
  if constexpr (tinted) {
    blue = _mm256_mul_ps(blue, _mm256_set1_ps(run.tint[0]));
    green = _mm256_mul_ps(green, _mm256_set1_ps(run.tint[1]));
    red = _mm256_mul_ps(red, _mm256_set1_ps(run.tint[2]));
    alpha = _mm256_mul_ps(alpha, _mm256_set1_ps(run.tint[3]));
  }
  Argb* const dst = run.row + x;
  const __m256i pixels = n == 8 ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst))
                                : _mm256_maskload_epi32(reinterpret_cast<const int*>(dst), valid);
  __m256 nearStep = _mm256_setzero_ps();
  __m256i wb, wg, wr, write, careful;
  if constexpr (mask) {
    const __m256i shows =
        _mm256_castps_si256(_mm256_cmp_ps(alpha, _mm256_set1_ps(0.5f - kNearHalf), _CMP_GE_OQ));
    const __m256i sure =
        _mm256_castps_si256(_mm256_cmp_ps(alpha, _mm256_set1_ps(0.5f + kNearHalf), _CMP_GE_OQ));
    wb = Whole(_mm256_add_ps(_mm256_mul_ps(blue, c255), half), nearStep);
    wg = Whole(_mm256_add_ps(_mm256_mul_ps(green, c255), half), nearStep);
    wr = Whole(_mm256_add_ps(_mm256_mul_ps(red, c255), half), nearStep);
    write = _mm256_andnot_si256(_mm256_castps_si256(nearStep), _mm256_and_si256(draw, sure));
    careful = _mm256_andnot_si256(write, _mm256_and_si256(draw, shows));
  } else {
    const __m256 a255 = _mm256_mul_ps(alpha, c255);
    const __m256 keep = _mm256_sub_ps(_mm256_set1_ps(1.0f), alpha);
    const __m256 db = _mm256_cvtepi32_ps(_mm256_and_si256(pixels, byteMask));
    const __m256 dg = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(pixels, 8), byteMask));
    const __m256 dr = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(pixels, 16), byteMask));
    wb = Whole(Mix(blue, db, a255, keep), nearStep);
    wg = Whole(Mix(green, dg, a255, keep), nearStep);
    wr = Whole(Mix(red, dr, a255, keep), nearStep);
    careful = _mm256_and_si256(draw, _mm256_castps_si256(nearStep));
    write = _mm256_andnot_si256(_mm256_castps_si256(nearStep), draw);
  }
  const __m256i blended = _mm256_or_si256(
      _mm256_set1_epi32(static_cast<int>(0xFF000000u)),
      _mm256_or_si256(wb, _mm256_or_si256(_mm256_slli_epi32(wg, 8), _mm256_slli_epi32(wr, 16))));
  const __m256i result = _mm256_blendv_epi8(pixels, blended, write);
  if (n == 8) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), result);
  } else {
    _mm256_maskstore_epi32(reinterpret_cast<int*>(dst), valid, result);
  }
  for (int lanes = _mm256_movemask_ps(_mm256_castsi256_ps(careful)); lanes != 0; lanes &= lanes - 1)
    exactBlend(x + __builtin_ctz(static_cast<unsigned>(lanes)));
}

// Steps of eight pixels from x, where u + 0.5 and v + 0.5 are fu and fv, while a step begins
// before `until`; returns where the next step would begin. onePixel(x) draws pixel x from
// the exact mapping (a step with a lane near a texel's edge), exactBlend(x) blends it the
// exact way (a lane whose float blend cannot be trusted).
template <bool mask, bool tinted, class OnePixel, class ExactBlend>
[[gnu::target("avx2")]] int WideSteps(const StepRun& run, int x, int until, std::int64_t fu,
                                      std::int64_t fv, const OnePixel& onePixel,
                                      const ExactBlend& exactBlend) {
  const std::int64_t du = run.du, dv = run.dv;
  // The lanes' fixed points in two registers of four: pixels 0, 1, 4, 5 and 2, 3, 6, 7, so
  // that one shuffle lines their low or high halves up in pixel order.
  const __m256i offUA = _mm256_set_epi64x(5 * du, 4 * du, du, 0);
  const __m256i offUB = _mm256_set_epi64x(7 * du, 6 * du, 3 * du, 2 * du);
  const __m256i offVA = _mm256_set_epi64x(5 * dv, 4 * dv, dv, 0);
  const __m256i offVB = _mm256_set_epi64x(7 * dv, 6 * dv, 3 * dv, 2 * dv);
  // fraction + margin < 2 margin, unsigned: with the sign bit flipped, a signed comparison.
  const __m256i marginFlipped = _mm256_set1_epi32(static_cast<int>(run.margin + 0x80000000u));
  const __m256i twiceFlipped = _mm256_set1_epi32(static_cast<int>(2 * run.margin + 0x80000000u));
  const __m256i laneIndex = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i weights = _mm256_set1_epi32((run.stride << 16) | 1);
  const __m256 unit = _mm256_set1_ps(0x1p-24f);
  const SoftwareCanvas::PreparedFrame::Texel* const texels = run.texels;
  const size_t stride = static_cast<size_t>(run.stride);
  while (x < until) {
    const int n = std::min(8, run.end - x);
    const __m256i uA = _mm256_add_epi64(_mm256_set1_epi64x(fu), offUA);
    const __m256i uB = _mm256_add_epi64(_mm256_set1_epi64x(fu), offUB);
    const __m256i vA = _mm256_add_epi64(_mm256_set1_epi64x(fv), offVA);
    const __m256i vB = _mm256_add_epi64(_mm256_set1_epi64x(fv), offVB);
    const __m256i fracU = LowHalves(uA, uB), fracV = LowHalves(vA, vB);
    const __m256i valid = _mm256_cmpgt_epi32(_mm256_set1_epi32(n), laneIndex);
    const __m256i nearEdge =
        _mm256_or_si256(_mm256_cmpgt_epi32(twiceFlipped, _mm256_add_epi32(fracU, marginFlipped)),
                        _mm256_cmpgt_epi32(twiceFlipped, _mm256_add_epi32(fracV, marginFlipped)));
    if (!_mm256_testz_si256(nearEdge, valid)) {
      for (int k = 0; k < n; ++k) onePixel(x + k);
      x += 8, fu += 8 * du, fv += 8 * dv;
      continue;
    }
    const __m256i cu = _mm256_and_si256(HighHalves(uA, uB), valid);
    const __m256i cv = _mm256_and_si256(HighHalves(vA, vB), valid);
    const __m256i q = _mm256_madd_epi16(_mm256_or_si256(cu, _mm256_slli_epi32(cv, 16)), weights);
    const __m256i clear =
        _mm256_and_si256(_mm256_i32gather_epi32(reinterpret_cast<const int*>(run.reach), q, 1),
                         _mm256_set1_epi32(0xFF));
    const __m256i draw = _mm256_and_si256(_mm256_cmpeq_epi32(clear, _mm256_setzero_si256()), valid);
    if (_mm256_testz_si256(draw, draw)) {
      // All clear: beyond the last, leap as far as its reach allows.
      alignas(32) std::int32_t reaches[8];
      _mm256_store_si256(reinterpret_cast<__m256i*>(reaches), clear);
      const int leap = LeapPastClear(run, x + n - 1, reaches[n - 1]);
      x += n + leap;
      // Beyond `until` the caller sets the fixed points afresh (a long leap could overflow them).
      if (x < until) fu += (n + leap) * du, fv += (n + leap) * dv;
      continue;
    }
    alignas(32) std::int32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), q);
    const __m256 tx = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(fracU, 8)), unit);
    const __m256 ty = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(fracV, 8)), unit);
    // Pixels k and k + 4 sampled together, each with its fractions in its half.
    __m256 c[4];
    for (int k = 0; k < 4; ++k) {
      const __m256i spread = _mm256_setr_epi32(k, k, k, k, k + 4, k + 4, k + 4, k + 4);
      c[k] = Sample(texels, stride, static_cast<size_t>(at[k]), static_cast<size_t>(at[k + 4]),
                    _mm256_permutevar8x32_ps(tx, spread), _mm256_permutevar8x32_ps(ty, spread));
    }
    BlendEight<mask, tinted>(run, x, n, valid, draw, c[0], c[1], c[2], c[3], exactBlend);
    x += 8, fu += 8 * du, fv += 8 * dv;
  }
  return x;
}

// WideSteps for a run whose texel coordinates step by exactly one texel along u and not at
// all along v (du = 2^32, dv = 0: an upright picture at its own size). The fractions, and so
// the bilinear weights and the nearness to a texel's edge, are the same for every pixel, and
// the quads of eight pixels lie side by side: no lane's coordinates to work out, gather or
// spread. The texels and the reach must be readable 8 quads past the last.
template <bool mask, bool tinted, class OnePixel, class ExactBlend>
[[gnu::target("avx2")]] int UprightSteps(const StepRun& run, int x, int until, std::int64_t fu,
                                         std::int64_t fv, const OnePixel& onePixel,
                                         const ExactBlend& exactBlend) {
  const std::uint32_t fracU = static_cast<std::uint32_t>(fu),
                      fracV = static_cast<std::uint32_t>(fv);
  if (fracU + run.margin < 2 * run.margin || fracV + run.margin < 2 * run.margin) {
    for (; x < until; ++x) onePixel(x);
    return x;
  }
  // The same floats as WideSteps's lanes: the fraction's top 24 bits, scaled.
  const __m256 ftx =
      _mm256_set1_ps(static_cast<float>(static_cast<std::int32_t>(fracU >> 8)) * 0x1p-24f);
  const __m256 fty =
      _mm256_set1_ps(static_cast<float>(static_cast<std::int32_t>(fracV >> 8)) * 0x1p-24f);
  const __m256i laneIndex = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const size_t stride = static_cast<size_t>(run.stride);
  // The quad of pixel x; the cells are whole texels plus one, within the picture's border.
  const std::ptrdiff_t first =
      static_cast<std::ptrdiff_t>(static_cast<std::int32_t>(fv >> 32)) * run.stride +
      static_cast<std::int32_t>(fu >> 32) - x;
  for (; x < until; x += 8) {
    const int n = std::min(8, run.end - x);
    const size_t q = static_cast<size_t>(first + x);
    const __m256i valid = _mm256_cmpgt_epi32(_mm256_set1_epi32(n), laneIndex);
    const __m256i clear =
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(run.reach + q)));
    const __m256i draw = _mm256_and_si256(_mm256_cmpeq_epi32(clear, _mm256_setzero_si256()), valid);
    if (_mm256_testz_si256(draw, draw)) continue;
    const SoftwareCanvas::PreparedFrame::Texel* const t = run.texels + q;
    const __m256 c04 = Sample(t, stride, 0, 4, ftx, fty), c15 = Sample(t, stride, 1, 5, ftx, fty);
    const __m256 c26 = Sample(t, stride, 2, 6, ftx, fty), c37 = Sample(t, stride, 3, 7, ftx, fty);
    BlendEight<mask, tinted>(run, x, n, valid, draw, c04, c15, c26, c37, exactBlend);
  }
  return x;
}

#undef ORVANDEL_WIDE

#endif

}  // namespace picture_rows
