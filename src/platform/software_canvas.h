// A 32-bit frame buffer drawn in software with the pixel rules every backend follows. The
// headless backend draws on one; hit tests and turned pictures use its sampling too.
#pragma once

#include <vector>

#include "platform/backend.h"

struct Rgba {
  double r = 0, g = 0, b = 0, a = 0;  // 0..1
};

// Bilinear sample of a frame at texel-space point (u, v); texel i covers [i, i + 1).
// Texels outside the frame are transparent black.
Rgba SampleBilinear(const TImage& image, int frame, double u, double v);

// Inverse of the placement: the texel-space point that lands on screen point (px, py).
void ScreenToTexel(const Placement& p, double px, double py, double& u, double& v);

// Screen bounding box of a width x height area placed by p. False if not finite.
bool PlacedBounds(double width, double height, const Placement& p, double& x0, double& y0,
                  double& x1, double& y1);

// The pixel rectangle [px0, px1) x [py0, py1) whose centres may lie in the placed area,
// clipped to `clip`. False when empty.
bool CoveredPixels(double width, double height, const Placement& p, const Rect& clip, int& px0,
                   int& py0, int& px1, int& py1);

class SoftwareCanvas {
 public:
  void Resize(int width, int height);
  int Width() const { return width_; }
  int Height() const { return height_; }
  Argb At(int x, int y) const;  // 0xFF000000 outside
  const std::vector<Argb>& Pixels() const { return pixels_; }

  void Clear(const Rect& viewport, Rgb color);
  void Point(int x, int y, const DrawState& state);
  void PixelRects(const Rect* rects, std::size_t count, const DrawState& state);
  void SolidRect(double width, double height, const Placement& p, const DrawState& state);
  void Image(const TImage& image, int frame, const Placement& p, const DrawState& state);
  TPixmap Grab(int x, int y, int width, int height) const;

 private:
  Rect Clip(const Rect& viewport) const;
  void Blend(int x, int y, double r, double g, double b, double a, int mode);

  int width_ = 0;
  int height_ = 0;
  std::vector<Argb> pixels_;
};
