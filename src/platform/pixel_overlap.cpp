// Pixel-exact overlap of two placed pictures, computed from their decoded pixels.
#include <algorithm>
#include <cmath>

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

// The screen pixels that the opaque part of a placed frame can reach: the box of its
// non-transparent texels, grown by one texel for the reach of bilinear sampling. Testing
// only there keeps the per-pixel work to the shapes, not their transparent margins.
bool OpaquePixels(const TImage& image, int frame, const Placement& p, int& x0, int& y0, int& x1,
                  int& y1) {
  int tx0 = image.width, ty0 = image.height, tx1 = -1, ty1 = -1;
  const std::vector<Argb>& texels = image.frames[frame];
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (texels[static_cast<size_t>(y) * image.width + x] >> 24) {
        tx0 = std::min(tx0, x), tx1 = std::max(tx1, x);
        ty0 = std::min(ty0, y), ty1 = std::max(ty1, y);
      }
  if (tx1 < 0) return false;
  tx0 = std::max(0, tx0 - 1), ty0 = std::max(0, ty0 - 1);
  tx1 = std::min(image.width, tx1 + 2), ty1 = std::min(image.height, ty1 + 2);
  Placement part = p;
  part.hx -= tx0, part.hy -= ty0;
  const Rect everywhere{-2147483647 / 2, -2147483647 / 2, 2147483647, 2147483647};
  return CoveredPixels(tx1 - tx0, ty1 - ty0, part, everywhere, x0, y0, x1, y1);
}

// Whether the placed frame covers the pixel centred at (cx, cy) with alpha of 128 or more.
bool Covers(const TImage& image, int frame, const Placement& p, double cx, double cy) {
  double u, v;
  ScreenToTexel(p, cx, cy, u, v);
  if (!(u >= 0 && u < image.width && v >= 0 && v < image.height)) return false;
  return SampleBilinear(image, frame, u, v).a * 255.0 >= 127.5;
}

}  // namespace

int PixelOverlap(const TImage& image1, int x1, int y1, int frame1, float angle1, float scaleX1,
                 float scaleY1, const TImage& image2, int x2, int y2, int frame2, float angle2,
                 float scaleX2, float scaleY2) {
  if (!image1.HasFrame(frame1) || !image2.HasFrame(frame2)) return 0;
  Placement p1 = Place(image1, x1, y1, angle1, scaleX1, scaleY1);
  Placement p2 = Place(image2, x2, y2, angle2, scaleX2, scaleY2);
  int ax0, ay0, ax1, ay1, bx0, by0, bx1, by1;
  if (!OpaquePixels(image1, frame1, p1, ax0, ay0, ax1, ay1)) return 0;
  if (!OpaquePixels(image2, frame2, p2, bx0, by0, bx1, by1)) return 0;
  int x0 = std::max(ax0, bx0), x1e = std::min(ax1, bx1);
  int y0 = std::max(ay0, by0), y1e = std::min(ay1, by1);
  for (int y = y0; y < y1e; ++y)
    for (int x = x0; x < x1e; ++x)
      if (Covers(image1, frame1, p1, x + 0.5, y + 0.5) &&
          Covers(image2, frame2, p2, x + 0.5, y + 0.5))
        return 1;
  return 0;
}
