#include "platform/software_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/draw_list.h"
#include "platform/numeric.h"
#include "platform/wide_picture_row.h"
#include "platform/wide_picture_row_512.h"
#include "platform/worker_pool.h"

namespace {

// byte / 255.0, the very quotients the blend divides out.
struct ByteUnits {
  double value[256];
  constexpr ByteUnits() : value{} {
    for (int i = 0; i < 256; ++i) value[i] = i / 255.0;
  }
};
constexpr ByteUnits kUnit;

Rgba Texel(const TImage& image, int frame, int x, int y) {
  if (x < 0 || y < 0 || x >= image.width || y >= image.height) return {};
  Argb p = image.frames[frame][static_cast<size_t>(y) * image.width + x];
  return {kUnit.value[(p >> 16) & 0xFF], kUnit.value[(p >> 8) & 0xFF], kUnit.value[p & 0xFF],
          kUnit.value[p >> 24]};
}

std::uint8_t ToByte(double v) {
  return static_cast<std::uint8_t>(SaturateToInt(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5));
}

// The pixel rule: blend 1 writes the colour where alpha is at least 0.5, any other blend
// mixes by alpha; channels are rounded to the nearest byte.
[[gnu::always_inline]] inline void Blend(Argb& dst, double r, double g, double b, double a,
                                         int mode) {
  if (mode == 1) {
    if (a < 0.5) return;
  } else {
    double dr = kUnit.value[(dst >> 16) & 0xFF], dg = kUnit.value[(dst >> 8) & 0xFF],
           db = kUnit.value[dst & 0xFF];
    r = r * a + dr * (1 - a), g = g * a + dg * (1 - a), b = b * a + db * (1 - a);
  }
  dst = 0xFF000000u | (ToByte(r) << 16) | (ToByte(g) << 8) | ToByte(b);
}

// Pixels [from, to) set to `value`, 16 bytes a store.
void FillPixels(Argb* from, Argb* to, Argb value) {
#if defined(__SSE2__)
  const __m128i four = _mm_set1_epi32(static_cast<int>(value));
  for (; to - from >= 4; from += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(from), four);
#endif
  for (; from < to; ++from) *from = value;
}

// FillPixels for the short runs of a clear, a tile or a few wide: 4 to 16 pixels take two or
// four stores that may overlap, with no loop whose end the processor has to guess.
void FillRun(Argb* from, Argb* to, Argb value) {
#if defined(__SSE2__)
  const std::ptrdiff_t n = to - from;
  if (n >= 4 && n <= 16) {
    const __m128i four = _mm_set1_epi32(static_cast<int>(value));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(from), four);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to - 4), four);
    if (n > 8) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(from + 4), four);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to - 8), four);
    }
    return;
  }
#endif
  FillPixels(from, to, value);
}

// One colour blended at one alpha (any blend but 1) onto the bytes a channel of the pixel
// may hold, each worked out the first time it is met, in Blend's own arithmetic.
class ChannelMix {
 public:
  // Made for every drawing of pixel rectangles and turned rectangles, used by few: only a
  // bit per byte is cleared here.
  ChannelMix(double colour, double alpha) : colour_(colour), alpha_(alpha) {}
  Argb operator()(Argb byte) {
    std::uint64_t& known = known_[byte >> 6];
    const std::uint64_t bit = std::uint64_t{1} << (byte & 63);
    if ((known & bit) == 0) {
      out_[byte] = ToByte(colour_ * alpha_ + kUnit.value[byte] * (1 - alpha_));
      known |= bit;
    }
    return out_[byte];
  }

 private:
  double colour_, alpha_;
  std::uint64_t known_[4] = {};
  std::uint8_t out_[256];
};

// Blend(dst, colour, alpha, mode) for a mode other than 1, by way of ChannelMix.
class ColourMix {
 public:
  ColourMix(Rgb colour, float alpha)
      : r_(kUnit.value[colour.r], alpha),
        g_(kUnit.value[colour.g], alpha),
        b_(kUnit.value[colour.b], alpha) {}
  void operator()(Argb& dst) {
    dst = 0xFF000000u | (r_((dst >> 16) & 0xFF) << 16) | (g_((dst >> 8) & 0xFF) << 8) |
          b_(dst & 0xFF);
  }

 private:
  ChannelMix r_, g_, b_;
};

// The same blend by whole tables made at once, for a batch of many pixels (a ring's), where
// a look-up costs less than asking whether the byte was met before.
class ColourTable {
 public:
  ColourTable(Rgb colour, float alpha) {
    const double a = alpha;
    const std::uint8_t channels[3] = {colour.r, colour.g, colour.b};
    for (int c = 0; c < 3; ++c) {
      const int shift = 16 - 8 * c;
      if (c > 0 && channels[c] == channels[c - 1]) {  // as the channel before, moved over
        for (int byte = 0; byte < 256; ++byte) table_[c][byte] = table_[c - 1][byte] >> 8;
        continue;
      }
      const double v = kUnit.value[channels[c]];
      for (int byte = 0; byte < 256; ++byte)
        table_[c][byte] = static_cast<Argb>(ToByte(v * a + kUnit.value[byte] * (1 - a))) << shift;
    }
  }
  void operator()(Argb& dst) const {
    dst = 0xFF000000u | table_[0][(dst >> 16) & 0xFF] | table_[1][(dst >> 8) & 0xFF] |
          table_[2][dst & 0xFF];
  }

 private:
  Argb table_[3][256];  // each channel's result, already in its place in a pixel
};

// The texel-space point of the pixel centres of one screen row, exactly as ScreenToTexel
// computes it.
struct RowMapping {
  const Placement& p;
  double sdy, cdy;  // the row's terms: sinA * dy and cosA * dy

  RowMapping(const Placement& placement, int y) : p(placement) {
    const double dy = (y + 0.5) - p.y;
    sdy = p.sinA * dy;
    cdy = p.cosA * dy;
  }
  double U(double xCentre) const { return (p.cosA * (xCentre - p.x) + sdy) / p.sx + p.hx; }
  double V(double xCentre) const { return (-p.sinA * (xCentre - p.x) + cdy) / p.sy + p.hy; }
};

// The first x of [lo, hi) where `pred` holds, or hi; pred must be false then true along x.
// The search starts at `guess` and gallops, so a good guess costs two or three calls.
template <class Pred>
int FirstTrue(const Pred& pred, int lo, int hi, int guess) {
  if (lo >= hi) return hi;
  std::int64_t no, yes;  // pred(no) false or no == lo - 1; pred(yes) true or yes == hi
  guess = std::clamp(guess, lo, hi - 1);
  if (pred(guess)) {
    yes = guess;
    for (std::int64_t step = 1;; step *= 2) {
      const std::int64_t next = yes - step;
      if (next < lo) {
        no = std::int64_t{lo} - 1;
        break;
      }
      if (!pred(static_cast<int>(next))) {
        no = next;
        break;
      }
      yes = next;
    }
  } else {
    no = guess;
    for (std::int64_t step = 1;; step *= 2) {
      const std::int64_t next = no + step;
      if (next >= hi) {
        yes = hi;
        break;
      }
      if (pred(static_cast<int>(next))) {
        yes = next;
        break;
      }
      no = next;
    }
  }
  while (yes - no > 1) {
    const std::int64_t mid = no + (yes - no) / 2;
    (pred(static_cast<int>(mid)) ? yes : no) = mid;
  }
  return static_cast<int>(yes);
}

// The x of [lo, hi) where lower <= f(x + 0.5) < upper, for f rising with x when direction
// is 1, falling when -1, constant when 0. Every step of the mapping rounds monotonically,
// so along a row each texel coordinate is monotone and these x form one run.
template <class F>
void RunWithin(const F& f, int direction, double slope, double lower, double upper, int lo, int hi,
               int& a, int& b) {
  const double first = f(lo + 0.5);
  if (direction == 0) {
    const bool inside = first >= lower && first < upper;
    a = lo, b = inside ? hi : lo;
    return;
  }
  // Where the straight line through the first value crosses a bound.
  auto guess = [&](double bound) {
    const double x = lo + (bound - first) / slope;
    return x >= lo ? (x < hi ? static_cast<int>(x) : hi) : lo;
  };
  if (direction > 0) {
    a = FirstTrue([&](int x) { return f(x + 0.5) >= lower; }, lo, hi, guess(lower));
    b = FirstTrue([&](int x) { return f(x + 0.5) >= upper; }, a, hi, guess(upper));
  } else {
    a = FirstTrue([&](int x) { return f(x + 0.5) < upper; }, lo, hi, guess(upper));
    b = FirstTrue([&](int x) { return f(x + 0.5) < lower; }, a, hi, guess(lower));
  }
}

int Sign(double v) {
  return v > 0 ? 1 : v < 0 ? -1 : 0;
}

// The run [a, b) of row m's pixels in [lo, hi) whose centres map into [u0, u1) x [v0, v1).
// Where a straight line first + slope * (x - lo) lies in [lower, upper): the real x of
// [from, to).
void LineWithin(double first, double slope, double lower, double upper, double lo, double& from,
                double& to) {
  if (slope > 0) {
    from = lo + (lower - first) / slope, to = lo + (upper - first) / slope;
  } else if (slope < 0) {
    from = lo + (upper - first) / slope, to = lo + (lower - first) / slope;
  } else {
    const bool inside = first >= lower && first < upper;
    from = inside ? -INFINITY : INFINITY, to = -from;
  }
}

void RowRun(const RowMapping& m, double u0, double u1, double v0, double v1, int lo, int hi, int& a,
            int& b) {
  const Placement& p = m.p;
  auto inside = [&](int x) {
    const double u = m.U(x + 0.5), v = m.V(x + 0.5);
    return u >= u0 && u < u1 && v >= v0 && v < v1;
  };
  // Most rows: the straight-line run, its ends confirmed in the exact arithmetic.
  double uFrom, uTo, vFrom, vTo;
  LineWithin(m.U(lo + 0.5), p.cosA / p.sx, u0, u1, lo, uFrom, uTo);
  LineWithin(m.V(lo + 0.5), -p.sinA / p.sy, v0, v1, lo, vFrom, vTo);
  double from = std::ceil(std::max(uFrom, vFrom)), to = std::ceil(std::min(uTo, vTo));
  if (!(from >= lo)) from = lo;
  if (!(to <= hi)) to = hi;
  if (from < to) {
    const int ga = static_cast<int>(from), gb = static_cast<int>(to);
    if (inside(ga) && inside(gb - 1) && (ga == lo || !inside(ga - 1)) &&
        (gb == hi || !inside(gb))) {
      a = ga, b = gb;
      return;
    }
  }
  // Otherwise a search along each coordinate.
  int ua, ub, va, vb;
  RunWithin([&](double x) { return m.U(x); }, Sign(p.cosA) * Sign(p.sx), p.cosA / p.sx, u0, u1, lo,
            hi, ua, ub);
  if (ua >= ub) {
    a = b = lo;
    return;
  }
  RunWithin([&](double x) { return m.V(x); }, -Sign(p.sinA) * Sign(p.sy), -p.sinA / p.sy, v0, v1,
            ua, ub, va, vb);
  a = va, b = vb;
}

