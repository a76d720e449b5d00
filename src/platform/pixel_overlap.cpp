// Pixel-exact overlap of two placed pictures, computed from their decoded pixels.
#include <algorithm>
#include <cmath>

#include "platform/numeric.h"
#include "platform/platform.h"
#include "platform/software_canvas.h"

namespace {

Placement Place(const TImage& image, int x, int y, float angle, float scaleX, float scaleY) {
  double c = CosDeg(angle), s = SinDeg(angle);
  if (!std::isfinite(c) || !std::isfinite(s)) c = 1, s = 0;
  // Scales are bounded so that a test can never walk an absurd number of pixels.
  auto bound = [](float v) {
    return std::isfinite(v) ? std::clamp<double>(v, -1024.0, 1024.0) : 0.0;
  };
  return {static_cast<double>(x), static_cast<double>(y), image.handleX, image.handleY, c, s,
          bound(scaleX),          bound(scaleY)};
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
  int ax0, ay0, ax1, ay1;
  const Rect everywhere{-2147483647 / 2, -2147483647 / 2, 2147483647, 2147483647};
  if (!CoveredPixels(image1.width, image1.height, p1, everywhere, ax0, ay0, ax1, ay1)) return 0;
  int bx0, by0, bx1, by1;
  if (!CoveredPixels(image2.width, image2.height, p2, everywhere, bx0, by0, bx1, by1)) return 0;
  int x0 = std::max(ax0, bx0), x1e = std::min(ax1, bx1);
  int y0 = std::max(ay0, by0), y1e = std::min(ay1, by1);
  for (int y = y0; y < y1e; ++y)
    for (int x = x0; x < x1e; ++x)
      if (Covers(image1, frame1, p1, x + 0.5, y + 0.5) &&
          Covers(image2, frame2, p2, x + 0.5, y + 0.5))
        return 1;
  return 0;
}
