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

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/image.h"
#include "platform/pixel_rect.h"
#include "platform/spark.h"
#include "sound/sound_placement.h"

struct Rgb {
  std::uint8_t r = 255, g = 255, b = 255;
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
  // Text the player typed (UTF-8), as the keyboard layout gives it.
  virtual void TextTyped(std::string_view /*text*/) {}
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
  // Told of every voice the game starts (audio_output.h); the sound itself goes to the
  // audio device, not here. A backend that keeps a record of them overrides this.
  virtual void PlaySound(const VoiceStart& /*voice*/) {}
  // Told of every tag whose voices the game cuts short (audio_output.h: StopSounds).
  virtual void StopSound(std::uint32_t /*tag*/) {}
  // The text on the desktop's clipboard; empty when there is none.
  virtual std::string ClipboardText() { return {}; }

  // Drawing primitives, each clipped to state.viewport.
  virtual void Clear(const Rect& viewport, Rgb color) = 0;
  virtual void Point(int x, int y, const DrawState& state) = 0;
  // Whole-pixel rectangles filled in order: exactly the pixels Point gives for every pixel
  // of every rectangle in turn, a pixel in two of them being drawn twice. Backends that
  // can draw many pixels at once override this.
  virtual void PixelRects(const Rect* rects, std::size_t count, const DrawState& state) {
    const Rect& v = state.viewport;
    for (std::size_t i = 0; i < count; ++i) {
      const Rect& r = rects[i];
      const std::int64_t x0 = std::max<std::int64_t>(r.x, v.x),
                         y0 = std::max<std::int64_t>(r.y, v.y);
      const std::int64_t x1 =
          std::min<std::int64_t>(std::int64_t{r.x} + r.width, std::int64_t{v.x} + v.width);
      const std::int64_t y1 =
          std::min<std::int64_t>(std::int64_t{r.y} + r.height, std::int64_t{v.y} + v.height);
      for (std::int64_t y = y0; y < y1; ++y)
        for (std::int64_t x = x0; x < x1; ++x)
          Point(static_cast<int>(x), static_cast<int>(y), state);
    }
  }
  // Points in order, each as Point with its own colour and alpha; a backend may draw the
  // batch in one go when the pixels come out the same.
  virtual void Points(const Spark* sparks, std::size_t count, const DrawState& state) {
    DrawState each = state;
    for (std::size_t i = 0; i < count; ++i) {
      each.color = {sparks[i].r, sparks[i].g, sparks[i].b};
      each.alpha = sparks[i].alpha;
      Point(sparks[i].x, sparks[i].y, each);
    }
  }
  // A filled rectangle of width x height placed like an image frame of that size.
  virtual void SolidRect(double width, double height, const Placement& placement,
                         const DrawState& state) = 0;
  virtual void Image(const TImage& image, int frame, const Placement& placement,
                     const DrawState& state) = 0;
  virtual TPixmap Grab(int x, int y, int width, int height) = 0;
};
