// A turned picture's row sixteen pixels at a time, on machines with AVX-512: WideSteps with
// registers twice as wide. Every lane does the very operations of the four- and eight-pixel
// steps (the same float additions, products and conversions in the same order, no fused
// multiply-adds), so the bytes are the same; only how many pixels share an instruction
// differs; and as UprightSteps for upright pictures at their own size.
#pragma once

#include "platform/wide_picture_row.h"

#if defined(ORVANDEL_WIDE_PICTURE_ROWS)

namespace picture_rows {

#define ORVANDEL_WIDEST_TARGET gnu::target("avx512f,avx512bw,avx512dq,avx512vl")
#define ORVANDEL_WIDEST [[ORVANDEL_WIDEST_TARGET, gnu::always_inline]] inline

// Whether this processor runs the sixteen-pixel steps.
inline bool WidestStepsUsable() {
  static const bool usable = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
  }();
  return usable;
}

// The low or high 32 bits of sixteen 64-bit lanes, a holding pixels 0 to 7 and b 8 to 15.
ORVANDEL_WIDEST __m512i LowHalves16(__m512i a, __m512i b) {
  const __m512i even = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
  return _mm512_permutex2var_epi32(a, even, b);
}
ORVANDEL_WIDEST __m512i HighHalves16(__m512i a, __m512i b) {
  const __m512i odd = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
  return _mm512_permutex2var_epi32(a, odd, b);
}

// As Whole: a lane's channel rounded down to its byte; lanes too near a step between two
// bytes to trust are added to nearStep.
ORVANDEL_WIDEST __m512i Whole16(__m512 v, __mmask16& nearStep) {
  const __m512i w = _mm512_cvttps_epi32(v);
  const __m512 off = _mm512_sub_ps(_mm512_sub_ps(v, _mm512_cvtepi32_ps(w)), _mm512_set1_ps(0.5f));
  nearStep |= _mm512_cmp_ps_mask(off, _mm512_set1_ps(0.5f - kNearStep), _CMP_GT_OQ) |
              _mm512_cmp_ps_mask(off, _mm512_set1_ps(-(0.5f - kNearStep)), _CMP_LT_OQ);
  return w;
}

// Texels [a], [b], [c] and [d], one in each quarter.
ORVANDEL_WIDEST __m512 Quad(const SoftwareCanvas::PreparedFrame::Texel* texels, size_t a, size_t b,
                            size_t c, size_t d) {
  const __m256 low = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_load_ps(texels[a].c)),
                                          _mm_load_ps(texels[b].c), 1);
  const __m256 high = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_load_ps(texels[c].c)),
                                           _mm_load_ps(texels[d].c), 1);
  return _mm512_insertf32x8(_mm512_castps256_ps512(low), high, 1);
}

// The bilinear samples of four pixels whose quads begin at at[0..3], with fractions ftx and
// fty (each pixel's in its quarter), each with its channels blue, green, red, alpha in a
// quarter: Sample's operations, four pixels at once.
ORVANDEL_WIDEST __m512 Sample16(const SoftwareCanvas::PreparedFrame::Texel* texels, size_t stride,
                                const size_t (&at)[4], __m512 ftx, __m512 fty) {
  const __m512 t00 = Quad(texels, at[0], at[1], at[2], at[3]);
  const __m512 t10 = Quad(texels, at[0] + 1, at[1] + 1, at[2] + 1, at[3] + 1);
  const __m512 t01 = Quad(texels, at[0] + stride, at[1] + stride, at[2] + stride, at[3] + stride);
  const __m512 t11 =
      Quad(texels, at[0] + stride + 1, at[1] + stride + 1, at[2] + stride + 1, at[3] + stride + 1);
  const __m512 top = _mm512_add_ps(t00, _mm512_mul_ps(_mm512_sub_ps(t10, t00), ftx));
  const __m512 bottom = _mm512_add_ps(t01, _mm512_mul_ps(_mm512_sub_ps(t11, t01), ftx));
  return _mm512_add_ps(top, _mm512_mul_ps(_mm512_sub_ps(bottom, top), fty));
}