// The run search relies on turns that come from a cosine and a sine.
bool OrdinaryTurn(const Placement& p) {
  return std::fabs(p.cosA) <= 1 && std::fabs(p.sinA) <= 1;
}

// --- Single-precision blending with an exactness check ----------------------------------

using F4 = float __attribute__((vector_size(16)));
using I4 = std::int32_t __attribute__((vector_size(16)));
using D2 = double __attribute__((vector_size(16)));
using I2 = std::int32_t __attribute__((vector_size(8)));

using picture_rows::kNearHalf;
using picture_rows::kNearStep;

// Channels blue, green, red, alpha, as the bytes of an Argb lie in memory.
inline F4 Load(const SoftwareCanvas::PreparedFrame::Texel& t) {
  F4 v;
  std::memcpy(&v, t.c, sizeof v);
  return v;
}

#if defined(__SSE2__)

// Blue, green and red of a pixel as floats 0..255; the last lane 0.
inline F4 Unpack(Argb pixel) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(pixel & 0xFFFFFFu));
  return reinterpret_cast<F4>(
      _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero)));
}

// Rounds the lanes of x (blue, green, red, each a byte plus a half, and a last lane of 0.5)
// down to a pixel; false when a channel is too close to a step to trust.
inline bool Bytes(F4 x, Argb& out) {
  const __m128 v = reinterpret_cast<__m128>(x);
  const __m128i whole = _mm_cvttps_epi32(v);
  const __m128 off = _mm_sub_ps(_mm_sub_ps(v, _mm_cvtepi32_ps(whole)), _mm_set1_ps(0.5f));
  const __m128 magnitude = _mm_and_ps(off, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
  if (_mm_movemask_ps(_mm_cmpgt_ps(magnitude, _mm_set1_ps(0.5f - kNearStep))) != 0) return false;
  const __m128i words = _mm_packs_epi32(whole, whole);
  out = 0xFF000000u | static_cast<Argb>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
  return true;
}

#else

inline F4 Unpack(Argb pixel) {
  return F4{static_cast<float>(pixel & 0xFF), static_cast<float>((pixel >> 8) & 0xFF),
            static_cast<float>((pixel >> 16) & 0xFF), 0};
}

inline bool Bytes(F4 x, Argb& out) {
  out = 0xFF000000u;
  for (int lane = 0; lane < 3; ++lane) {
    const int whole = static_cast<int>(x[lane]);
    const float off = x[lane] - static_cast<float>(whole);
    if (off < kNearStep || off > 1 - kNearStep) return false;
    out |= static_cast<Argb>(whole) << (8 * lane);
  }
  return true;
}

#endif

// --- Four pixels of a picture's row at once ----------------------------------------------

using U4 = std::uint32_t __attribute__((vector_size(16)));
using L2 = std::int64_t __attribute__((vector_size(16)));

inline bool Any(I4 lanes) {
#if defined(__SSE2__)
  return _mm_movemask_epi8(reinterpret_cast<__m128i>(lanes)) != 0;
#else
  return (lanes[0] | lanes[1] | lanes[2] | lanes[3]) != 0;
#endif
}

// cv * stride + cu per lane, for cells and strides below 32768 (Prepare takes pictures of at
// most 4096 texels a side).
inline I4 CellIndex(I4 cu, I4 cv, int stride) {
#if defined(__SSE2__)
  const I4 pairs = cu | (cv << 16);
  const I4 weights = I4{} + ((stride << 16) | 1);
  return reinterpret_cast<I4>(
      _mm_madd_epi16(reinterpret_cast<__m128i>(pairs), reinterpret_cast<__m128i>(weights)));
#else
  return cv * stride + cu;
#endif
}

// A lane's channel rounded down to its byte, and whether it lies within kNearStep of a step
// between two bytes (then the float sum cannot be trusted to round as the exact one does).
inline I4 Whole(F4 v, I4& nearStep) {
  const I4 whole = __builtin_convertvector(v, I4);
  const F4 off = (v - __builtin_convertvector(whole, F4)) - 0.5f;
  nearStep |= (off > 0.5f - kNearStep) | (off < -(0.5f - kNearStep));
  return whole;
}

// A value with no more than 20 bits after the point and well inside 2^24: sums and
// differences of such values and pixel centres are exact in double precision.
inline bool OnLattice(double v) {
  const double scaled = v * 0x1p20;
  return std::fabs(v) < 0x1p24 && std::floor(scaled) == scaled;
}

// SampleBilinear at (u, v), inside the picture, then Blend, as the exact rule computes them:
// the same operations on the same values in the same order, two channels to a register.
void ExactPicturePixel(Argb& dst, const SoftwareCanvas::PreparedFrame& f, double u, double v,
                       const DrawState& s) {
  const double fx = u - 0.5, fy = v - 0.5;
  const double flx = std::floor(fx), fly = std::floor(fy);
  const double tx = fx - flx, ty = fy - fly;
  // Texel (flx, fly) sits at (flx + 1, fly + 1) among the padded pixels.
  const size_t q = static_cast<size_t>(static_cast<int>(fly) + 1) * static_cast<size_t>(f.stride) +
                   static_cast<size_t>(static_cast<int>(flx) + 1);
  const Argb* at = f.pixels.data() + q;
  auto redGreen = [](Argb p) {
    return D2{kUnit.value[(p >> 16) & 0xFF], kUnit.value[(p >> 8) & 0xFF]};
  };
  auto blueAlpha = [](Argb p) { return D2{kUnit.value[p & 0xFF], kUnit.value[p >> 24]}; };
  const Argb a = at[0], b = at[1], c = at[f.stride], d = at[f.stride + 1];
  auto mix = [&](D2 p, D2 q, D2 r, D2 t) {
    return (p * (1 - tx) + q * tx) * (1 - ty) + (r * (1 - tx) + t * tx) * ty;
  };
  const D2 rg = mix(redGreen(a), redGreen(b), redGreen(c), redGreen(d));
  const D2 ba = mix(blueAlpha(a), blueAlpha(b), blueAlpha(c), blueAlpha(d));
  D2 colourRg = rg * D2{static_cast<double>(s.color.r), static_cast<double>(s.color.g)} / 255.0;
  D2 colourB = ba * static_cast<double>(s.color.b) / 255.0;
  const double alpha = ba[1] * s.alpha;
  if (s.blend == 1) {
    if (alpha < 0.5) return;
  } else {
    colourRg = colourRg * alpha +
               D2{kUnit.value[(dst >> 16) & 0xFF], kUnit.value[(dst >> 8) & 0xFF]} * (1 - alpha);
    colourB = colourB * alpha + kUnit.value[dst & 0xFF] * (1 - alpha);
  }
  // ToByte, both lanes at once: the values lie within 0..1 after the clamp.
  auto toBytes = [](D2 x) {
    x = x < 0.0 ? D2{} : x;
    x = x > 1.0 ? D2{} + 1.0 : x;
    return __builtin_convertvector(x * 255.0 + 0.5, I2);
  };
  const I2 rgBytes = toBytes(colourRg), bBytes = toBytes(colourB);
  dst = 0xFF000000u | (static_cast<Argb>(rgBytes[0]) << 16) | (static_cast<Argb>(rgBytes[1]) << 8) |
        static_cast<Argb>(bBytes[0]);
}

}  // namespace

Rgba SampleBilinear(const TImage& image, int frame, double u, double v) {
  if (!image.HasFrame(frame)) return {};
  double fx = u - 0.5, fy = v - 0.5;
  double flx = std::floor(fx), fly = std::floor(fy);
  if (!(std::fabs(flx) < 1e6 && std::fabs(fly) < 1e6)) return {};
  int x0 = static_cast<int>(flx), y0 = static_cast<int>(fly);
  double tx = fx - flx, ty = fy - fly;
  Rgba a = Texel(image, frame, x0, y0), b = Texel(image, frame, x0 + 1, y0);
  Rgba c = Texel(image, frame, x0, y0 + 1), d = Texel(image, frame, x0 + 1, y0 + 1);
  auto mix = [&](double p, double q, double r, double s) {
    return (p * (1 - tx) + q * tx) * (1 - ty) + (r * (1 - tx) + s * tx) * ty;
  };
  return {mix(a.r, b.r, c.r, d.r), mix(a.g, b.g, c.g, d.g), mix(a.b, b.b, c.b, d.b),
          mix(a.a, b.a, c.a, d.a)};
}

void ScreenToTexel(const Placement& p, double px, double py, double& u, double& v) {
  double dx = px - p.x, dy = py - p.y;
  u = (p.cosA * dx + p.sinA * dy) / p.sx + p.hx;
  v = (-p.sinA * dx + p.cosA * dy) / p.sy + p.hy;
}

