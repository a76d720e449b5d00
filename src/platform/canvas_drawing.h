// The drawing of a backend whose frames are the software canvas's: every primitive goes to
// the frame's draw list, which the canvas draws, on the drawing pool's threads, when the
// frame is shown or its pixels are read. The headless backend and the window-surface
// backend differ only in where the canvas's pixels go.
#pragma once

#include <cstddef>

#include "platform/backend.h"
#include "platform/draw_list.h"
#include "platform/software_canvas.h"
#include "platform/worker_pool.h"

template <class Base>
class CanvasDrawing : public Base {
 public:
  // The picture with everything drawn so far.
  const SoftwareCanvas& Canvas() const {
    FinishDrawing();
    return canvas_;
  }
  // The threads that draw the list: the process's drawing pool unless one is given here
  // (a test's); it must outlive the drawing.
  void UseWorkerPool(WorkerPool* pool) { pool_ = pool; }

  void Clear(const Rect& viewport, Rgb color) override { list_.Clear(viewport, color); }
  void Point(int x, int y, const DrawState& state) override { list_.Point(x, y, state); }
  void PixelRects(const Rect* rects, std::size_t count, const DrawState& state) override {
    list_.PixelRects(rects, count, state);
  }
  void Points(const Spark* sparks, std::size_t count, const DrawState& state) override {
    list_.Points(sparks, count, state);
  }
  void SolidRect(double width, double height, const Placement& p, const DrawState& state) override {
    list_.SolidRect(width, height, p, state);
  }
  void Image(const TImage& image, int frame, const Placement& p, const DrawState& state) override {
    list_.Image(image, frame, p, state);
  }
  TPixmap Grab(int x, int y, int width, int height) override {
    FinishDrawing();
    return canvas_.Grab(x, y, width, height);
  }

 protected:
  // Draws the list recorded so far into the canvas and empties it.
  void FinishDrawing() const {
    if (list_.Empty()) return;
    canvas_.Draw(list_, pool_ != nullptr ? *pool_ : SharedDrawingPool());
    list_.Reset();
  }
  // Forgets what was recorded, as a canvas made anew forgets what was drawn.
  void DropDrawing() { list_.Reset(); }

  // Drawn into only by FinishDrawing, which a reader of the picture may call.
  mutable SoftwareCanvas canvas_;

 private:
  mutable DrawList list_;
  WorkerPool* pool_ = nullptr;
};