// As Mix: colour * alpha * 255 + under * (1 - alpha) + 0.5.
ORVANDEL_WIDEST __m512 Mix16(__m512 colour, __m512 under, __m512 a255, __m512 keep) {
  return _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(colour, a255), _mm512_mul_ps(under, keep)),
                       _mm512_set1_ps(0.5f));
}

// BlendEight for sixteen pixels from x (the lanes in `valid`), whose samples are c[k] for
// pixels k, k + 4, k + 8 and k + 12.
template <bool mask, bool tinted, class ExactBlend>
ORVANDEL_WIDEST void BlendSixteen(const StepRun& run, int x, __mmask16 valid, __mmask16 draw,
                                  const __m512 (&c)[4], const ExactBlend& exactBlend) {
  const __m512i byteMask = _mm512_set1_epi32(0xFF);
  const __m512 half = _mm512_set1_ps(0.5f), c255 = _mm512_set1_ps(255.0f);
  // Channel by channel, the lanes in pixel order (each quarter holds four pixels).
  const __m512 bg01 = _mm512_unpacklo_ps(c[0], c[1]), ra01 = _mm512_unpackhi_ps(c[0], c[1]);
  const __m512 bg23 = _mm512_unpacklo_ps(c[2], c[3]), ra23 = _mm512_unpackhi_ps(c[2], c[3]);
  __m512 blue = _mm512_shuffle_ps(bg01, bg23, _MM_SHUFFLE(1, 0, 1, 0));
  __m512 green = _mm512_shuffle_ps(bg01, bg23, _MM_SHUFFLE(3, 2, 3, 2));
  __m512 red = _mm512_shuffle_ps(ra01, ra23, _MM_SHUFFLE(1, 0, 1, 0));
  __m512 alpha = _mm512_shuffle_ps(ra01, ra23, _MM_SHUFFLE(3, 2, 3, 2));
  if constexpr (tinted) {
    blue = _mm512_mul_ps(blue, _mm512_set1_ps(run.tint[0]));
    green = _mm512_mul_ps(green, _mm512_set1_ps(run.tint[1]));
    red = _mm512_mul_ps(red, _mm512_set1_ps(run.tint[2]));
    alpha = _mm512_mul_ps(alpha, _mm512_set1_ps(run.tint[3]));
  }
  Argb* const dst = run.row + x;
  __mmask16 nearStep = 0, write, careful;
  __m512i wb, wg, wr;
  if constexpr (mask) {
    const __mmask16 shows = _mm512_cmp_ps_mask(alpha, _mm512_set1_ps(0.5f - kNearHalf), _CMP_GE_OQ);
    const __mmask16 sure = _mm512_cmp_ps_mask(alpha, _mm512_set1_ps(0.5f + kNearHalf), _CMP_GE_OQ);
    wb = Whole16(_mm512_add_ps(_mm512_mul_ps(blue, c255), half), nearStep);
    wg = Whole16(_mm512_add_ps(_mm512_mul_ps(green, c255), half), nearStep);
    wr = Whole16(_mm512_add_ps(_mm512_mul_ps(red, c255), half), nearStep);
    write = static_cast<__mmask16>(draw & sure & ~nearStep);
    careful = static_cast<__mmask16>(draw & shows & ~write);
  } else {
    const __m512i pixels = _mm512_maskz_loadu_epi32(valid, dst);
    const __m512 a255 = _mm512_mul_ps(alpha, c255);
    const __m512 keep = _mm512_sub_ps(_mm512_set1_ps(1.0f), alpha);
    const __m512 db = _mm512_cvtepi32_ps(_mm512_and_si512(pixels, byteMask));
    const __m512 dg = _mm512_cvtepi32_ps(_mm512_and_si512(_mm512_srli_epi32(pixels, 8), byteMask));
    const __m512 dr = _mm512_cvtepi32_ps(_mm512_and_si512(_mm512_srli_epi32(pixels, 16), byteMask));
    wb = Whole16(Mix16(blue, db, a255, keep), nearStep);
    wg = Whole16(Mix16(green, dg, a255, keep), nearStep);
    wr = Whole16(Mix16(red, dr, a255, keep), nearStep);
    careful = static_cast<__mmask16>(draw & nearStep);
    write = static_cast<__mmask16>(draw & ~nearStep);
  }
  const __m512i blended = _mm512_or_si512(
      _mm512_set1_epi32(static_cast<int>(0xFF000000u)),
      _mm512_or_si512(wb, _mm512_or_si512(_mm512_slli_epi32(wg, 8), _mm512_slli_epi32(wr, 16))));
  _mm512_mask_storeu_epi32(dst, write, blended);
  for (unsigned lanes = careful; lanes != 0; lanes &= lanes - 1)
    exactBlend(x + __builtin_ctz(lanes));
}