bool PlacedBounds(double width, double height, const Placement& p, double& x0, double& y0,
                  double& x1, double& y1) {
  x0 = y0 = INFINITY;
  x1 = y1 = -INFINITY;
  const double us[4] = {0, width, width, 0}, vs[4] = {0, 0, height, height};
  for (int i = 0; i < 4; ++i) {
    double lx = (us[i] - p.hx) * p.sx, ly = (vs[i] - p.hy) * p.sy;
    double x = p.x + p.cosA * lx - p.sinA * ly, y = p.y + p.sinA * lx + p.cosA * ly;
    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
  return std::isfinite(x0) && std::isfinite(x1) && std::isfinite(y0) && std::isfinite(y1);
}

bool CoveredPixels(double width, double height, const Placement& p, const Rect& clip, int& px0,
                   int& py0, int& px1, int& py1) {
  double x0, y0, x1, y1;
  if (p.sx == 0 || p.sy == 0 || !PlacedBounds(width, height, p, x0, y0, x1, y1)) return false;
  // Pixel centres sit at i + 0.5; clamp in double before converting.
  auto lo = [](double v, int min) { return std::max<double>(min, std::floor(v - 0.5)); };
  auto hi = [](double v, int max) { return std::min<double>(max, std::ceil(v + 0.5)); };
  px0 = SaturateToInt(lo(x0, clip.x));
  py0 = SaturateToInt(lo(y0, clip.y));
  px1 = SaturateToInt(hi(x1, clip.x + clip.width));
  py1 = SaturateToInt(hi(y1, clip.y + clip.height));
  return px0 < px1 && py0 < py1;
}

void SoftwareCanvas::Resize(int width, int height) {
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  own_.assign(static_cast<size_t>(width_) * height_, 0xFF000000u);
  data_ = own_.data();
  TrackBlack();
}

void SoftwareCanvas::DrawInto(Argb* pixels, int width, int height) {
  own_ = {};
  const bool usable = pixels != nullptr && width > 0 && height > 0;
  width_ = usable ? width : 0;
  height_ = usable ? height : 0;
  data_ = usable ? pixels : own_.data();
  std::fill_n(data_, static_cast<size_t>(width_) * height_, 0xFF000000u);
  TrackBlack();
}

void SoftwareCanvas::TrackBlack() {
  tileShift_ = 0;
  while (((std::int64_t{width_} - 1) >> tileShift_) >= kMostTiles) ++tileShift_;
  dirty_.assign(static_cast<size_t>(height_), TileSet{});
  rowColour_.assign(static_cast<size_t>(height_), 0xFF000000u);
  keptUsable_ = false;
}

void SoftwareCanvas::PixelsWritten() {
  keptUsable_ = false;
  TileSet all;
  for (std::uint64_t& w : all.word) w = ~std::uint64_t{0};
  std::fill(dirty_.begin(), dirty_.end(), all);
}

void SoftwareCanvas::Fill(int x0, int x1, int y0, int y1, Argb value) {
  if (x0 >= x1) return;
  const TileSet touched = Tiles(x0, x1);
  // The tiles the fill covers whole (the last one ends at the canvas's edge).
  const int tile = 1 << tileShift_;
  const int firstWhole = (x0 + tile - 1) >> tileShift_;
  const int lastWhole = x1 == width_ ? (width_ - 1) >> tileShift_ : (x1 >> tileShift_) - 1;
  const TileSet whole = firstWhole <= lastWhole
                            ? Tiles(firstWhole << tileShift_, (lastWhole << tileShift_) + 1)
                            : TileSet{};
  const int firstWord = (x0 >> tileShift_) >> 6, lastWord = ((x1 - 1) >> tileShift_) >> 6;
  const bool fullRow = x0 == 0 && x1 == width_;
  for (int y = y0; y < y1; ++y) {
    Argb* row = data_ + static_cast<size_t>(y) * width_;
    TileSet& dirty = dirty_[static_cast<size_t>(y)];
    Argb& colour = rowColour_[static_cast<size_t>(y)];
    if (colour != value) {
      FillPixels(row + x0, row + x1, value);
      if (fullRow)
        colour = value, dirty = TileSet{};
      else
        dirty |= touched;
      continue;
    }
    // Only the tiles drawn on since hold other colours: fill them, run by run. Most rows of
    // an ordinary frame have none.
    std::uint64_t any = 0;
    for (int w = 0; w < kTileWords; ++w) any |= dirty.word[w] & touched.word[w];
    if (any == 0) continue;
    for (int w = firstWord; w <= lastWord; ++w) {
      const std::int64_t base = std::int64_t{64} * w;
      for (std::uint64_t todo = dirty.word[w] & touched.word[w]; todo != 0;) {
        const int first = __builtin_ctzll(todo);
        const std::uint64_t beyond = ~(todo >> first);  // zero along the run
        const int end = beyond == 0 ? 64 : first + __builtin_ctzll(beyond);
        FillRun(row + std::max<std::int64_t>(x0, (base + first) << tileShift_),
                row + std::min<std::int64_t>(x1, (base + end) << tileShift_), value);
        todo = end == 64 ? 0 : todo & (~std::uint64_t{0} << end);
      }
      dirty.word[w] &= ~whole.word[w];
    }
  }
}

void SoftwareCanvas::PrefetchPages(int x0, int y0, int x1, int y1) const {
  if (x0 >= x1 || y0 >= y1) return;
  // From the first pixel's page to the last's: a few pages between the rows of a narrow area
  // cost less than finding which they are.
  constexpr std::uintptr_t kPage = 4096;
  const Argb* first = data_ + static_cast<size_t>(y0) * static_cast<size_t>(width_) + x0;
  const Argb* last = data_ + static_cast<size_t>(y1 - 1) * static_cast<size_t>(width_) + (x1 - 1);
  const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(last);
  for (std::uintptr_t page = reinterpret_cast<std::uintptr_t>(first) & ~(kPage - 1); page <= end;
       page += kPage)
    PrefetchForWriting(
        reinterpret_cast<const void*>(std::max(page, reinterpret_cast<std::uintptr_t>(first))));
}

void SoftwareCanvas::KeepInOwnMemory() {
  if (data_ == own_.data()) return;
  own_.assign(data_, data_ + static_cast<size_t>(width_) * height_);
  data_ = own_.data();
}

Argb SoftwareCanvas::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0xFF000000u;
  return data_[static_cast<size_t>(y) * width_ + x];
}

int SoftwareCanvas::MostStepPixels() {
#if defined(ORVANDEL_WIDE_PICTURE_ROWS)
  if (picture_rows::WidestStepsUsable()) return 16;
  if (WideVectorsUsable()) return 8;
#endif
  return 4;
}

void SoftwareCanvas::UseStepPixels(int pixels) {
  stepPixels_ = std::min(MostStepPixels(), pixels >= 16 ? 16 : pixels >= 8 ? 8 : 4);
}

Rect SoftwareCanvas::Clip(const Rect& v) const {
  long long x0 = std::max<long long>(0, v.x), y0 = std::max<long long>(0, v.y);
  long long x1 = std::min<long long>(width_, static_cast<long long>(v.x) + std::max(0, v.width));
  long long y1 = std::min<long long>(height_, static_cast<long long>(v.y) + std::max(0, v.height));
  if (x1 <= x0 || y1 <= y0) return {};
  return {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
          static_cast<int>(y1 - y0)};
}

void SoftwareCanvas::Clear(const Rect& viewport, Rgb c) {
  keptUsable_ = false;
  const Rect r = Clip(viewport);
  Fill(r.x, r.x + r.width, r.y, r.y + r.height, 0xFF000000u | (c.r << 16) | (c.g << 8) | c.b);
}

void SoftwareCanvas::Point(int x, int y, const DrawState& s) {
  keptUsable_ = false;
  Rect r = Clip(s.viewport);
  if (x < r.x || y < r.y || x >= r.x + r.width || y >= r.y + r.height) return;
  MarkRows(x, x + 1, y, y + 1);
  Blend(data_[static_cast<size_t>(y) * width_ + x], kUnit.value[s.color.r], kUnit.value[s.color.g],
        kUnit.value[s.color.b], s.alpha, s.blend);
}

void SoftwareCanvas::PixelRects(const Rect* rects, std::size_t count, const DrawState& s) {
  keptUsable_ = false;
  const Rect clip = Clip(s.viewport);
  // Where blending leaves the colour itself (full alpha, or the mask's half), the pixels
  // are simply written.
  const bool opaque = s.blend == 1 ? s.alpha >= 0.5f : s.alpha >= 1.0f;
  const Argb value = 0xFF000000u | (s.color.r << 16) | (s.color.g << 8) | s.color.b;
  ColourMix mix(s.color, s.alpha);
  // A batch of many rectangles blends enough pixels to pay for whole tables.
  constexpr std::size_t kTableRects = 64;
  std::optional<ColourTable> table;
  if (!opaque && s.blend != 1 && count >= kTableRects) table.emplace(s.color, s.alpha);
  // Rectangles of a batch (a ring's runs, lines) lie on many rows: the first pixel of one a
  // few rectangles ahead is asked for from memory, so that the waits overlap.
  constexpr std::size_t kAhead = 8;
  for (std::size_t i = 0; i < count; ++i) {
    if (i + kAhead < count) PrefetchPixel(rects[i + kAhead].x, rects[i + kAhead].y);
    const Rect& r = rects[i];
    const std::int64_t x0 = std::max<std::int64_t>(r.x, clip.x);
    const std::int64_t y0 = std::max<std::int64_t>(r.y, clip.y);
    const std::int64_t x1 =
        std::min<std::int64_t>(std::int64_t{r.x} + r.width, clip.x + clip.width);
    const std::int64_t y1 =
        std::min<std::int64_t>(std::int64_t{r.y} + r.height, clip.y + clip.height);
    if (x0 < x1)
      MarkRows(static_cast<int>(x0), static_cast<int>(x1), static_cast<int>(y0),
               static_cast<int>(std::max(y0, y1)));
    for (std::int64_t y = y0; y < y1; ++y) {
      Argb* row = &data_[static_cast<size_t>(y) * width_];
      if (opaque) {
        FillPixels(row + x0, row + std::max(x0, x1), value);
        continue;
      }
      if (s.blend == 1) {
        for (std::int64_t x = x0; x < x1; ++x)
          Blend(row[x], kUnit.value[s.color.r], kUnit.value[s.color.g], kUnit.value[s.color.b],
                s.alpha, s.blend);
      } else if (table) {
        for (std::int64_t x = x0; x < x1; ++x) (*table)(row[x]);
      } else {
        for (std::int64_t x = x0; x < x1; ++x) mix(row[x]);
      }
    }
  }
}

void SoftwareCanvas::Points(const Spark* sparks, std::size_t count, const DrawState& s) {
  keptUsable_ = false;
  const Rect r = Clip(s.viewport);
  if (s.blend == 1)
    ClippedSparks<true>(sparks, count, r);
  else
    ClippedSparks<false>(sparks, count, r);
}

template <bool mask>
void SoftwareCanvas::ClippedSparks(const Spark* sparks, std::size_t count, const Rect& r) {
  // Sparks land anywhere: their pixels are asked for from memory a few sparks ahead, so that
  // the waits overlap.
  constexpr std::size_t kAhead = 8;
  for (const Spark* p = sparks; p != sparks + count; ++p) {
    if (static_cast<std::size_t>(sparks + count - p) > kAhead)
      PrefetchPixel(p[kAhead].x, p[kAhead].y);
    if (p->x < r.x || p->y < r.y || p->x >= r.x + r.width || p->y >= r.y + r.height) continue;
    dirty_[static_cast<size_t>(p->y)].Add(static_cast<std::uint32_t>(p->x) >> tileShift_);
    Blend(data_[static_cast<size_t>(p->y) * width_ + p->x], kUnit.value[p->r], kUnit.value[p->g],
          kUnit.value[p->b], p->alpha, mask ? 1 : 3);
  }
}

void SoftwareCanvas::SolidRect(double width, double height, const Placement& p,
                               const DrawState& s) {
  keptUsable_ = false;
  int x0, y0, x1, y1;
  if (!CoveredPixels(width, height, p, Clip(s.viewport), x0, y0, x1, y1)) return;
  SolidRectPixels(width, height, p, s, x0, y0, x1, y1);
}

