// The backends that show frames in an SDL2 window and read the SDL keyboard; this one draws
// with OpenGL 1.1.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/backend.h"
#include "platform/sdl_gamepads.h"
#include "platform/sdl_spark_layer.h"

struct SDL_Window;

// What the SDL2 backends share: the video subsystem, one window with its title and display
// mode, the keyboard and window events, the clock. A backend built on it says how the
// window is drawn on: it adds to the window flags, and attaches its drawing once the window
// exists and detaches it before the window goes.
class SdlWindowBackend : public Backend {
 public:
  SdlWindowBackend() = default;
  SdlWindowBackend(const SdlWindowBackend&) = delete;
  SdlWindowBackend& operator=(const SdlWindowBackend&) = delete;

  void SetTitle(const std::string& title) override;
  bool Open(const DisplayMode& mode, std::string& error) override;
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  int DesktopWidth() const override;
  int DesktopHeight() const override;
  void ShowPointer() override;
  SDL_Window* Window() const { return window_; }

  void PumpEvents(InputSink& sink) override;
  void WaitEvents(InputSink& sink, int timeoutMs) override;
  std::uint32_t Ticks() override;
  void Sleep(int ms) override;
  [[noreturn]] void Exit(int status) override;
  void RumblePad(int pad, float strength, int ms) override { pads_.Rumble(pad, strength, ms); }

 protected:
  // SDL window flags for this way of drawing.
  virtual std::uint32_t WindowFlags() const = 0;
  // Called before the window is made (attributes, hints), then once it exists: sets
  // width_ and height_, or says why it cannot draw.
  virtual void BeforeWindow() {}
  virtual bool AttachDrawing(std::string& error) = 0;
  virtual void DetachDrawing() = 0;
  // Closes the window and stops the video subsystem; each backend's destructor calls it,
  // while its drawing can still be detached.
  void Shutdown();
  void CloseWindow();
  bool StartVideo(std::string& error) const;

  SDL_Window* window_ = nullptr;
  int width_ = 0, height_ = 0;

 private:
  mutable bool videoStarted_ = false;
  std::string title_;
  SdlGamepads pads_;
};

class SdlBackend : public SdlWindowBackend {
 public:
  SdlBackend() = default;
  ~SdlBackend() override;

  // The GL_RENDERER of the context this backend would get, from a hidden window made and
  // closed at once; nothing when there is no display or no such context.
  static std::optional<std::string> RendererName();

  void Present() override;

  void Clear(const Rect& viewport, Rgb color) override;
  void Point(int x, int y, const DrawState& state) override;
  void PixelRects(const Rect* rects, std::size_t count, const DrawState& state) override;
  void Points(const Spark* sparks, std::size_t count, const DrawState& state) override;
  void SolidRect(double width, double height, const Placement& placement,
                 const DrawState& state) override;
  void Image(const TImage& image, int frame, const Placement& placement,
             const DrawState& state) override;
  TPixmap Grab(int x, int y, int width, int height) override;

 private:
  enum class Kind { kNone, kPoints, kQuads, kTexturedQuads };

  // Colours travel as bytes: a quarter of the memory of floats, and what the display
  // holds anyway.
  struct Vertex {
    float x, y;
    float u, v;
    std::uint8_t r, g, b, a;
  };

  // One image's frames laid out in a texture, each in a cell with a transparent border.
  struct Atlas {
    unsigned texture = 0;
    int columns = 0;
    float texelW = 0, texelH = 0;  // 1 / atlas size
  };

  std::uint32_t WindowFlags() const override;
  void BeforeWindow() override;
  bool AttachDrawing(std::string& error) override;
  void DetachDrawing() override;
  void ResetGlState();
  void Batch(Kind kind, unsigned texture, const DrawState& state);
  void SetScissor(const Rect& r);
  void Flush();
  const Atlas* AtlasFor(const TImage& image);
  void AddQuad(double width, double height, const Placement& p, const DrawState& state,
               const float (*uv)[2]);

  void* context_ = nullptr;

  // What GL is set to, and what the pending vertices are drawn with.
  Kind kind_ = Kind::kNone;
  unsigned texture_ = 0;
  int blend_ = 0;
  Rect scissor_;
  std::vector<Vertex> vertices_;
  std::unordered_map<std::uint64_t, Atlas> atlases_;
  SdlSparkLayer sparkLayer_;
};
