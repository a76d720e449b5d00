// The backend that draws with OpenGL 1.1 in an SDL2 window and reads the SDL keyboard.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/backend.h"
#include "platform/sdl_gamepads.h"
#include "platform/sdl_spark_layer.h"

struct SDL_Window;

class SdlBackend : public Backend {
 public:
  SdlBackend() = default;
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  void SetTitle(const std::string& title) override;
  bool Open(const DisplayMode& mode, std::string& error) override;
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  int DesktopWidth() const override;
  int DesktopHeight() const override;
  void Present() override;
  void ShowPointer() override;

  void PumpEvents(InputSink& sink) override;
  void WaitEvents(InputSink& sink, int timeoutMs) override;
  std::uint32_t Ticks() override;
  void Sleep(int ms) override;
  [[noreturn]] void Exit(int status) override;
  void RumblePad(int pad, float strength, int ms) override { pads_.Rumble(pad, strength, ms); }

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

  bool StartVideo(std::string& error) const;
  void CloseWindow();
  void ResetGlState();
  void Batch(Kind kind, unsigned texture, const DrawState& state);
  void SetScissor(const Rect& r);
  void Flush();
  const Atlas* AtlasFor(const TImage& image);
  void AddQuad(double width, double height, const Placement& p, const DrawState& state,
               const float (*uv)[2]);

  mutable bool videoStarted_ = false;
  std::string title_;
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  int width_ = 0, height_ = 0;

  // What GL is set to, and what the pending vertices are drawn with.
  Kind kind_ = Kind::kNone;
  unsigned texture_ = 0;
  int blend_ = 0;
  Rect scissor_;
  std::vector<Vertex> vertices_;
  std::unordered_map<std::uint64_t, Atlas> atlases_;
  SdlSparkLayer sparkLayer_;
  SdlGamepads pads_;
};