void SoftwareCanvas::SolidRectPixels(double width, double height, const Placement& p,
                                     const DrawState& s, int x0, int y0, int x1, int y1) {
  const double r = kUnit.value[s.color.r], g = kUnit.value[s.color.g], b = kUnit.value[s.color.b];
  ColourMix mix(s.color, s.alpha);
  // Unturned (the panel's bars), u is the same on every row and v the same all along a row:
  // the run along u is found once, and each row is in or out as a whole.
  const bool unturned = OrdinaryTurn(p) && p.sinA == 0;
  int ua = x0, ub = x0;
  if (unturned) {
    const RowMapping m(p, y0);
    RunWithin([&](double x) { return m.U(x); }, Sign(p.cosA) * Sign(p.sx), p.cosA / p.sx, 0, width,
              x0, x1, ua, ub);
  }
  // Full alpha leaves the colour itself: c * 1 + d * 0 is c.
  const bool opaque = s.blend == 1 ? !(static_cast<double>(s.alpha) < 0.5) : s.alpha == 1.0f;
  const Argb value = 0xFF000000u | (ToByte(r) << 16) | (ToByte(g) << 8) | ToByte(b);
  for (int y = y0; y < y1; ++y) {
    Argb* row = &data_[static_cast<size_t>(y) * width_];
    if (!OrdinaryTurn(p)) {
      MarkRows(x0, x1, y, y + 1);
      for (int x = x0; x < x1; ++x) {
        double u, v;
        ScreenToTexel(p, x + 0.5, y + 0.5, u, v);
        if (u >= 0 && u < width && v >= 0 && v < height) Blend(row[x], r, g, b, s.alpha, s.blend);
      }
      continue;
    }
    int a = ua, e = ua;
    if (!unturned) {
      RowRun(RowMapping(p, y), 0, width, 0, height, x0, x1, a, e);
    } else if (ua < ub) {
      const double v = RowMapping(p, y).V(ua + 0.5);
      if (v >= 0 && v < height) e = ub;
    }
    dirty_[static_cast<size_t>(y)] |= Tiles(a, e);
    if (opaque) {
      FillPixels(row + a, row + std::max(a, e), value);
    } else if (s.blend != 1) {
      for (int x = a; x < e; ++x) mix(row[x]);
    }
  }
}

const SoftwareCanvas::PreparedFrame* SoftwareCanvas::Prepare(const TImage& image, int frame,
                                                             PreparedFrame* scratch) {
  const std::vector<Argb>& source = image.frames[frame];
  const int w = image.width, h = image.height;
  if (w <= 0 || h <= 0 || w > 4096 || h > 4096 || source.size() < static_cast<size_t>(w) * h)
    return nullptr;
  PreparedFrame* f = scratch;
  if (image.id != 0) {
    std::deque<PreparedFrame>& frames = prepared_[image.id];
    if (frames.size() < image.frames.size()) frames.resize(image.frames.size());
    f = &frames[frame];
    if (f->source == source.data() && f->stride == w + 2) return f;
  }
  f->source = source.data();
  f->stride = w + 2;
  const size_t cells = static_cast<size_t>(w + 2) * (h + 2);
  // Sixteen quads more than the picture's: the wide rows read whole steps of up to sixteen.
  f->texels.assign(cells + 16, PreparedFrame::Texel{});
  f->pixels.assign(cells, 0);
  f->clearReach.assign(cells + 16, 254);
  int tx0 = w, ty0 = h, tx1 = -1, ty1 = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Argb p = source[static_cast<size_t>(y) * w + x];
      PreparedFrame::Texel& t = f->texels[static_cast<size_t>(y + 1) * f->stride + x + 1];
      for (int c = 0; c < 4; ++c) t.c[c] = ((p >> (8 * c)) & 0xFF) / 255.0f;
      f->pixels[static_cast<size_t>(y + 1) * f->stride + x + 1] = p;
      if (p >> 24) {
        tx0 = std::min(tx0, x), tx1 = std::max(tx1, x);
        ty0 = std::min(ty0, y), ty1 = std::max(ty1, y);
        // The four quads that use this texel (padded corners at x..x+1, y..y+1).
        for (int j = y; j <= y + 1; ++j)
          for (int i = x; i <= x + 1; ++i)
            f->clearReach[static_cast<size_t>(j) * f->stride + i] = 0;
      }
    }
  f->visible = tx1 >= 0;
  // Chebyshev distance to the nearest quad that is not clear, in two sweeps.
  std::uint8_t* reach = f->clearReach.data();
  const int stride = f->stride, rows = h + 2;
  auto relax = [&](int i, int j, int di, int dj) {
    const int ni = i + di, nj = j + dj;
    if (ni < 0 || nj < 0 || ni >= stride || nj >= rows) return;
    std::uint8_t& here = reach[static_cast<size_t>(j) * stride + i];
    here = std::min<int>(here, reach[static_cast<size_t>(nj) * stride + ni] + 1);
  };
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < stride; ++i)
      relax(i, j, -1, 0), relax(i, j, -1, -1), relax(i, j, 0, -1), relax(i, j, 1, -1);
  for (int j = rows - 1; j >= 0; --j)
    for (int i = stride - 1; i >= 0; --i)
      relax(i, j, 1, 0), relax(i, j, 1, 1), relax(i, j, 0, 1), relax(i, j, -1, 1);
  // A sample at u reads texels floor(u - 0.5) and the next: beyond one texel of margin on
  // either side of the visible ones it reads only clear texels.
  f->u0 = std::max(0, tx0 - 1), f->u1 = std::min(w, tx1 + 2);
  f->v0 = std::max(0, ty0 - 1), f->v1 = std::min(h, ty1 + 2);
  return f;
}

namespace {

// A frame short of pixels has nothing sound to show.
bool Drawable(const TImage& image, int frame) {
  return image.HasFrame(frame) &&
         image.frames[frame].size() >= static_cast<size_t>(std::max(0, image.width)) *
                                           static_cast<size_t>(std::max(0, image.height));
}

}  // namespace

void SoftwareCanvas::Image(const TImage& image, int frame, const Placement& p, const DrawState& s) {
  keptUsable_ = false;
  int x0, y0, x1, y1;
  if (!Drawable(image, frame) ||
      !CoveredPixels(image.width, image.height, p, Clip(s.viewport), x0, y0, x1, y1))
    return;
  PreparedImage(image, frame, Prepare(image, frame, &unnamed_), p, s, x0, y0, x1, y1);
}

void SoftwareCanvas::PreparedImage(const TImage& image, int frame, const PreparedFrame* f,
                                   const Placement& p, const DrawState& s, int x0, int y0, int x1,
                                   int y1) {
  const bool fast = f != nullptr && OrdinaryTurn(p) && s.alpha >= 0 && s.alpha <= 1;
  if (fast && !f->visible) return;  // every sample clear: no pixel changes
  auto exact = [&](Argb& dst, double u, double v) {
    Rgba t = SampleBilinear(image, frame, u, v);
    Blend(dst, t.r * s.color.r / 255.0, t.g * s.color.g / 255.0, t.b * s.color.b / 255.0,
          t.a * s.alpha, s.blend);
  };
  if (!fast) {
    MarkRows(x0, x1, y0, y1);
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        double u, v;
        ScreenToTexel(p, x + 0.5, y + 0.5, u, v);
        if (u >= 0 && u < image.width && v >= 0 && v < image.height)
          exact(data_[static_cast<size_t>(y) * width_ + x], u, v);
      }
    return;
  }

  // The loop made for the placement's scale, the blend, and whether the colour and alpha
  // change the texels at all (multiplying by 1 changes no value).
  const bool unit = p.sx == 1 && p.sy == 1, mask = s.blend == 1;
  const bool tinted = !(s.color.r == 255 && s.color.g == 255 && s.color.b == 255 && s.alpha == 1);
  using Rows = void (SoftwareCanvas::*)(const PreparedFrame&, const Placement&, const DrawState&,
                                        int, int, int, int);
  static constexpr Rows kRows[2][2][2] = {{{&SoftwareCanvas::ImageRows<false, false, false, 4>,
                                            &SoftwareCanvas::ImageRows<false, false, true, 4>},
                                           {&SoftwareCanvas::ImageRows<false, true, false, 4>,
                                            &SoftwareCanvas::ImageRows<false, true, true, 4>}},
                                          {{&SoftwareCanvas::ImageRows<true, false, false, 4>,
                                            &SoftwareCanvas::ImageRows<true, false, true, 4>},
                                           {&SoftwareCanvas::ImageRows<true, true, false, 4>,
                                            &SoftwareCanvas::ImageRows<true, true, true, 4>}}};
#if defined(ORVANDEL_WIDE_PICTURE_ROWS)
  static constexpr Rows kWideRows[2][2][2] = {{{&SoftwareCanvas::WideImageRows<false, false, false>,
                                                &SoftwareCanvas::WideImageRows<false, false, true>},
                                               {&SoftwareCanvas::WideImageRows<false, true, false>,
                                                &SoftwareCanvas::WideImageRows<false, true, true>}},
                                              {{&SoftwareCanvas::WideImageRows<true, false, false>,
                                                &SoftwareCanvas::WideImageRows<true, false, true>},
                                               {&SoftwareCanvas::WideImageRows<true, true, false>,
                                                &SoftwareCanvas::WideImageRows<true, true, true>}}};
  static constexpr Rows kWidestRows[2][2][2] = {
      {{&SoftwareCanvas::WidestImageRows<false, false, false>,
        &SoftwareCanvas::WidestImageRows<false, false, true>},
       {&SoftwareCanvas::WidestImageRows<false, true, false>,
        &SoftwareCanvas::WidestImageRows<false, true, true>}},
      {{&SoftwareCanvas::WidestImageRows<true, false, false>,
        &SoftwareCanvas::WidestImageRows<true, false, true>},
       {&SoftwareCanvas::WidestImageRows<true, true, false>,
        &SoftwareCanvas::WidestImageRows<true, true, true>}}};
  if (stepPixels_ == 16) {
    (this->*kWidestRows[unit][mask][tinted])(*f, p, s, x0, y0, x1, y1);
    return;
  }
  if (stepPixels_ == 8) {
    (this->*kWideRows[unit][mask][tinted])(*f, p, s, x0, y0, x1, y1);
    return;
  }
#endif
  (this->*kRows[unit][mask][tinted])(*f, p, s, x0, y0, x1, y1);
}

std::uint64_t SoftwareCanvas::WorkOf(const DrawList& list) {
  // A clear costs little: it rewrites only what was drawn since the last.
  constexpr std::uint64_t kClearPixelsPerWork = 64;
  std::uint64_t work = 0;
  for (const DrawCommand& c : list.Commands()) {
    switch (c.kind) {
      case DrawCommand::Kind::kClear:
        work += static_cast<std::uint64_t>(std::max(0, c.state.viewport.width)) *
                static_cast<std::uint64_t>(std::max(0, c.state.viewport.height)) /
                kClearPixelsPerWork;
        break;
      case DrawCommand::Kind::kPixelRects:
        for (const Rect* r = list.RectsOf(c); r != list.RectsOf(c) + c.count; ++r)
          work += 1 + static_cast<std::uint64_t>(std::max(0, r->width)) *
                          static_cast<std::uint64_t>(std::max(0, r->height));
        break;
      case DrawCommand::Kind::kPoints:
        work += c.count;
        break;
      case DrawCommand::Kind::kSolidRect:
      case DrawCommand::Kind::kImage: {
        const PlacedArea& a = list.PlacedOf(c);
        // The placed area's pixels, and its rows' searches; huge or broken ones count as
        // enough to share out.
        const double pixels = std::fabs(a.width * a.placement.sx * a.height * a.placement.sy);
        work += 16 + (pixels < 1e12 ? static_cast<std::uint64_t>(pixels) : kWorkAlone);
        break;
      }
    }
    if (work >= kWorkAlone) break;
  }
  return work;
}

