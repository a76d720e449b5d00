// The straightforward software canvas, one double-precision computation per pixel, kept
// here as the yardstick for the fast one: the two must agree on every pixel.
#pragma once

#include <vector>

#include "platform/backend.h"

class ReferenceCanvas {
 public:
  void Resize(int width, int height);
  int Width() const { return width_; }
  int Height() const { return height_; }
  const std::vector<Argb>& Pixels() const { return pixels_; }
  // Starts from the given pixels (same size as the canvas).
  void SetPixels(const std::vector<Argb>& pixels) { pixels_ = pixels; }

  void Clear(const Rect& viewport, Rgb color);
  void Point(int x, int y, const DrawState& state);
  void SolidRect(double width, double height, const Placement& p, const DrawState& state);
  void Image(const TImage& image, int frame, const Placement& p, const DrawState& state);
  TPixmap Grab(int x, int y, int width, int height) const;

 private:
  Argb At(int x, int y) const;
  Rect Clip(const Rect& viewport) const;
  void Blend(int x, int y, double r, double g, double b, double a, int mode);

  int width_ = 0;
  int height_ = 0;
  std::vector<Argb> pixels_;
};
