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
union SDL_Event;

// Where a picture of pictureW x pictureH game pixels lands in a window of windowW x windowH:
// as large as fits with its shape kept, centred, the rest black. In a window at least twice
// the picture each way the scale is a whole number (`whole`: every game pixel a square
// block); otherwise it is whatever fits, and the picture is smoothed.
struct PictureFit {
  int x = 0, y = 0, width = 0, height = 0;
  bool whole = true;
};
PictureFit FitPicture(int pictureW, int pictureH, int windowW, int windowH);

// The whole multiple a new window of the picture's size is opened at, so that on a
// high-density desktop it is not a stamp: the desktop's density (dpi / 96, rounded; where the
// display does not tell its dpi (0), one per 1,080 lines of the desktop), or the largest
// multiple that fits the usable area if that is smaller; at least 1.
int WindowMultiple(int pictureW, int pictureH, double dpi, int desktopH, int usableW, int usableH);

// What the SDL2 backends share: the video subsystem, one window with its title and display
// mode, the keyboard and window events, the clock. A backend built on it says how the
// window is drawn on: it adds to the window flags, and attaches its drawing once the window
// exists and detaches it before the window goes.
//
// Width() and Height() are the picture's size in game pixels, the mode that was opened. A
// window can be resized, maximized or put full screen with Alt+Enter (when the backend can
// scale): the picture keeps its size and is scaled to the window at present time
// (FitPicture). When the window is exposed, restored, moved or resized, the backend shows
// its last frame again by itself while the events are pumped, as long as nothing has been
// drawn since that frame was presented; the game's state is not touched.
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
  std::string ClipboardText() override;

 protected:
  // SDL window flags for this way of drawing.
  virtual std::uint32_t WindowFlags() const = 0;
  // Called before the window is made (attributes, hints), then once it exists: sets
  // width_ and height_, or says why it cannot draw.
  virtual void BeforeWindow() {}
  virtual bool AttachDrawing(std::string& error) = 0;
  virtual void DetachDrawing() = 0;
  // Whether the drawing can scale the picture to a window of another size.
  virtual bool CanScale() const = 0;
  // The window's size changed (or is about to be read anew after it did).
  virtual void WindowResized() {}
  // Shows the last presented frame again, scaled to the window as Present would.
  virtual void ShowAgain() = 0;
  // WaitEvents calls this first: the program waits on the screen it has shown.
  virtual void Waiting() {}
  // Each backend's Present calls this once the frame is shown.
  void FramePresented() { drawnSincePresent_ = showAgainPending_ = false; }
  // Closes the window and stops the video subsystem; each backend's destructor calls it,
  // while its drawing can still be detached.
  void Shutdown();
  void CloseWindow();
  bool StartVideo(std::string& error) const;

  SDL_Window* window_ = nullptr;
  int width_ = 0, height_ = 0;  // the picture, in game pixels
  bool windowed_ = false;       // opened as a window, not full screen
  bool drawnSincePresent_ = false;

 private:
  void Dispatch(const SDL_Event& e, InputSink& sink);
  void ToggleFullScreen();
  void ShowAgainIfAsked();

  mutable bool videoStarted_ = false;
  bool showAgainPending_ = false;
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

  // What this backend has asked of GL since it was made, for benchmarks to read around a
  // frame: the draws and the vertices they took, and the state changes between them.
  struct GlCounts {
    std::uint64_t draws = 0;         // glDrawArrays, glBegin, glClear
    std::uint64_t vertices = 0;      // sent with those draws
    std::uint64_t textureBinds = 0;  // picture textures bound for a batch
    std::uint64_t blendSwitches = 0;
    std::uint64_t scissors = 0;     // glScissor
    std::uint64_t layerPixels = 0;  // uploaded by the spark layer
  };
  GlCounts Counts() const {
    GlCounts c = counts_;
    c.layerPixels = sparkLayer_.UploadedPixels();
    return c;
  }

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
  bool CanScale() const override { return framebuffer_ != 0; }
  void WindowResized() override;
  void ShowAgain() override;
  void Waiting() override;
  // Copies the frame in the back buffer into the kept texture; false if there is none.
  bool KeepFrame();
  void ResetGlState();
  void PrepareKeptFrame();
  void BindFramebuffer(unsigned framebuffer);
  // Draws the kept frame into the window, scaled, and shows it.
  void ShowKeptFrame();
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
  GlCounts counts_;

  // The last presented frame, kept in a texture (rows from the bottom) so that it can be
  // shown again. While the window is the picture's size the frame is drawn in the window's
  // back buffer and copied into the texture when presented; on a software rasterizer only
  // the frames of a screen that waits in WaitEvents are, and the one on show when the wait
  // begins is copied then from the back buffer, which that rasterizer's swap leaves as it
  // was. While the window is not the picture's size, the frame is drawn straight into the
  // texture through a framebuffer object, and presenting scales it.
  unsigned keptTexture_ = 0;
  int keptW_ = 0, keptH_ = 0;  // the texture's size
  unsigned framebuffer_ = 0;   // 0: none (the driver has none); the window cannot scale
  bool scaled_ = false;        // drawing into the framebuffer object
  bool keptCurrent_ = false;   // the texture holds the frame on show
  bool waitedSincePresent_ = false;
  bool copyEveryFrame_ = true;  // false on a software rasterizer (see AttachDrawing)
  int drawableW_ = 0, drawableH_ = 0;
  void* bindFramebuffer_ = nullptr;  // the driver's glBindFramebufferEXT
  void* deleteFramebuffers_ = nullptr;
};