void SoftwareCanvas::Draw(const DrawList& list, WorkerPool& pool, int bandRows) {
  if (list.Commands().empty() || width_ == 0 || height_ == 0) return;
  // Waking the pool's threads costs more than they save on a list of little work.
  const bool alone = WorkOf(list) < workAlone_;
  // The tasks are handed to the pool as std::function only when it runs them: drawn alone,
  // a frame makes no copies of them on the heap.
  auto run = [&](int count, const auto& task) {
    if (alone) {
      for (int i = 0; i < count; ++i) task(i);
    } else {
      pool.Run(count, task);
    }
  };
  // Some 128 KiB of pixels a band: what a core's cache keeps while the band is drawn. One
  // thread alone draws in one band, visiting each command once.
  constexpr int kBandBytes = 128 << 10;
  int rows = bandRows > 0 ? bandRows : alone ? height_ : std::max(8, kBandBytes / (width_ * 4));
  // A band's pixels are counted in 32 bits.
  rows = static_cast<int>(std::min<std::int64_t>(rows, UINT32_MAX / static_cast<unsigned>(width_)));
  bandRows_ = rows;
  const int bands = (height_ - 1) / rows + 1;
  bandOfRow_.resize(static_cast<size_t>(height_));
  for (int y = 0; y < height_; ++y) bandOfRow_[static_cast<size_t>(y)] = y / rows;
  PlanList(list, bands);
  // The sparks are sorted into their bands in chunks, on every thread: each chunk counts
  // its sparks per band, then copies them to the places that the counts give it.
  const int chunks = static_cast<int>(sparkChunks_.size());
  chunkBands_.assign(sparkChunks_.size() * static_cast<size_t>(bands), 0);
  run(chunks, [&](int chunk) { SortSparks(list, chunk, bands, false); });
  PlaceChunks(bands);
  run(chunks, [&](int chunk) { SortSparks(list, chunk, bands, true); });
  if (bands == 1) {
    DrawChanged(list);
    listUnnamed_.clear();
    return;
  }
  keptUsable_ = false;
  run(bands, [&](int band) {
    DrawBand(list, band, band * rows,
             static_cast<int>(std::min<std::int64_t>(std::int64_t{band + 1} * rows, height_)));
  });
  listUnnamed_.clear();
}

void SoftwareCanvas::PlanList(const DrawList& list, int bands) {
  const std::vector<DrawCommand>& commands = list.Commands();
  plan_.assign(commands.size(), PlannedCommand{});
  listPrepared_.assign(commands.size(), nullptr);
  listUnnamed_.clear();
  pointBandStart_.clear();
  sparkChunks_.clear();
  bandStart_.assign(static_cast<size_t>(bands) + 1, 0);
  for (size_t i = 0; i < commands.size(); ++i) {
    const DrawCommand& c = commands[i];
    const Rect clip = Clip(c.state.viewport);
    PlannedCommand& planned = plan_[i];
    planned = {clip.x, clip.y, clip.x + clip.width, clip.y + clip.height, 0};
    bool drawn = clip.width > 0;
    switch (c.kind) {
      case DrawCommand::Kind::kClear:
        break;
      case DrawCommand::Kind::kPixelRects: {
        // The rows the rectangles span.
        std::int64_t top = INT64_MAX, bottom = INT64_MIN;
        for (const Rect* r = list.RectsOf(c); r != list.RectsOf(c) + c.count; ++r)
          top = std::min<std::int64_t>(top, r->y),
          bottom = std::max<std::int64_t>(bottom, std::int64_t{r->y} + r->height);
        top = std::max<std::int64_t>(planned.y0, top);
        bottom = std::min<std::int64_t>(planned.y1, bottom);
        drawn = drawn && top < bottom;
        if (drawn) planned.y0 = static_cast<int>(top), planned.y1 = static_cast<int>(bottom);
        break;
      }
      case DrawCommand::Kind::kPoints:
        // Its runs of sparks by band are found once the bands' rows are known. One band
        // draws them straight from the list.
        if (drawn && bands > 1) {
          planned.points = static_cast<std::uint32_t>(pointBandStart_.size());
          pointBandStart_.resize(pointBandStart_.size() + static_cast<size_t>(bands) + 1);
          constexpr std::uint32_t kChunkSparks = 8192;
          for (std::uint32_t first = 0; first < c.count; first += kChunkSparks)
            sparkChunks_.push_back({static_cast<std::uint32_t>(i), first,
                                    first + std::min(kChunkSparks, c.count - first)});
        }
        break;
      case DrawCommand::Kind::kSolidRect: {
        const PlacedArea& a = list.PlacedOf(c);
        drawn = drawn && CoveredPixels(a.width, a.height, a.placement, clip, planned.x0, planned.y0,
                                       planned.x1, planned.y1);
        break;
      }
      case DrawCommand::Kind::kImage: {
        // Pictures are prepared here, on one thread: the bands share the prepared frames.
        const PlacedArea& a = list.PlacedOf(c);
        drawn = drawn && Drawable(*a.image, a.frame) &&
                CoveredPixels(a.width, a.height, a.placement, clip, planned.x0, planned.y0,
                              planned.x1, planned.y1);
        if (drawn)
          listPrepared_[i] =
              Prepare(*a.image, a.frame, a.image->id == 0 ? &listUnnamed_.emplace_back() : nullptr);
        break;
      }
    }
    if (!drawn || planned.y0 >= planned.y1) {
      planned.y0 = planned.y1 = 0;
      continue;
    }
    for (std::uint32_t b = bandOfRow_[static_cast<size_t>(planned.y0)];
         b <= bandOfRow_[static_cast<size_t>(planned.y1 - 1)]; ++b)
      ++bandStart_[b + 1];
  }
  for (int b = 0; b < bands; ++b) bandStart_[b + 1] += bandStart_[b];
  bandCommands_.resize(bandStart_[bands]);
  binCursor_.assign(bandStart_.begin(), bandStart_.end() - 1);
  for (size_t i = 0; i < commands.size(); ++i) {
    const PlannedCommand& planned = plan_[i];
    if (planned.y0 >= planned.y1) continue;
    for (std::uint32_t b = bandOfRow_[static_cast<size_t>(planned.y0)];
         b <= bandOfRow_[static_cast<size_t>(planned.y1 - 1)]; ++b)
      bandCommands_[binCursor_[b]++] = static_cast<std::uint32_t>(i);
  }
}

void SoftwareCanvas::SortSparks(const DrawList& list, int chunk, int bands, bool place) {
  const SparkChunk& k = sparkChunks_[static_cast<size_t>(chunk)];
  const PlannedCommand& c = plan_[k.command];
  const Spark* sparks = list.SparksOf(list.Commands()[k.command]);
  std::uint32_t* perBand = &chunkBands_[static_cast<size_t>(chunk) * static_cast<size_t>(bands)];
  for (std::uint32_t i = k.first; i < k.end; ++i) {
    const Spark& p = sparks[i];
    if (p.x < c.x0 || p.y < c.y0 || p.x >= c.x1 || p.y >= c.y1) continue;
    const std::uint32_t band = bandOfRow_[static_cast<size_t>(p.y)];
    if (!place) {
      ++perBand[band];
      continue;
    }
    const std::uint32_t pixel =
        static_cast<std::uint32_t>(p.y - static_cast<int>(band) * bandRows_) *
            static_cast<std::uint32_t>(width_) +
        static_cast<std::uint32_t>(p.x);
    bandSparks_[perBand[band]++] = {pixel, p.r, p.g, p.b, p.alpha};
  }
}

void SoftwareCanvas::PlaceChunks(int bands) {
  // Each command's sparks band by band, each band's in the order of the chunks.
  std::uint32_t next = 0;
  for (size_t first = 0; first < sparkChunks_.size();) {
    const std::uint32_t command = sparkChunks_[first].command;
    size_t end = first;
    while (end < sparkChunks_.size() && sparkChunks_[end].command == command) ++end;
    std::uint32_t* runs = &pointBandStart_[plan_[command].points];
    for (int b = 0; b < bands; ++b) {
      runs[b] = next;
      for (size_t k = first; k < end; ++k) {
        std::uint32_t& count = chunkBands_[k * static_cast<size_t>(bands) + static_cast<size_t>(b)];
        const std::uint32_t n = count;
        count = next, next += n;
      }
    }
    runs[bands] = next;
    first = end;
  }
  // Grown, never shrunk: every place is written before it is read.
  if (bandSparks_.size() < next) bandSparks_.resize(next);
}

template <bool mask>
void SoftwareCanvas::PlacedSparks(int y0, const PlacedSpark* sparks, std::size_t count) {
  Argb* band = data_ + static_cast<size_t>(y0) * width_;
  TileSet* dirty = dirty_.data() + y0;
  // The row of a pixel of the band: (pixel + 0.5) / width lies at least 0.5 / width from a
  // whole number, far beyond the rounding of a double for pixels below 2^32.
  const double perRow = 1.0 / width_;
  for (const PlacedSpark* p = sparks; p != sparks + count; ++p) {
    const int row = SaturateToInt((p->pixel + 0.5) * perRow);
    dirty[row].Add((p->pixel - static_cast<std::uint32_t>(row) * width_) >> tileShift_);
    Blend(band[p->pixel], kUnit.value[p->r], kUnit.value[p->g], kUnit.value[p->b], p->alpha,
          mask ? 1 : 3);
  }
}

void SoftwareCanvas::DrawBand(const DrawList& list, int band, int y0, int y1) {
  const std::vector<DrawCommand>& commands = list.Commands();
  for (std::uint32_t k = bandStart_[band]; k < bandStart_[band + 1]; ++k) {
    const std::uint32_t i = bandCommands_[k];
    const DrawCommand& c = commands[i];
    const PlannedCommand& planned = plan_[i];
    // Sparks drawn in bands were sorted into them (SortSparks); one band draws them as listed.
    if (c.kind == DrawCommand::Kind::kPoints) {
      if (bandStart_.size() == 2) {
        Points(list.SparksOf(c), c.count, c.state);
        continue;
      }
      const std::uint32_t* runs = &pointBandStart_[planned.points + static_cast<size_t>(band)];
      const PlacedSpark* sparks = bandSparks_.data() + runs[0];
      if (c.state.blend == 1)
        PlacedSparks<true>(y0, sparks, runs[1] - runs[0]);
      else
        PlacedSparks<false>(y0, sparks, runs[1] - runs[0]);
      continue;
    }
    DrawCommandWithin(list, i, planned.x0, std::max(planned.y0, y0), planned.x1,
                      std::min(planned.y1, y1));
  }
}

