// The backend that shows software frames in an SDL2 window through the window's surface,
// with no OpenGL context: the software canvas draws the frame, SDL_UpdateWindowSurface shows
// it. Where GL is itself a software rasterizer this costs a fraction of drawing through it,
// and the pixels are the headless backend's, exactly.
//
// The canvas draws straight into the surface when its pixels are laid out as the canvas's
// (32 bits, 0x??RRGGBB, rows back to back) and the window is the picture's size, else into
// memory of its own that is converted (and scaled) into the surface when a frame is shown.
// Either way the canvas holds the last frame, which an exposed window is shown again.
#pragma once

#include "platform/canvas_drawing.h"
#include "platform/sdl_backend.h"
#include "platform/software_canvas.h"

struct SDL_Surface;

class SdlSurfaceBackend : public CanvasDrawing<SdlWindowBackend> {
 public:
  SdlSurfaceBackend() = default;
  ~SdlSurfaceBackend() override;

  void Present() override;
  // The game reads its inputs many times a frame, and each look at the X server's events is a
  // round of some ten system calls. The server is asked again after a sleep or a wait, when
  // the keys pressed meanwhile have arrived, or kLookAgainMs after the last look; events
  // already in SDL's queue are delivered at every call. So the reads after a frame is shown,
  // a millisecond or so after the look that followed the last sleep, cost nothing.
  void PumpEvents(InputSink& sink) override;
  void WaitEvents(InputSink& sink, int timeoutMs) override;
  void Sleep(int ms) override;

  // Whether the canvas draws straight into the window's surface.
  bool DrawsIntoTheSurface() const { return surface_ != nullptr && direct_; }

 protected:
  std::uint32_t WindowFlags() const override { return 0; }
  void BeforeWindow() override;
  bool AttachDrawing(std::string& error) override;
  void DetachDrawing() override;
  bool CanScale() const override { return true; }
  void WindowResized() override;
  void ShowAgain() override { Show(); }

  // Draw calls mark the frame as begun, so that an exposed window is not shown half a frame.
  void Clear(const Rect& viewport, Rgb color) override;
  void Point(int x, int y, const DrawState& state) override;
  void PixelRects(const Rect* rects, std::size_t count, const DrawState& state) override;
  void Points(const Spark* sparks, std::size_t count, const DrawState& state) override;
  void SolidRect(double width, double height, const Placement& p, const DrawState& state) override;
  void Image(const TImage& image, int frame, const Placement& p, const DrawState& state) override;

 private:
  // Puts the canvas's pixels in the window's surface, scaled when their sizes differ, and
  // shows it.
  void Show();
  void ScaleInto(SDL_Surface& shown);

  SDL_Surface* surface_ = nullptr;
  void* surfacePixels_ = nullptr;  // to notice a surface made anew
  bool direct_ = false;
  static constexpr std::uint32_t kLookAgainMs = 4;
  // Whether the X server's events were read since the last sleep or wait, and when (SDL's
  // clock).
  bool eventsRead_ = false;
  std::uint32_t eventsReadAt_ = 0;
};