// WideSteps, sixteen pixels a step.
template <bool mask, bool tinted, class OnePixel, class ExactBlend>
[[ORVANDEL_WIDEST_TARGET]] int WidestSteps(const StepRun& run, int x, int until, std::int64_t fu,
                                           std::int64_t fv, const OnePixel& onePixel,
                                           const ExactBlend& exactBlend) {
  const std::int64_t du = run.du, dv = run.dv;
  const __m512i lanesA = _mm512_setr_epi64(0, 1, 2, 3, 4, 5, 6, 7);
  const __m512i lanesB = _mm512_setr_epi64(8, 9, 10, 11, 12, 13, 14, 15);
  const __m512i offUA = _mm512_mullo_epi64(lanesA, _mm512_set1_epi64(du));
  const __m512i offUB = _mm512_mullo_epi64(lanesB, _mm512_set1_epi64(du));
  const __m512i offVA = _mm512_mullo_epi64(lanesA, _mm512_set1_epi64(dv));
  const __m512i offVB = _mm512_mullo_epi64(lanesB, _mm512_set1_epi64(dv));
  const __m512i margin = _mm512_set1_epi32(static_cast<int>(run.margin));
  const __m512i twice = _mm512_set1_epi32(static_cast<int>(2 * run.margin));
  const __m512i weights = _mm512_set1_epi32((run.stride << 16) | 1);
  const __m512 unit = _mm512_set1_ps(0x1p-24f);
  const SoftwareCanvas::PreparedFrame::Texel* const texels = run.texels;
  const size_t stride = static_cast<size_t>(run.stride);
  while (x < until) {
    const int n = std::min(16, run.end - x);
    const __mmask16 valid = static_cast<__mmask16>(n >= 16 ? 0xFFFFu : (1u << n) - 1);
    const __m512i uA = _mm512_add_epi64(_mm512_set1_epi64(fu), offUA);
    const __m512i uB = _mm512_add_epi64(_mm512_set1_epi64(fu), offUB);
    const __m512i vA = _mm512_add_epi64(_mm512_set1_epi64(fv), offVA);
    const __m512i vB = _mm512_add_epi64(_mm512_set1_epi64(fv), offVB);
    const __m512i fracU = LowHalves16(uA, uB), fracV = LowHalves16(vA, vB);
    // fraction + margin < 2 margin, unsigned.
    const __mmask16 nearEdge = _mm512_cmplt_epu32_mask(_mm512_add_epi32(fracU, margin), twice) |
                               _mm512_cmplt_epu32_mask(_mm512_add_epi32(fracV, margin), twice);
    if ((nearEdge & valid) != 0) {
      for (int k = 0; k < n; ++k) onePixel(x + k);
      x += 16, fu += 16 * du, fv += 16 * dv;
      continue;
    }
    const __m512i cu = _mm512_maskz_mov_epi32(valid, HighHalves16(uA, uB));
    const __m512i cv = _mm512_maskz_mov_epi32(valid, HighHalves16(vA, vB));
    const __m512i q = _mm512_madd_epi16(_mm512_or_si512(cu, _mm512_slli_epi32(cv, 16)), weights);
    const __m512i clear =
        _mm512_and_si512(_mm512_i32gather_epi32(q, run.reach, 1), _mm512_set1_epi32(0xFF));
    const __mmask16 draw = _mm512_mask_cmpeq_epi32_mask(valid, clear, _mm512_setzero_si512());
    if (draw == 0) {
      // All clear: beyond the last, leap as far as its reach allows.
      alignas(64) std::int32_t reaches[16];
      _mm512_store_si512(reaches, clear);
      const int leap = LeapPastClear(run, x + n - 1, reaches[n - 1]);
      x += n + leap;
      // Beyond `until` the caller sets the fixed points afresh (a long leap could overflow them).
      if (x < until) fu += (n + leap) * du, fv += (n + leap) * dv;
      continue;
    }
    alignas(64) std::int32_t at[16];
    _mm512_store_si512(at, q);
    const __m512 tx = _mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_srli_epi32(fracU, 8)), unit);
    const __m512 ty = _mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_srli_epi32(fracV, 8)), unit);
    // Pixels k, k + 4, k + 8 and k + 12 sampled together, each with its fractions in its
    // quarter.
    __m512 c[4];
    for (int k = 0; k < 4; ++k) {
      const __m512i spread = _mm512_setr_epi32(k, k, k, k, k + 4, k + 4, k + 4, k + 4, k + 8, k + 8,
                                               k + 8, k + 8, k + 12, k + 12, k + 12, k + 12);
      const size_t quads[4] = {static_cast<size_t>(at[k]), static_cast<size_t>(at[k + 4]),
                               static_cast<size_t>(at[k + 8]), static_cast<size_t>(at[k + 12])};
      c[k] = Sample16(texels, stride, quads, _mm512_permutexvar_ps(spread, tx),
                      _mm512_permutexvar_ps(spread, ty));
    }
    BlendSixteen<mask, tinted>(run, x, valid, draw, c, exactBlend);
    x += 16, fu += 16 * du, fv += 16 * dv;
  }
  return x;
}