void SoftwareCanvas::DrawCommandWithin(const DrawList& list, std::size_t i, int x0, int y0, int x1,
                                       int y1) {
  const DrawCommand& c = list.Commands()[i];
  DrawState s = c.state;
  s.viewport = {x0, y0, x1 - x0, y1 - y0};
  switch (c.kind) {
    case DrawCommand::Kind::kClear: {
      const Rgb colour = c.state.color;
      Fill(x0, x1, y0, y1, 0xFF000000u | (colour.r << 16) | (colour.g << 8) | colour.b);
      break;
    }
    case DrawCommand::Kind::kPixelRects:
      PixelRects(list.RectsOf(c), c.count, s);
      break;
    case DrawCommand::Kind::kPoints:
      Points(list.SparksOf(c), c.count, s);
      break;
    case DrawCommand::Kind::kSolidRect: {
      const PlacedArea& a = list.PlacedOf(c);
      SolidRectPixels(a.width, a.height, a.placement, c.state, x0, y0, x1, y1);
      break;
    }
    case DrawCommand::Kind::kImage: {
      const PlacedArea& a = list.PlacedOf(c);
      PreparedImage(*a.image, a.frame, listPrepared_[i], a.placement, c.state, x0, y0, x1, y1);
      break;
    }
  }
}

