// Pixel-exact overlap of two placed pictures, computed from their decoded pixels.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/numeric.h"
#include "platform/platform.h"
#include "platform/software_canvas.h"
#include "platform/wide_vectors.h"

namespace {

Placement Place(const TImage& image, int x, int y, float angle, float scaleX, float scaleY) {
  double c, s;
  TurnOf(angle, c, s);
  // Scales are bounded so that a test can never walk an absurd number of pixels.
  auto bound = [](float v) {
    return std::isfinite(v) ? std::clamp<double>(v, -1024.0, 1024.0) : 0.0;
  };
  return {static_cast<double>(x), static_cast<double>(y), image.handleX, image.handleY, c, s,
          bound(scaleX),          bound(scaleY)};
}

struct TexelBox {
  int x0, y0, x1, y1;  // x1 < 0: the frame is wholly transparent
};

// The box of a frame's non-transparent texels, grown by one texel for the reach of bilinear
// sampling.
TexelBox MeasureOpaqueTexels(const TImage& image, int frame) {
  int tx0 = image.width, ty0 = image.height, tx1 = -1, ty1 = -1;
  const std::vector<Argb>& texels = image.frames[frame];
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (texels[static_cast<size_t>(y) * image.width + x] >> 24) {
        tx0 = std::min(tx0, x), tx1 = std::max(tx1, x);
        ty0 = std::min(ty0, y), ty1 = std::max(ty1, y);
      }
  if (tx1 < 0) return {-1, -1, -1, -1};
  return {std::max(0, tx0 - 1), std::max(0, ty0 - 1), std::min(image.width, tx1 + 2),
          std::min(image.height, ty1 + 2)};
}

// The same, measured once per picture: its pixels do not change while it keeps its id.
TexelBox OpaqueTexels(const TImage& image, int frame) {
  if (image.id == 0) return MeasureOpaqueTexels(image, frame);
  static std::unordered_map<std::uint64_t, std::vector<TexelBox>> known;
  std::vector<TexelBox>& boxes = known[image.id];
  if (boxes.size() != image.frames.size()) {
    boxes.clear();
    for (int f = 0; f < image.FrameCount(); ++f) boxes.push_back(MeasureOpaqueTexels(image, f));
  }
  return boxes[frame];
}

// The screen pixels that the opaque part of a placed frame can reach. Testing only there
// keeps the per-pixel work to the shapes, not their transparent margins.
bool OpaquePixels(const TexelBox& box, const Placement& p, int& x0, int& y0, int& x1, int& y1) {
  if (box.x1 < 0) return false;
  Placement part = p;
  part.hx -= box.x0, part.hy -= box.y0;
  const Rect everywhere{-2147483647 / 2, -2147483647 / 2, 2147483647, 2147483647};
  return CoveredPixels(box.x1 - box.x0, box.y1 - box.y0, part, everywhere, x0, y0, x1, y1);
}

// A texel's alpha byte as SampleBilinear weighs it, a / 255.0, looked up instead of divided.
constexpr std::array<double, 256> kAlphaOf = [] {
  std::array<double, 256> table{};
  for (int a = 0; a < 256; ++a) table[a] = a / 255.0;
  return table;
}();

// The alpha SampleBilinear gives at (u, v), computed alone: the same operations on the
// same values, without the colour channels a hit test does not read.
[[gnu::always_inline]] inline double BilinearAlpha(const std::vector<Argb>& texels, int width,
                                                   int height, double u, double v) {
  const double fx = u - 0.5, fy = v - 0.5;
  const double flx = std::floor(fx), fly = std::floor(fy);
  if (!(std::fabs(flx) < 1e6 && std::fabs(fly) < 1e6)) return 0;
  const int x0 = static_cast<int>(flx), y0 = static_cast<int>(fly);
  const double tx = fx - flx, ty = fy - fly;
  double a00, a10, a01, a11;
  if (x0 >= 0 && y0 >= 0 && x0 < width - 1 && y0 < height - 1) {
    // All four texels inside the frame: read without testing each.
    const Argb* t = texels.data() + static_cast<size_t>(y0) * width + x0;
    a00 = kAlphaOf[t[0] >> 24], a10 = kAlphaOf[t[1] >> 24];
    a01 = kAlphaOf[t[width] >> 24], a11 = kAlphaOf[t[width + 1] >> 24];
  } else {
    const auto alpha = [&](int x, int y) {
      if (x < 0 || y < 0 || x >= width || y >= height) return 0.0;
      return kAlphaOf[texels[static_cast<size_t>(y) * width + x] >> 24];
    };
    a00 = alpha(x0, y0), a10 = alpha(x0 + 1, y0);
    a01 = alpha(x0, y0 + 1), a11 = alpha(x0 + 1, y0 + 1);
  }
  return (a00 * (1 - tx) + a10 * tx) * (1 - ty) + (a01 * (1 - tx) + a11 * tx) * ty;
}

// A placed frame along one row of pixel centres: ScreenToTexel's operations, with those that
// depend only on the row done once. A scale of exactly 1 divides nothing (x / 1 is x).
class PlacedRow {
 public:
  PlacedRow(const Placement& p, double cy)
      : p_(p),
        sinDy_(p.sinA * (cy - p.y)),
        cosDy_(p.cosA * (cy - p.y)),
        unscaled_(p.sx == 1 && p.sy == 1) {}
  [[gnu::always_inline]] void TexelAt(double cx, double& u, double& v) const {
    const double dx = cx - p_.x;
    const double across = p_.cosA * dx + sinDy_, down = -p_.sinA * dx + cosDy_;
    if (unscaled_) {
      u = across + p_.hx, v = down + p_.hy;
    } else {
      u = across / p_.sx + p_.hx, v = down / p_.sy + p_.hy;
    }
  }

