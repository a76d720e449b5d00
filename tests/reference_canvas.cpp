/*
 * Draws by working backwards from the screen: a placed shape's corners give a box of candidate
 * pixels, and each pixel's centre is mapped back into the shape to decide whether it is covered
 * and what colour it takes. Drawing passes through Clip first, because Blend indexes the shared
 * pixel buffer without a bounds check. Resize sets the size and fills the buffer, so it comes
 * before any drawing. Pixels written by Clear and Blend are opaque, and each blend rounds to
 * bytes, so the order and number of overlapping draws affect the result.
 */
#include "reference_canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/numeric.h"

namespace {

// Channels run from 0 to 1; the default is transparent black.
struct Rgba {
  double r = 0, g = 0, b = 0, a = 0;
};

Rgba Texel(const TImage& image, int frame, int x, int y) {
  // Neighbours beyond the picture count as transparent black, which fades its borders when samples
  // are mixed. The frame number is not checked here; SampleBilinear does that first.
  if (x < 0 || y < 0 || x >= image.width || y >= image.height) return {};
  Argb p = image.frames[frame][static_cast<size_t>(y) * image.width + x];
  return {((p >> 16) & 0xFF) / 255.0, ((p >> 8) & 0xFF) / 255.0, (p & 0xFF) / 255.0,
          (p >> 24) / 255.0};
}

std::uint8_t ToByte(double v) {
  return static_cast<std::uint8_t>(SaturateToInt(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5));
}

Rgba SampleBilinear(const TImage& image, int frame, double u, double v) {
  if (!image.HasFrame(frame)) return {};
  // Texel centres lie at half coordinates. u = 0.5 gives fx = 0, texel 0 alone; u = 0 gives fx =
  // -0.5, an equal mix of texels -1 and 0.
  double fx = u - 0.5, fy = v - 0.5;
  double flx = std::floor(fx), fly = std::floor(fy);
  // Written as a negation so that NaN is refused too; the limit keeps the int conversions below in
  // range.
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
  // Starting from infinities means that corners which are all NaN leave the bounds infinite, and
  // the final check rejects them.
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
  // The box is deliberately a little wide, since callers test every pixel centre anyway: edges
  // 10.2 and 12.6 give pixels 9 up to but not including 14. Clamping in double comes before the
  // int conversion, so huge shapes stay within the clip.
  auto lo = [](double v, int min) { return std::max<double>(min, std::floor(v - 0.5)); };
  auto hi = [](double v, int max) { return std::min<double>(max, std::ceil(v + 0.5)); };
  px0 = SaturateToInt(lo(x0, clip.x));
  py0 = SaturateToInt(lo(y0, clip.y));
  px1 = SaturateToInt(hi(x1, clip.x + clip.width));
  py1 = SaturateToInt(hi(y1, clip.y + clip.height));
  return px0 < px1 && py0 < py1;
}

}  // namespace

void ReferenceCanvas::Resize(int width, int height) {
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  pixels_.assign(static_cast<size_t>(width_) * height_, 0xFF000000u);
}

Argb ReferenceCanvas::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0xFF000000u;
  return pixels_[static_cast<size_t>(y) * width_ + x];
}

Rect ReferenceCanvas::Clip(const Rect& v) const {
  // Sums are made in long long because x plus width can exceed int. On a canvas 640 wide, x = -10
  // with width 50 leaves 0 to 40.
  long long x0 = std::max<long long>(0, v.x), y0 = std::max<long long>(0, v.y);
  long long x1 = std::min<long long>(width_, static_cast<long long>(v.x) + std::max(0, v.width));
  long long y1 = std::min<long long>(height_, static_cast<long long>(v.y) + std::max(0, v.height));
  if (x1 <= x0 || y1 <= y0) return {};
  return {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
          static_cast<int>(y1 - y0)};
}

void ReferenceCanvas::Clear(const Rect& viewport, Rgb c) {
  Rect r = Clip(viewport);
  Argb value = 0xFF000000u | (c.r << 16) | (c.g << 8) | c.b;
  for (int y = r.y; y < r.y + r.height; ++y)
    std::fill_n(pixels_.begin() + static_cast<size_t>(y) * width_ + r.x, r.width, value);
}

void ReferenceCanvas::Blend(int x, int y, double r, double g, double b, double a, int mode) {
  Argb& dst = pixels_[static_cast<size_t>(y) * width_ + x];
  // Mode 1 is a cutout: alpha below one half leaves the pixel alone, anything else replaces it
  // unmixed. Every other mode mixes by alpha: 255 at 0.125 over 40 gives 66.875, stored as 67.
  if (mode == 1) {
    if (a < 0.5) return;
  } else {
    double dr = ((dst >> 16) & 0xFF) / 255.0, dg = ((dst >> 8) & 0xFF) / 255.0,
           db = (dst & 0xFF) / 255.0;
    r = r * a + dr * (1 - a), g = g * a + dg * (1 - a), b = b * a + db * (1 - a);
  }
  dst = 0xFF000000u | (ToByte(r) << 16) | (ToByte(g) << 8) | ToByte(b);
}

void ReferenceCanvas::Point(int x, int y, const DrawState& s) {
  Rect r = Clip(s.viewport);
  // Coordinates are those of the canvas; the viewport only clips and does not shift them.
  if (x < r.x || y < r.y || x >= r.x + r.width || y >= r.y + r.height) return;
  Blend(x, y, s.color.r / 255.0, s.color.g / 255.0, s.color.b / 255.0, s.alpha, s.blend);
}

void ReferenceCanvas::SolidRect(double width, double height, const Placement& p,
                                const DrawState& s) {
  int x0, y0, x1, y1;
  if (!CoveredPixels(width, height, p, Clip(s.viewport), x0, y0, x1, y1)) return;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      double u, v;
      ScreenToTexel(p, x + 0.5, y + 0.5, u, v);
      // Half-open limits keep two rectangles that share an edge from both covering a pixel centred
      // on it.
      if (u >= 0 && u < width && v >= 0 && v < height)
        Blend(x, y, s.color.r / 255.0, s.color.g / 255.0, s.color.b / 255.0, s.alpha, s.blend);
    }
}

void ReferenceCanvas::Image(const TImage& image, int frame, const Placement& p,
                            const DrawState& s) {
  if (!image.HasFrame(frame)) return;
  int x0, y0, x1, y1;
  if (!CoveredPixels(image.width, image.height, p, Clip(s.viewport), x0, y0, x1, y1)) return;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      double u, v;
      ScreenToTexel(p, x + 0.5, y + 0.5, u, v);
      if (!(u >= 0 && u < image.width && v >= 0 && v < image.height)) continue;
      Rgba t = SampleBilinear(image, frame, u, v);
      Blend(x, y, t.r * s.color.r / 255.0, t.g * s.color.g / 255.0, t.b * s.color.b / 255.0,
            t.a * s.alpha, s.blend);
    }
}

// Parts outside the canvas come back opaque black through At. Coordinates are added in double and
// saturated, so a start near the int limit does not overflow.
TPixmap ReferenceCanvas::Grab(int x, int y, int width, int height) const {
  TPixmap out;
  out.width = std::max(0, width);
  out.height = std::max(0, height);
  out.pixels.resize(static_cast<size_t>(out.width) * out.height);
  for (int j = 0; j < out.height; ++j)
    for (int i = 0; i < out.width; ++i)
      out.pixels[static_cast<size_t>(j) * out.width + i] =
          At(SaturateToInt(static_cast<double>(x) + i), SaturateToInt(static_cast<double>(y) + j));
  return out;
}