namespace {

bool SameRect(const Rect& a, const Rect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// Asks for every cache line of `v` to be brought in.
template <class T>
void PrefetchAll(const std::vector<T>& v) {
  const char* const bytes = reinterpret_cast<const char*>(v.data());
  for (std::size_t at = 0; at < v.size() * sizeof(T); at += 64) __builtin_prefetch(bytes + at);
}

bool SameState(const DrawState& a, const DrawState& b) {
  return a.color.r == b.color.r && a.color.g == b.color.g && a.color.b == b.color.b &&
         a.alpha == b.alpha && a.blend == b.blend && SameRect(a.viewport, b.viewport);
}

bool SamePlacement(const Placement& a, const Placement& b) {
  return a.x == b.x && a.y == b.y && a.hx == b.hx && a.hy == b.hy && a.cosA == b.cosA &&
         a.sinA == b.sinA && a.sx == b.sx && a.sy == b.sy;
}

bool SameSpark(const Spark& a, const Spark& b) {
  return a.x == b.x && a.y == b.y && a.r == b.r && a.g == b.g && a.b == b.b && a.alpha == b.alpha;
}

}  // namespace

bool SoftwareCanvas::SameAsKept(const DrawList& list, std::uint32_t i, std::uint32_t j) const {
  const DrawCommand& c = list.Commands()[i];
  const DrawCommand& k = keptCommands_[j];
  if (c.kind != k.kind || c.count != k.count || !SameState(c.state, k.state)) return false;
  switch (c.kind) {
    case DrawCommand::Kind::kClear:
      return true;
    case DrawCommand::Kind::kPixelRects:
      return std::equal(list.RectsOf(c), list.RectsOf(c) + c.count, keptRects_.begin() + k.first,
                        SameRect);
    case DrawCommand::Kind::kPoints:
      return std::equal(list.SparksOf(c), list.SparksOf(c) + c.count, keptSparks_.begin() + k.first,
                        SameSpark);
    case DrawCommand::Kind::kSolidRect:
    case DrawCommand::Kind::kImage: {
      // A picture's pixels do not change while it keeps its id; one without an id is taken
      // as new every time.
      const PlacedArea& a = list.PlacedOf(c);
      const KeptArea& b = keptAreas_[k.first];
      const std::uint64_t id = a.image != nullptr ? a.image->id : 0;
      if (c.kind == DrawCommand::Kind::kImage &&
          (id == 0 || id != b.id || a.frame != b.frame || a.image->FrameCount() != b.frames ||
           a.image->width != b.imageWidth || a.image->height != b.imageHeight))
        return false;
      return a.width == b.width && a.height == b.height && SamePlacement(a.placement, b.placement);
    }
  }
  return false;
}

void SoftwareCanvas::DrawChanged(const DrawList& list) {
  const std::vector<DrawCommand>& commands = list.Commands();
  const int columns = (width_ - 1) / kBlockWidth + 1, rows = (height_ - 1) / kBlockHeight + 1;
  const size_t blocks = static_cast<size_t>(columns) * static_cast<size_t>(rows);
  if (columns != blockColumns_ || rows != blockRows_) keptUsable_ = false;
  blockColumns_ = columns, blockRows_ = rows;
  // The last list's records, written a frame ago, are compared here and there below: asked
  // for one after the other first, their lines come from memory together.
  if (keptUsable_) {
    PrefetchAll(keptCommands_);
    PrefetchAll(keptAreas_);
    PrefetchAll(keptBlockStart_);
    PrefetchAll(keptBlockCommands_);
    PrefetchAll(keptCovered_);
  }
  // Each command's box: its plan, and for rectangles and sparks only the pixels they reach.
  box_.assign(plan_.begin(), plan_.end());
  for (size_t i = 0; i < commands.size(); ++i) {
    const DrawCommand& c = commands[i];
    PlannedCommand& box = box_[i];
    if (box.y0 >= box.y1) continue;
    std::int64_t left = INT64_MAX, right = INT64_MIN, top = INT64_MAX, bottom = INT64_MIN;
    if (c.kind == DrawCommand::Kind::kPixelRects) {
      for (const Rect* r = list.RectsOf(c); r != list.RectsOf(c) + c.count; ++r)
        if (r->width > 0 && r->height > 0)
          left = std::min<std::int64_t>(left, r->x),
          right = std::max<std::int64_t>(right, std::int64_t{r->x} + r->width),
          top = std::min<std::int64_t>(top, r->y),
          bottom = std::max<std::int64_t>(bottom, std::int64_t{r->y} + r->height);
    } else if (c.kind == DrawCommand::Kind::kPoints) {
      for (const Spark* p = list.SparksOf(c); p != list.SparksOf(c) + c.count; ++p)
        left = std::min<std::int64_t>(left, p->x), right = std::max<std::int64_t>(right, p->x),
        top = std::min<std::int64_t>(top, p->y), bottom = std::max<std::int64_t>(bottom, p->y);
      ++right, ++bottom;
    } else {
      continue;
    }
    auto within = [](std::int64_t v, int lo, int hi) {
      return static_cast<int>(std::clamp<std::int64_t>(v, lo, hi));
    };
    box.x0 = within(left, box.x0, box.x1), box.x1 = within(right, box.x0, box.x1);
    box.y0 = within(top, box.y0, box.y1), box.y1 = within(bottom, box.y0, box.y1);
  }
  // The commands of each block, in the list's order.
  auto forBlocks = [&](const PlannedCommand& box, const auto& visit) {
    if (box.x0 >= box.x1 || box.y0 >= box.y1) return;
    for (int by = box.y0 / kBlockHeight; by <= (box.y1 - 1) / kBlockHeight; ++by)
      for (int bx = box.x0 / kBlockWidth; bx <= (box.x1 - 1) / kBlockWidth; ++bx)
        visit(static_cast<size_t>(by) * static_cast<size_t>(columns) + static_cast<size_t>(bx));
  };
  // A list of many large commands (not one a game draws) is drawn whole, rather than kept
  // block by block in memory that grows with commands times blocks.
  std::uint64_t entries = 0;
  for (const PlannedCommand& box : box_)
    if (box.x0 < box.x1 && box.y0 < box.y1)
      entries +=
          std::uint64_t{static_cast<unsigned>((box.x1 - 1) / kBlockWidth - box.x0 / kBlockWidth) +
                        1} *
          (static_cast<unsigned>((box.y1 - 1) / kBlockHeight - box.y0 / kBlockHeight) + 1);
  if (entries > kMostBlockEntries) {
    DrawArea(list, 0, 0, width_, height_);
    keptUsable_ = false;
    return;
  }
  blockStart_.assign(blocks + 1, 0);
  for (const PlannedCommand& box : box_) forBlocks(box, [&](size_t b) { ++blockStart_[b + 1]; });
  for (size_t b = 0; b < blocks; ++b) blockStart_[b + 1] += blockStart_[b];
  blockCommands_.resize(blockStart_[blocks]);
  binCursor_.assign(blockStart_.begin(), blockStart_.end() - 1);
  for (size_t i = 0; i < box_.size(); ++i)
    forBlocks(box_[i],
              [&](size_t b) { blockCommands_[binCursor_[b]++] = static_cast<std::uint32_t>(i); });
  // A block is left alone when it begins with a clear that covers it, held exactly what the
  // same commands drew last time, and its commands are the same again.
  blockChanged_.assign(blocks, 1);
  blockCovered_.assign(blocks, 0);
  comparedWith_.assign(commands.size(), -1);
  sameAsCompared_.assign(commands.size(), 0);
  for (size_t b = 0; b < blocks; ++b) {
    const std::uint32_t first = blockStart_[b], end = blockStart_[b + 1];
    if (first == end) continue;
    const int bx = static_cast<int>(b % static_cast<size_t>(columns));
    const int by = static_cast<int>(b / static_cast<size_t>(columns));
    const PlannedCommand& clear = box_[blockCommands_[first]];
    blockCovered_[b] = commands[blockCommands_[first]].kind == DrawCommand::Kind::kClear &&
                       clear.x0 <= bx * kBlockWidth && clear.y0 <= by * kBlockHeight &&
                       clear.x1 >= std::min(width_, (bx + 1) * kBlockWidth) &&
                       clear.y1 >= std::min(height_, (by + 1) * kBlockHeight);
    if (!blockCovered_[b] || !keptUsable_ || !keptCovered_[b] ||
        end - first != keptBlockStart_[b + 1] - keptBlockStart_[b])
      continue;
    bool same = true;
    for (std::uint32_t k = 0; k < end - first && same; ++k) {
      const std::uint32_t i = blockCommands_[first + k];
      const std::uint32_t j = keptBlockCommands_[keptBlockStart_[b] + k];
      if (comparedWith_[i] != j) {
        comparedWith_[i] = j;
        sameAsCompared_[i] = SameAsKept(list, i, j);
      }
      same = sameAsCompared_[i] != 0;
    }
    blockChanged_[b] = !same;
  }
  // The changed blocks drawn as rectangles: per row of blocks, from its first changed block
  // to its last, and rows of blocks joined while that adds few unchanged blocks to draw
  // (drawing an unchanged block again only costs time). Few rectangles keep few visits of
  // each batch of rectangles and sparks.
  constexpr int kMostAdded = 4;
  int from = 0, to = 0, top = 0;  // the rectangle being grown: columns [from, to), from row top
  auto draw = [&](int bottom) {
    if (from < to)
      DrawArea(list, from * kBlockWidth, top * kBlockHeight, std::min(width_, to * kBlockWidth),
               std::min(height_, bottom * kBlockHeight));
  };
  for (int by = 0; by < rows; ++by) {
    const std::uint8_t* changed = &blockChanged_[static_cast<size_t>(by) * columns];
    int first = 0, last = columns;
    while (first < columns && !changed[first]) ++first;
    while (last > first && !changed[last - 1]) --last;
    if (first == last) {
      draw(by);
      from = to = 0;
      continue;
    }
    const int joinedFrom = from < to ? std::min(from, first) : first;
    const int joinedTo = from < to ? std::max(to, last) : last;
    const std::int64_t added = std::int64_t{(joinedTo - joinedFrom) - (to - from)} * (by - top) +
                               ((joinedTo - joinedFrom) - (last - first));
    if (from < to && added <= kMostAdded) {
      from = joinedFrom, to = joinedTo;
      continue;
    }
    draw(by);
    from = first, to = last, top = by;
  }
  draw(rows);
  KeepBlocks(list);
}

void SoftwareCanvas::KeepBlocks(const DrawList& list) {
  keptBlockStart_.swap(blockStart_);
  keptBlockCommands_.swap(blockCommands_);
  keptCovered_.swap(blockCovered_);
  const std::vector<DrawCommand>& commands = list.Commands();
  keptCommands_.assign(commands.begin(), commands.end());
  keptRects_.clear();
  keptSparks_.clear();
  keptAreas_.clear();
  // The kept commands point into the kept copies of the list's rectangles, sparks and areas.
  for (size_t i = 0; i < commands.size(); ++i) {
    const DrawCommand& c = commands[i];
    std::uint32_t& first = keptCommands_[i].first;
    switch (c.kind) {
      case DrawCommand::Kind::kClear:
        break;
      case DrawCommand::Kind::kPixelRects:
        first = static_cast<std::uint32_t>(keptRects_.size());
        keptRects_.insert(keptRects_.end(), list.RectsOf(c), list.RectsOf(c) + c.count);
        break;
      case DrawCommand::Kind::kPoints:
        first = static_cast<std::uint32_t>(keptSparks_.size());
        keptSparks_.insert(keptSparks_.end(), list.SparksOf(c), list.SparksOf(c) + c.count);
        break;
      case DrawCommand::Kind::kSolidRect:
      case DrawCommand::Kind::kImage: {
        const PlacedArea& a = list.PlacedOf(c);
        const TImage* image = a.image;
        first = static_cast<std::uint32_t>(keptAreas_.size());
        keptAreas_.push_back(
            {image != nullptr ? image->id : 0, a.frame, image != nullptr ? image->FrameCount() : 0,
             image != nullptr ? image->width : 0, image != nullptr ? image->height : 0, a.width,
             a.height, a.placement});
        break;
      }
    }
  }
  keptUsable_ = true;
}

void SoftwareCanvas::DrawArea(const DrawList& list, int x0, int y0, int x1, int y1) {
  PrefetchPages(x0, y0, x1, y1);
  for (size_t i = 0; i < box_.size(); ++i) {
    const PlannedCommand& box = box_[i];
    const int left = std::max(box.x0, x0), right = std::min(box.x1, x1);
    const int top = std::max(box.y0, y0), bottom = std::min(box.y1, y1);
    if (left < right && top < bottom) DrawCommandWithin(list, i, left, top, right, bottom);
  }
}

#if defined(ORVANDEL_WIDE_PICTURE_ROWS)
template <bool unitScale, bool mask, bool tinted>
[[gnu::target("avx2"), gnu::flatten]] void SoftwareCanvas::WideImageRows(const PreparedFrame& f,
                                                                         const Placement& p,
                                                                         const DrawState& s, int x0,
                                                                         int y0, int x1, int y1) {
  ImageRows<unitScale, mask, tinted, 8>(f, p, s, x0, y0, x1, y1);
}

template <bool unitScale, bool mask, bool tinted>
[[gnu::target("avx512f,avx512bw,avx512dq,avx512vl"), gnu::flatten]] void
SoftwareCanvas::WidestImageRows(const PreparedFrame& f, const Placement& p, const DrawState& s,
                                int x0, int y0, int x1, int y1) {
  ImageRows<unitScale, mask, tinted, 16>(f, p, s, x0, y0, x1, y1);
}
#endif

// Rows of a picture on the fast path; unitScale skips dividing by scales of 1, which
// changes no value; mask is blend 1; tinted multiplies the texels by the colour and alpha;
// steps is the pixels a step takes: 4, or 8 and 16 inlined into WideImageRows and
// WidestImageRows, which are compiled for AVX2 and AVX-512.
template <bool unitScale, bool mask, bool tinted, int steps>
void SoftwareCanvas::ImageRows(const PreparedFrame& f, const Placement& p, const DrawState& s,
                               int x0, int y0, int x1, int y1) {
  const F4 tint = {s.color.b / 255.0f, s.color.g / 255.0f, s.color.r / 255.0f, s.alpha};
  const F4 colourLanes = {255, 255, 255, 0};
  const PreparedFrame::Texel* texels = f.texels.data();
  const std::uint8_t* reach = f.clearReach.data();
  const size_t stride = static_cast<size_t>(f.stride);
  // Within a clear stretch the next pixels that may sample a visible quad are at least
  // (reach - 1) / step away, step being the most a texel coordinate moves per pixel. Only
  // where the double-precision mapping keeps well within a hundredth of a texel of the
  // straight line.
  const double step = std::max(std::fabs(p.cosA / p.sx), std::fabs(p.sinA / p.sy));
  const bool leaps = std::fabs(p.x) < 0x1p24 && std::fabs(p.y) < 0x1p24 &&
                     std::fabs(p.hx) < 0x1p24 && std::fabs(p.hy) < 0x1p24 &&
                     std::fabs(p.sx) > 0x1p-8 && std::fabs(p.sy) > 0x1p-8 && step > 0;
  const double leapPerReach = leaps ? 1 / step : 0;
  const D2 turn = {p.cosA, -p.sinA}, scale = {p.sx, p.sy}, handle = {p.hx, p.hy};
  // Along a row u + 0.5 and v + 0.5 are stepped in fixed point, in units of 2^-32 of a
  // texel: the whole texels in the high half, the fraction in the low. Where the placement's
  // numbers are moderate, the fixed-point values stay within 1e-6 of a texel of the exact
  // mapping for the kAnchorSpan pixels after a point where they were set from it (each step
  // is off by at most 2^-33, the mapping's own rounding by far less); they pick the texels
  // the exact mapping picks wherever they lie further than `margin` from a texel's boundary.
  // Nearer, and everywhere when the numbers are not moderate, the exact mapping is computed.
  // The blend's margin takes the tiny difference in the fraction between texels; a pixel
  // blended the exact way uses the exact mapping.
  const bool moderate = leaps && std::fabs(p.x) < 0x1p16 && std::fabs(p.y) < 0x1p16 &&
                        std::fabs(p.hx) < 0x1p16 && std::fabs(p.hy) < 0x1p16 &&
                        std::fabs(p.sx) > 0x1p-4 && std::fabs(p.sy) > 0x1p-4 &&
                        std::fabs(p.sx) < 0x1p12 && std::fabs(p.sy) < 0x1p12;
  constexpr int kAnchorSpan = 1024;
  D2 perPixel = turn;
  if constexpr (!unitScale) perPixel /= scale;
  // The visible box, and the pixels a texel coordinate takes to cross one texel (a guess
  // that the exact mapping confirms).
  const D2 boxLower = {f.u0, f.v0}, boxUpper = {f.u1, f.v1};
  const D2 perPixelInverse = 1.0 / perPixel;
  constexpr double kHuge = 0x1p60;
  const L2 perPixelFixed = moderate ? __builtin_convertvector(perPixel * 0x1p32, L2) : L2{};
  const std::int64_t du = perPixelFixed[0], dv = perPixelFixed[1];
  const L2 laneU01 = {0, du}, laneU23 = {2 * du, 3 * du};
  const L2 laneV01 = {0, dv}, laneV23 = {2 * dv, 3 * dv};
  // Unturned and unscaled at positions on a fine lattice, every step is exact: the fixed
  // point is the exact mapping itself, and needs no margin at all.
  const bool lattice = unitScale && p.sinA == 0 && std::fabs(p.cosA) == 1 && OnLattice(p.x) &&
                       OnLattice(p.y) && OnLattice(p.hx) && OnLattice(p.hy);
  const U4 margin = U4{} + (lattice ? 0u : 42950u);  // 1e-5 * 2^32
  const U4 marginTwice = margin + margin;
  const I4 laneIndex = {0, 1, 2, 3};
  picture_rows::StepRun run = {texels,
                               f.clearReach.data(),
                               f.stride,
                               nullptr,
                               0,
                               du,
                               dv,
                               margin[0],
                               leapPerReach,
                               {tint[0], tint[1], tint[2], tint[3]}};
  const bool upright = du == std::int64_t{1} << 32 && dv == 0;
  // Unturned, u is the same on every row (the row adds a zero to it) and v the same all along
  // a row: the run along u is found once, and each row is in or out as a whole.
  const bool unturned = p.sinA == 0;
  int ua = x0, ub = x0;
  if (unturned) {
    const RowMapping m(p, y0);
    RunWithin([&](double x) { return m.U(x); }, Sign(p.cosA) * Sign(p.sx), p.cosA / p.sx, f.u0,
              f.u1, x0, x1, ua, ub);
  }
  for (int y = y0; y < y1; ++y) {
    const RowMapping m(p, y);
    const D2 rowTerms = {m.sdy, m.cdy};
    // Exactly RowMapping's U and V, both at once.
    auto exactAt = [&](int x) {
      D2 uv = turn * ((x + 0.5) - p.x) + rowTerms;
      if constexpr (!unitScale) uv /= scale;
      return uv + handle;
    };
    auto inside = [&](int x) {
      const D2 uv = exactAt(x);
      return uv[0] >= f.u0 && uv[0] < f.u1 && uv[1] >= f.v0 && uv[1] < f.v1;
    };
    int a = ua, e = ua;
    if (!unturned) {
      // The run where the straight lines of u and v cross into the visible box, its ends
      // confirmed in the exact arithmetic; else the search of RowRun.
      const D2 first = exactAt(x0);
      const D2 toLower = (boxLower - first) * perPixelInverse + x0;
      const D2 toUpper = (boxUpper - first) * perPixelInverse + x0;
      const auto rising = perPixel > 0;
      const auto within = (first >= boxLower) & (first < boxUpper);
      D2 from = rising ? toLower : toUpper, to = rising ? toUpper : toLower;
      from = perPixel == 0 ? (within ? -kHuge : kHuge) : from;
      to = perPixel == 0 ? (within ? kHuge : -kHuge) : to;
      double lo = std::ceil(std::max(from[0], from[1])), hi = std::ceil(std::min(to[0], to[1]));
      if (!(lo >= x0)) lo = x0;
      if (!(hi <= x1)) hi = x1;
      bool found = false;
      if (lo < hi) {
        const int ga = static_cast<int>(lo), gb = static_cast<int>(hi);
        if (inside(ga) && inside(gb - 1) && (ga == x0 || !inside(ga - 1)) &&
            (gb == x1 || !inside(gb)))
          a = ga, e = gb, found = true;
      }
      if (!found) RowRun(m, f.u0, f.u1, f.v0, f.v1, x0, x1, a, e);
    } else if (ua < ub) {
      const double v = m.V(ua + 0.5);
      if (v >= f.v0 && v < f.v1) e = ub;
    }
    MarkRows(a, e, y, y + 1);  // word by word: a whole set stored and read back would stall
    Argb* row = &data_[static_cast<size_t>(y) * width_];
    // The next row's run lies about here: have its pixels on their way from memory (short
    // runs, a small picture's, are few cache lines that the row before brought in).
    if (y + 1 < y1 && (steps == 4 || e - a >= 32))
      for (int x = a; x < e + 16; x += 16) __builtin_prefetch(row + width_ + std::min(x, e), 1);
    // The exact way for a pixel whose float blend cannot be trusted.
    auto exactBlend = [&](int x) {
      const D2 exact = exactAt(x);
      ExactPicturePixel(row[x], f, exact[0], exact[1], s);
    };
    // One pixel from the exact mapping: floor(u - 0.5) + 1 and the fraction.
    auto onePixel = [&](int x) {
      const D2 shifted = exactAt(x) + 0.5;
      const I2 cell = __builtin_convertvector(shifted, I2);
      const D2 fraction = shifted - __builtin_convertvector(cell, D2);
      const size_t q = static_cast<size_t>(cell[1]) * stride + static_cast<size_t>(cell[0]);
      if (reach[q] != 0) return;
      const float tx = static_cast<float>(fraction[0]), ty = static_cast<float>(fraction[1]);
      const F4 t00 = Load(texels[q]), t10 = Load(texels[q + 1]);
      const F4 t01 = Load(texels[q + stride]), t11 = Load(texels[q + stride + 1]);
      const F4 top = t00 + (t10 - t00) * tx, bottom = t01 + (t11 - t01) * tx;
      F4 c = top + (bottom - top) * ty;
      if constexpr (tinted) c *= tint;
      const float alpha = c[3];
      Argb out;
      if (mask) {
        if (alpha < 0.5f - kNearHalf) return;
        if (alpha >= 0.5f + kNearHalf && Bytes(c * colourLanes + 0.5f, out)) {
          row[x] = out;
          return;
        }
      } else if (Bytes(c * (alpha * colourLanes) + Unpack(row[x]) * (1 - alpha) + 0.5f, out)) {
        row[x] = out;
        return;
      }
      exactBlend(x);
    };
    if (!moderate) {
      for (int x = a; x < e; ++x) onePixel(x);
      continue;
    }
    if constexpr (steps > 4) {
#if defined(ORVANDEL_WIDE_PICTURE_ROWS)
      run.row = row;
      run.end = e;
      for (int x = a; x < e;) {
        // Within the run the point lies in the picture: no more than 2^45 in fixed point.
        const D2 shifted = (exactAt(x) + 0.5) * 0x1p32;
        const int until = x + std::min(e - x, kAnchorSpan);
        const std::int64_t fu = static_cast<std::int64_t>(shifted[0]);
        const std::int64_t fv = static_cast<std::int64_t>(shifted[1]);
        // Runs shorter than sixteen pixels (a star's) take fewer cycles in steps of eight.
        const bool sixteen = steps == 16 && until - x >= 16;
        if (upright && sixteen)
          x = picture_rows::UprightSteps16<mask, tinted>(run, x, until, fu, fv, onePixel,
                                                         exactBlend);
        else if (upright)
          x = picture_rows::UprightSteps<mask, tinted>(run, x, until, fu, fv, onePixel, exactBlend);
        else if (sixteen)
          x = picture_rows::WidestSteps<mask, tinted>(run, x, until, fu, fv, onePixel, exactBlend);
        else
          x = picture_rows::WideSteps<mask, tinted>(run, x, until, fu, fv, onePixel, exactBlend);
      }
#endif
      continue;
    }
    std::int64_t fu = 0, fv = 0;  // u + 0.5 and v + 0.5 of pixel x, fixed point
    int anchor = a - kAnchorSpan;
    for (int x = a; x < e;) {
      if (x - anchor >= kAnchorSpan) {
        // Within the run the point lies in the picture: no more than 2^45 in fixed point.
        const D2 shifted = (exactAt(x) + 0.5) * 0x1p32;
        fu = static_cast<std::int64_t>(shifted[0]), fv = static_cast<std::int64_t>(shifted[1]);
        anchor = x;
      }
      const int n = std::min(4, e - x);
      const I4 valid = laneIndex < n;
      const I4 u0123 = __builtin_shuffle(reinterpret_cast<I4>(fu + laneU01),
                                         reinterpret_cast<I4>(fu + laneU23), I4{0, 2, 4, 6});
      const I4 v0123 = __builtin_shuffle(reinterpret_cast<I4>(fv + laneV01),
                                         reinterpret_cast<I4>(fv + laneV23), I4{0, 2, 4, 6});
      const I4 cu = __builtin_shuffle(reinterpret_cast<I4>(fu + laneU01),
                                      reinterpret_cast<I4>(fu + laneU23), I4{1, 3, 5, 7});
      const I4 cv = __builtin_shuffle(reinterpret_cast<I4>(fv + laneV01),
                                      reinterpret_cast<I4>(fv + laneV23), I4{1, 3, 5, 7});
      const U4 fracU = reinterpret_cast<U4>(u0123), fracV = reinterpret_cast<U4>(v0123);
      const I4 nearEdge =
          reinterpret_cast<I4>((fracU + margin < marginTwice) | (fracV + margin < marginTwice));
      if (Any(nearEdge & valid)) {
        for (int k = 0; k < n; ++k) onePixel(x + k);
        x += 4, fu += 4 * du, fv += 4 * dv;
        continue;
      }
      const I4 q = CellIndex(cu & valid, cv & valid, f.stride);
      const I4 clear = {reach[q[0]], reach[q[1]], reach[q[2]], reach[q[3]]};
      const I4 draw = valid & (clear == 0);
      if (!Any(draw)) {
        // All clear: beyond the last, leap as far as its reach allows.
        const int last = x + n - 1;
        const int r = clear[n - 1];
        int leap = 0;
        if (r > 1) leap = static_cast<int>(std::min<double>((r - 1.01) * leapPerReach, e - last));
        if (leap < 0 || leap > kAnchorSpan) anchor = last + 1 - kAnchorSpan;  // set afresh
        leap = std::max(leap, 0);
        x = last + 1 + leap;
        if (x - anchor < kAnchorSpan) fu += (n + leap) * du, fv += (n + leap) * dv;
        continue;
      }
      // The four samples, each with its channels in lanes, then channel by channel.
      const F4 tx = __builtin_convertvector(reinterpret_cast<I4>(fracU >> 8), F4) * 0x1p-24f;
      const F4 ty = __builtin_convertvector(reinterpret_cast<I4>(fracV >> 8), F4) * 0x1p-24f;
      auto sample = [&](int k) {
        const size_t at = static_cast<size_t>(q[k]);
        const F4 t00 = Load(texels[at]), t10 = Load(texels[at + 1]);
        const F4 t01 = Load(texels[at + stride]), t11 = Load(texels[at + stride + 1]);
        const F4 top = t00 + (t10 - t00) * tx[k], bottom = t01 + (t11 - t01) * tx[k];
        return top + (bottom - top) * ty[k];
      };
      const F4 c[4] = {sample(0), sample(1), sample(2), sample(3)};
      const F4 lo01 = __builtin_shuffle(c[0], c[1], I4{0, 4, 1, 5});
      const F4 lo23 = __builtin_shuffle(c[2], c[3], I4{0, 4, 1, 5});
      const F4 hi01 = __builtin_shuffle(c[0], c[1], I4{2, 6, 3, 7});
      const F4 hi23 = __builtin_shuffle(c[2], c[3], I4{2, 6, 3, 7});
      F4 blue = __builtin_shuffle(lo01, lo23, I4{0, 1, 4, 5});
      F4 green = __builtin_shuffle(lo01, lo23, I4{2, 3, 6, 7});
      F4 red = __builtin_shuffle(hi01, hi23, I4{0, 1, 4, 5});
      F4 alpha = __builtin_shuffle(hi01, hi23, I4{2, 3, 6, 7});
      if constexpr (tinted) blue *= tint[0], green *= tint[1], red *= tint[2], alpha *= tint[3];
      Argb* const dst = row + x;
      U4 pixels;
      Argb tail[4] = {};
      if (n == 4) {
        std::memcpy(&pixels, dst, sizeof pixels);
      } else {
        std::memcpy(tail, dst, sizeof(Argb) * static_cast<size_t>(n));
        std::memcpy(&pixels, tail, sizeof pixels);
      }
      I4 nearStep = {}, write = draw, careful;
      I4 wb, wg, wr;
      if constexpr (mask) {
        const I4 shows = alpha >= 0.5f - kNearHalf, sure = alpha >= 0.5f + kNearHalf;
        wb = Whole(blue * 255.0f + 0.5f, nearStep);
        wg = Whole(green * 255.0f + 0.5f, nearStep);
        wr = Whole(red * 255.0f + 0.5f, nearStep);
        write &= sure & ~nearStep;
        careful = draw & shows & ~write;
      } else {
        const F4 a255 = alpha * 255.0f, keep = 1 - alpha;
        const F4 db = __builtin_convertvector(reinterpret_cast<I4>(pixels & 0xFF), F4);
        const F4 dg = __builtin_convertvector(reinterpret_cast<I4>((pixels >> 8) & 0xFF), F4);
        const F4 dr = __builtin_convertvector(reinterpret_cast<I4>((pixels >> 16) & 0xFF), F4);
        wb = Whole(blue * a255 + db * keep + 0.5f, nearStep);
        wg = Whole(green * a255 + dg * keep + 0.5f, nearStep);
        wr = Whole(red * a255 + dr * keep + 0.5f, nearStep);
        careful = draw & nearStep;
        write &= ~nearStep;
      }
      const U4 blended = 0xFF000000u | reinterpret_cast<U4>(wb | (wg << 8) | (wr << 16));
      const U4 result =
          (blended & reinterpret_cast<U4>(write)) | (pixels & ~reinterpret_cast<U4>(write));
      if (n == 4) {
        std::memcpy(dst, &result, sizeof result);
      } else {
        std::memcpy(tail, &result, sizeof result);
        std::memcpy(dst, tail, sizeof(Argb) * static_cast<size_t>(n));
      }
      if (Any(careful))
        for (int k = 0; k < n; ++k)
          if (careful[k]) exactBlend(x + k);
      x += 4, fu += 4 * du, fv += 4 * dv;
    }
  }
}

TPixmap SoftwareCanvas::Grab(int x, int y, int width, int height) const {
  TPixmap out;
  out.width = std::max(0, width);
  out.height = std::max(0, height);
  out.pixels.assign(static_cast<size_t>(out.width) * out.height, 0xFF000000u);
  // The part of the asked rectangle that lies on the canvas.
  const std::int64_t cx0 = std::max<std::int64_t>(x, 0), cy0 = std::max<std::int64_t>(y, 0);
  const std::int64_t cx1 = std::min<std::int64_t>(std::int64_t{x} + out.width, width_);
  const std::int64_t cy1 = std::min<std::int64_t>(std::int64_t{y} + out.height, height_);
  for (std::int64_t cy = cy0; cy < cy1 && cx0 < cx1; ++cy)
    std::copy_n(&data_[static_cast<size_t>(cy * width_ + cx0)], cx1 - cx0,
                &out.pixels[static_cast<size_t>((cy - y) * out.width + (cx0 - x))]);
  return out;
}
