// The drawing of a backend whose frames are the software canvas's: every primitive goes to
// the canvas. The headless backend and the window-surface backend differ only in where the
// canvas's pixels go.
#pragma once

#include <cstddef>

#include "platform/backend.h"
#include "platform/software_canvas.h"

template <class Base>
class CanvasDrawing : public Base {
 public:
  const SoftwareCanvas& Canvas() const { return canvas_; }

  void Clear(const Rect& viewport, Rgb color) override { canvas_.Clear(viewport, color); }
  void Point(int x, int y, const DrawState& state) override { canvas_.Point(x, y, state); }
  void PixelRects(const Rect* rects, std::size_t count, const DrawState& state) override {
    canvas_.PixelRects(rects, count, state);
  }
  void Points(const Spark* sparks, std::size_t count, const DrawState& state) override {
    canvas_.Points(sparks, count, state);
  }
  void SolidRect(double width, double height, const Placement& p, const DrawState& state) override {
    canvas_.SolidRect(width, height, p, state);
  }
  void Image(const TImage& image, int frame, const Placement& p, const DrawState& state) override {
    canvas_.Image(image, frame, p, state);
  }
  TPixmap Grab(int x, int y, int width, int height) override {
    return canvas_.Grab(x, y, width, height);
  }

 protected:
  SoftwareCanvas canvas_;
};
