// What a backend implements. The shared front end (platform.cpp) keeps the drawing state,
// the key state, the random generator and the text helpers, turns lines into pixels and
// text into glyph blits, and hands backends only these few primitives.
//
// A backend draws with the pixel rules that the headless software canvas defines
// (software_canvas.h): a point fills one pixel; a rectangle or image covers the pixels whose
// centres map inside it; images are sampled bilinearly, texels outside a frame being
// transparent black; colour is multiplied by state.color / 255 and alpha by state.alpha;
// blend 1 writes the colour where that alpha is at least 0.5, blend 3 mixes by it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/image.h"

struct Rgb {
  std::uint8_t r = 255, g = 255, b = 255;
};

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

// Where an image frame lands: texel (u, v) of the frame goes to screen point
// (x + c * (u - hx) * sx - s * (v - hy) * sy, y + s * (u - hx) * sx + c * (v - hy) * sy),
// where c and s are the cosine and sine of the draw angle.
struct Placement {
  double x = 0, y = 0;    // handle position on screen
  double hx = 0, hy = 0;  // handle inside the frame, in texels
  double cosA = 1, sinA = 0;
  double sx = 1, sy = 1;
};

struct DrawState {
  Rgb color;
  float alpha = 1;  // 0..1
  int blend = 1;    // 1 mask, 3 alpha blending
  Rect viewport;    // clip rectangle in screen pixels
};

// One scripted or real keyboard/window/gamepad event, as the front end's input state takes
// it. Pads are known by an id the backend gives each connected pad; buttons and axes are
// PadButton and PadAxis numbers (pad_state.h).
class InputSink {
 public:
  virtual ~InputSink() = default;
  virtual void KeyDown(int code, bool isRepeat) = 0;  // code 1..255
  virtual void KeyUp(int code) = 0;
  virtual void FocusLost() = 0;
  virtual void CloseRequest() = 0;
  virtual void PadAdded(int /*pad*/, std::string_view /*name*/) {}
  virtual void PadRemoved(int /*pad*/) {}
  virtual void PadButtonChanged(int /*pad*/, int /*button*/, bool /*down*/) {}
  virtual void PadAxisMoved(int /*pad*/, int /*axis*/, int /*value*/) {}
};

struct DisplayMode {
  int width = 0, height = 0, depth = 0, hz = 60, flags = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Display. Open closes the open display first; on failure it returns false with a reason
  // and leaves no display open.
  virtual void SetTitle(const std::string& title) = 0;
  virtual bool Open(const DisplayMode& mode, std::string& error) = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual int DesktopWidth() const = 0;
  virtual int DesktopHeight() const = 0;
  virtual void Present() = 0;  // show the back buffer now, without waiting for the display
  virtual void ShowPointer() = 0;

  // Input and time. PumpEvents delivers everything pending; WaitEvents blocks until at
  // least one event arrives (or timeoutMs passes) and delivers what is pending.
  virtual void PumpEvents(InputSink& sink) = 0;
  virtual void WaitEvents(InputSink& sink, int timeoutMs) = 0;
  virtual std::uint32_t Ticks() = 0;
  virtual void Sleep(int ms) = 0;
  [[noreturn]] virtual void Exit(int status) = 0;
  // Shakes a connected pad with strength 0..1 for ms milliseconds, where it can; a pad
  // that cannot, or is gone, ignores it.
  virtual void RumblePad(int /*pad*/, float /*strength*/, int /*ms*/) {}

  // Drawing primitives, each clipped to state.viewport.
  virtual void Clear(const Rect& viewport, Rgb color) = 0;
  virtual void Point(int x, int y, const DrawState& state) = 0;
  // A filled rectangle of width x height placed like an image frame of that size.
  virtual void SolidRect(double width, double height, const Placement& placement,
                         const DrawState& state) = 0;
  virtual void Image(const TImage& image, int frame, const Placement& placement,
                     const DrawState& state) = 0;
  virtual TPixmap Grab(int x, int y, int width, int height) = 0;
};
