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
double BilinearAlpha(const std::vector<Argb>& texels, int width, int height, double u, double v) {
  const double fx = u - 0.5, fy = v - 0.5;
  const double flx = std::floor(fx), fly = std::floor(fy);
  if (!(std::fabs(flx) < 1e6 && std::fabs(fly) < 1e6)) return 0;
  const int x0 = static_cast<int>(flx), y0 = static_cast<int>(fly);
  const double tx = fx - flx, ty = fy - fly;
  const auto alpha = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0.0;
    return kAlphaOf[texels[static_cast<size_t>(y) * width + x] >> 24];
  };
  return (alpha(x0, y0) * (1 - tx) + alpha(x0 + 1, y0) * tx) * (1 - ty) +
         (alpha(x0, y0 + 1) * (1 - tx) + alpha(x0 + 1, y0 + 1) * tx) * ty;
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
  void TexelAt(double cx, double& u, double& v) const {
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

// Whether the texel point (u, v) lies in the frame's grown opaque box: outside it every texel
// a sample reads is transparent, so only points inside it need sampling.
bool InBox(const TexelBox& box, double u, double v) {
  return u >= box.x0 && u < box.x1 && v >= box.y0 && v < box.y1;
}

// Whether the frame's alpha at (u, v) is 128 or more.
bool Opaque(const TImage& image, int frame, double u, double v) {
  return BilinearAlpha(image.frames[frame], image.width, image.height, u, v) * 255.0 >= 127.5;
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
  int x0 = std::max(ax0, bx0), x1e = std::min(ax1, bx1);
  int y0 = std::max(ay0, by0), y1e = std::min(ay1, by1);
  // A pixel counts when both frames cover it: inside both boxes, then opaque in both. The
  // cheap box tests come first, so that neither frame is sampled where the other cannot be.
  for (int y = y0; y < y1e; ++y) {
    const PlacedRow row1(p1, y + 0.5), row2(p2, y + 0.5);
    for (int x = x0; x < x1e; ++x) {
      double u1, v1, u2, v2;
      row1.TexelAt(x + 0.5, u1, v1);
      if (!InBox(box1, u1, v1)) continue;
      row2.TexelAt(x + 0.5, u2, v2);
      if (!InBox(box2, u2, v2)) continue;
      if (Opaque(image1, frame1, u1, v1) && Opaque(image2, frame2, u2, v2)) return 1;
    }
  }
  return 0;
}