// UprightSteps, sixteen pixels a step. The texels and the reach must be readable 16 quads
// past the last.
template <bool mask, bool tinted, class OnePixel, class ExactBlend>
[[ORVANDEL_WIDEST_TARGET]] int UprightSteps16(const StepRun& run, int x, int until, std::int64_t fu,
                                              std::int64_t fv, const OnePixel& onePixel,
                                              const ExactBlend& exactBlend) {
  const std::uint32_t fracU = static_cast<std::uint32_t>(fu),
                      fracV = static_cast<std::uint32_t>(fv);
  if (fracU + run.margin < 2 * run.margin || fracV + run.margin < 2 * run.margin) {
    for (; x < until; ++x) onePixel(x);
    return x;
  }
  // The same floats as WideSteps's lanes: the fraction's top 24 bits, scaled.
  const __m512 ftx =
      _mm512_set1_ps(static_cast<float>(static_cast<std::int32_t>(fracU >> 8)) * 0x1p-24f);
  const __m512 fty =
      _mm512_set1_ps(static_cast<float>(static_cast<std::int32_t>(fracV >> 8)) * 0x1p-24f);
  const size_t stride = static_cast<size_t>(run.stride);
  // The quad of pixel x; the cells are whole texels plus one, within the picture's border.
  const std::ptrdiff_t first =
      static_cast<std::ptrdiff_t>(static_cast<std::int32_t>(fv >> 32)) * run.stride +
      static_cast<std::int32_t>(fu >> 32) - x;
  for (; x < until; x += 16) {
    const int n = std::min(16, run.end - x);
    const __mmask16 valid = static_cast<__mmask16>(n >= 16 ? 0xFFFFu : (1u << n) - 1);
    const size_t q = static_cast<size_t>(first + x);
    const __m128i clear = _mm_loadu_si128(reinterpret_cast<const __m128i*>(run.reach + q));
    const __mmask16 draw = _mm_mask_cmpeq_epi8_mask(valid, clear, _mm_setzero_si128());
    if (draw == 0) continue;
    const SoftwareCanvas::PreparedFrame::Texel* const t = run.texels + q;
    __m512 c[4];
    for (int k = 0; k < 4; ++k) {
      const size_t k4 = static_cast<size_t>(k);
      const size_t quads[4] = {k4, k4 + 4, k4 + 8, k4 + 12};
      c[k] = Sample16(t, stride, quads, ftx, fty);
    }
    BlendSixteen<mask, tinted>(run, x, valid, draw, c, exactBlend);
  }
  return x;
}

#undef ORVANDEL_WIDEST
#undef ORVANDEL_WIDEST_TARGET

}  // namespace picture_rows

#endif