 private:
  const Placement& p_;
  double sinDy_, cosDy_;
  bool unscaled_;
};

// A TexelBox's edges as doubles, for comparing with texel points.
struct TexelEdges {
  double x0, y0, x1, y1;
  explicit TexelEdges(const TexelBox& box) : x0(box.x0), y0(box.y0), x1(box.x1), y1(box.y1) {}
};

// Whether the texel point (u, v) lies in the frame's grown opaque box: outside it every texel
// a sample reads is transparent, so only points inside it need sampling.
[[gnu::always_inline]] inline bool InBox(const TexelEdges& box, double u, double v) {
  return u >= box.x0 && u < box.x1 && v >= box.y0 && v < box.y1;
}

// Whether the frame's alpha at (u, v) is 128 or more.
[[gnu::always_inline]] inline bool Opaque(const TImage& image, int frame, double u, double v) {
  return BilinearAlpha(image.frames[frame], image.width, image.height, u, v) * 255.0 >= 127.5;
}

// A frame as placed for the test, with its grown opaque box.
struct PlacedFrame {
  const TImage& image;
  int frame;
  const Placement& p;
  TexelEdges box;
};

// Two placed frames and the pixels where both may show: [x0, x1) x [y0, y1).
struct OverlapScan {
  PlacedFrame a, b;
  int x0, y0, x1, y1;
};

// Whether a pixel of the scan is covered by both frames: inside both boxes, then opaque in
// both. The cheap box tests come first, so that neither frame is sampled where the other
// cannot be. The rows are taken from the middle outward, where two pictures that touch
// most likely do; any pixel found gives the answer. Always inlined into the plain and wide
// builds (wide_vectors.h).
[[gnu::always_inline]] inline bool AnyPixelInBoth(const OverlapScan& s) {
  const PlacedFrame &a = s.a, &b = s.b;
  const std::int64_t rows = std::int64_t{s.y1} - s.y0;
  const std::int64_t before = rows / 2, middle = s.y0 + before;  // rows before the middle one
  for (std::int64_t k = 0; k < rows; ++k) {
    // middle, middle - 1, middle + 1, middle - 2, ... and, once those before it are done, the
    // rest after it: every row once.
    const std::int64_t y = k >= 2 * before ? middle + k - before
                           : k % 2 == 0    ? middle + k / 2
                                           : middle - (k + 1) / 2;
    const double cy = static_cast<double>(y) + 0.5;
    const PlacedRow rowA(a.p, cy), rowB(b.p, cy);
    for (int x = s.x0; x < s.x1; ++x) {
      double ua, va, ub, vb;
      rowA.TexelAt(x + 0.5, ua, va);
      if (!InBox(a.box, ua, va)) continue;
      rowB.TexelAt(x + 0.5, ub, vb);
      if (!InBox(b.box, ub, vb)) continue;
      if (Opaque(a.image, a.frame, ua, va) && Opaque(b.image, b.frame, ub, vb)) return true;
    }
  }
  return false;
}

bool AnyPixelInBothPlain(const OverlapScan& s) {
  return AnyPixelInBoth(s);
}
ORVANDEL_WIDE_TARGET bool AnyPixelInBothWide(const OverlapScan& s) {
  return AnyPixelInBoth(s);
}

}  // namespace

int PixelOverlap(const TImage& image1, int x1, int y1, int frame1, float angle1, float scaleX1,
                 float scaleY1, const TImage& image2, int x2, int y2, int frame2, float angle2,
                 float scaleX2, float scaleY2) {
  if (!image1.HasFrame(frame1) || !image2.HasFrame(frame2)) return 0;
  Placement p1 = Place(image1, x1, y1, angle1, scaleX1, scaleY1);
  Placement p2 = Place(image2, x2, y2, angle2, scaleX2, scaleY2);
  const TexelBox box1 = OpaqueTexels(image1, frame1), box2 = OpaqueTexels(image2, frame2);
  int ax0, ay0, ax1, ay1, bx0, by0, bx1, by1;
  if (!OpaquePixels(box1, p1, ax0, ay0, ax1, ay1)) return 0;
  if (!OpaquePixels(box2, p2, bx0, by0, bx1, by1)) return 0;
  const PlacedFrame a{image1, frame1, p1, TexelEdges(box1)};
  const PlacedFrame b{image2, frame2, p2, TexelEdges(box2)};
  const OverlapScan scan{
      a, b, std::max(ax0, bx0), std::max(ay0, by0), std::min(ax1, bx1), std::min(ay1, by1)};
  return (WideVectors() ? AnyPixelInBothWide(scan) : AnyPixelInBothPlain(scan)) ? 1 : 0;
}
