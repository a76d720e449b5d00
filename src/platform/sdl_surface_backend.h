// The backend that shows software frames in an SDL2 window through the window's surface,
// with no OpenGL context: the software canvas draws the frame, SDL_UpdateWindowSurface shows
// it. Where GL is itself a software rasterizer this costs a fraction of drawing through it,
// and the pixels are the headless backend's, exactly.
//
// The canvas draws straight into the surface when its pixels are laid out as the canvas's
// (32 bits, 0x??RRGGBB, rows back to back), else into memory of its own that is converted
// into the surface when a frame is shown.
#pragma once

#include "platform/sdl_backend.h"
#include "platform/software_canvas.h"

struct SDL_Surface;

class SdlSurfaceBackend : public SdlWindowBackend {
 public:
  SdlSurfaceBackend() = default;
  ~SdlSurfaceBackend() override;

  void Present() override;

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

  // Whether the canvas draws straight into the window's surface.
  bool DrawsIntoTheSurface() const { return surface_ != nullptr && direct_; }

 protected:
  std::uint32_t WindowFlags() const override { return 0; }
  void BeforeWindow() override;
  bool AttachDrawing(std::string& error) override;
  void DetachDrawing() override;

 private:
  SDL_Surface* surface_ = nullptr;
  void* surfacePixels_ = nullptr;  // to notice a surface made anew
  bool direct_ = false;
  SoftwareCanvas canvas_;
};
