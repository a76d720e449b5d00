// SDL2 window and keyboard, OpenGL 1.1 fixed-function drawing:
// - windows centred at the asked client size (a whole multiple of it on a desktop twice as
//   large), resizable, full screen at a given size or by Alt+Enter, one title and icon for all;
// - the picture scaled to the window at present time, through a framebuffer object;
// - the last frame kept in a texture and shown again when the window is exposed;
// - points, rectangles and textured frames batched into client-side vertex arrays;
// - one texture atlas per image, frames in bordered cells, rebuilt after every Open;
// - blend 1 as alpha test at 0.5, blend 3 as source-alpha blending, scissor clipping;
// - back-buffer read-back, scancode-based key codes, close and focus events;
// - gamepads through SDL's game controller API (sdl_gamepads.h), started with the video.
#define SDL_MAIN_HANDLED
#include "platform/sdl_backend.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/gl_texture.h"
#include "platform/numeric.h"
#include "platform/png_image.h"
#include "platform/sdl_keymap.h"
#include "platform/stderr_capture.h"

namespace {

// The pixel density a desktop's pictures are drawn for at their own size, and the lines of
// an ordinary desktop, for when the display does not tell its density.
constexpr double kOrdinaryDpi = 96;
constexpr int kOrdinaryLines = 1080;

// Pending vertices are drawn once this many have piled up, to bound the buffer.
constexpr std::size_t kMaxBatchVertices = 1 << 18;

std::uint8_t AlphaByte(float alpha) {
  if (!(alpha > 0)) return 0;
  return static_cast<std::uint8_t>(std::min(alpha, 1.0f) * 255.0f + 0.5f);
}

// Keeps vertex coordinates finite and well inside float range.
float Coord(double v) {
  if (!(v == v)) return 0.0f;
  return static_cast<float>(std::clamp(v, -1.0e7, 1.0e7));
}

bool SameRect(const Rect& a, const Rect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// Set when the process starts to end. Xlib ends the program when the X server goes away;
// tearing SDL down then would talk to the dead server again, so the system cleans up.
bool processEnding = false;

void MarkProcessEnding() {
  processEnding = true;
}

// The game's icon for task bars and window switchers: the embedded picture of the first
// player's ship, black made transparent as the game draws it.
SDL_Surface* GameIcon() {
  ImageLoadOptions options;
  options.masked = true;
  const TImage ship = LoadPngImage("img/ships/ship_01br.png", options);
  if (!ship.HasFrame(0) || ship.width <= 0 || ship.height <= 0) return nullptr;
  SDL_Surface* icon =
      SDL_CreateRGBSurfaceWithFormat(0, ship.width, ship.height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (icon == nullptr) return nullptr;
  const std::size_t row = static_cast<std::size_t>(ship.width);
  for (int y = 0; y < ship.height; ++y)
    std::memcpy(
        static_cast<std::uint8_t*>(icon->pixels) + static_cast<std::size_t>(y) * icon->pitch,
        &ship.frames[0][static_cast<std::size_t>(y) * row], row * sizeof(Argb));
  return icon;
}

}  // namespace

PictureFit FitPicture(int pictureW, int pictureH, int windowW, int windowH) {
  PictureFit fit;
  if (pictureW <= 0 || pictureH <= 0 || windowW <= 0 || windowH <= 0) return fit;
  const std::int64_t pw = pictureW, ph = pictureH, ww = windowW, wh = windowH;
  std::int64_t w = 0, h = 0;
  if (ww >= 2 * pw && wh >= 2 * ph) {
    const std::int64_t k = std::min(ww / pw, wh / ph);
    w = k * pw, h = k * ph;
  } else if (ww * ph <= wh * pw) {  // the width decides
    w = ww, h = std::max<std::int64_t>(1, (ww * ph * 2 + pw) / (2 * pw));
    fit.whole = ww == pw;
  } else {
    h = wh, w = std::max<std::int64_t>(1, (wh * pw * 2 + ph) / (2 * ph));
    fit.whole = wh == ph;
  }
  fit.width = static_cast<int>(w), fit.height = static_cast<int>(h);
  fit.x = static_cast<int>((ww - w) / 2), fit.y = static_cast<int>((wh - h) / 2);
  return fit;
}

int WindowMultiple(int pictureW, int pictureH, double dpi, int desktopH, int usableW, int usableH) {
  if (pictureW <= 0 || pictureH <= 0) return 1;
  const int density = dpi > 0 ? SaturateToInt(dpi / kOrdinaryDpi + 0.5) : desktopH / kOrdinaryLines;
  return std::max(1, std::min({density, usableW / pictureW, usableH / pictureH}));
}

void SdlWindowBackend::Dispatch(const SDL_Event& e, InputSink& sink) {
  if (pads_.Dispatch(e, sink)) return;
  switch (e.type) {
    case SDL_KEYDOWN:
      // Alt+Enter belongs to the window, as on any desktop: the game never sees it.
      if ((e.key.keysym.scancode == SDL_SCANCODE_RETURN ||
           e.key.keysym.scancode == SDL_SCANCODE_KP_ENTER) &&
          (e.key.keysym.mod & KMOD_ALT) != 0) {
        if (e.key.repeat == 0) ToggleFullScreen();
        break;
      }
      if (int code = VirtualKeyFromScancode(e.key.keysym.scancode); code != 0) {
        sink.KeyDown(code, e.key.repeat != 0);
      }
      break;
    case SDL_KEYUP:
      if (int code = VirtualKeyFromScancode(e.key.keysym.scancode); code != 0) {
        sink.KeyUp(code);
      }
      break;
    case SDL_TEXTINPUT:
      sink.TextTyped(e.text.text);
      break;
    case SDL_QUIT:
      sink.CloseRequest();
      break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          sink.CloseRequest();
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          sink.FocusLost();
          break;
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          if (window_ != nullptr) WindowResized();
          showAgainPending_ = true;
          break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_MOVED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
          showAgainPending_ = true;
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
}

std::string SdlWindowBackend::ClipboardText() {
  char* text = SDL_GetClipboardText();
  if (text == nullptr) return {};
  std::string copy(text);
  SDL_free(text);
  return copy;
}

void SdlWindowBackend::ToggleFullScreen() {
  if (window_ == nullptr || !CanScale()) return;
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
  if (SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return;
  WindowResized();
  showAgainPending_ = true;
}

// Half a frame is never shown: once drawing has begun, the next Present shows the window
// its picture anyway.
void SdlWindowBackend::ShowAgainIfAsked() {
  if (showAgainPending_ && !drawnSincePresent_ && window_ != nullptr) {
    ShowAgain();
    FramePresented();
  }
}

// --- The window, its events and the clock, shared by the SDL backends -------------------

void SdlWindowBackend::Shutdown() {
  if (processEnding) return;
  pads_.Stop();
  CloseWindow();
  if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  videoStarted_ = false;
}

bool SdlWindowBackend::StartVideo(std::string& error) const {
  if (videoStarted_) return true;
  SDL_SetMainReady();
  // Drivers probing for a display print lines of their own (Wayland's about XDG_RUNTIME_DIR);
  // without a display the program's one line says all a user needs.
  StderrCapture driverLines;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    driverLines.Discard();
    error = std::string("cannot start the SDL video subsystem (no display?): ") + SDL_GetError();
    return false;
  }
  // Without a display SDL falls back to drivers that show nothing; only take one on request.
  const std::string driver = SDL_GetCurrentVideoDriver();
  if ((driver == "offscreen" || driver == "dummy") &&
      SDL_GetHint(SDL_HINT_VIDEODRIVER) == nullptr) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    driverLines.Discard();
    // Appended piece by piece: GCC 12 warns (-Wrestrict) about a string built with + here.
    const char* display = std::getenv("DISPLAY");
    error = "no display to open a window on (DISPLAY is ";
    if (display != nullptr) {
      error.append("\"").append(display).append("\")");
    } else {
      error.append("not set)");
    }
    return false;
  }
  videoStarted_ = true;
  return true;
}

void SdlWindowBackend::SetTitle(const std::string& title) {
  title_ = title;
  if (window_ != nullptr) SDL_SetWindowTitle(window_, title_.c_str());
}

void SdlWindowBackend::CloseWindow() {
  DetachDrawing();
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  window_ = nullptr;
  width_ = height_ = 0;
}

bool SdlWindowBackend::Open(const DisplayMode& mode, std::string& error) {
  // Registered now, after the front end's state, so that it runs before that is destroyed.
  static const bool registered = std::atexit(MarkProcessEnding) == 0;
  (void)registered;
  CloseWindow();
  if (!StartVideo(error)) return false;
  if (mode.width <= 0 || mode.height <= 0) {
    error =
        "invalid display size " + std::to_string(mode.width) + "x" + std::to_string(mode.height);
    return false;
  }

  BeforeWindow();
  Uint32 flags = WindowFlags() | SDL_WINDOW_SHOWN;
  bool setMode = false;
  SDL_DisplayMode fullMode{};
  if (mode.depth != 0) {
    SDL_DisplayMode desktop{};
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w == mode.width &&
        desktop.h == mode.height) {
      flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    } else {
      SDL_DisplayMode wanted{};
      wanted.w = mode.width;
      wanted.h = mode.height;
      wanted.refresh_rate = mode.hz;
      if (SDL_GetClosestDisplayMode(0, &wanted, &fullMode) == nullptr) {
        error = std::string("no full-screen mode of that size: ") + SDL_GetError();
        return false;
      }
      flags |= SDL_WINDOW_FULLSCREEN;
      setMode = true;
    }
  }

  // A window opens at the whole multiple of the picture that the desktop has room for.
  windowed_ = mode.depth == 0;
  // Resizable from the start: switched on once the window was shown, the window read back
  // black under Xvfb while the screen showed its frames.
  if (windowed_) flags |= SDL_WINDOW_RESIZABLE;
  int multiple = 1;
  SDL_Rect usable{};
  SDL_DisplayMode desktop{};
  if (windowed_ && SDL_GetDisplayUsableBounds(0, &usable) == 0 &&
      SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
    float dpi = 0;
    if (SDL_GetDisplayDPI(0, &dpi, nullptr, nullptr) != 0) dpi = 0;
    multiple = WindowMultiple(mode.width, mode.height, dpi, desktop.h, usable.w, usable.h);
  }
  window_ = SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             mode.width * multiple, mode.height * multiple, flags);
  if (window_ == nullptr) {
    error = std::string("cannot open the window: ") + SDL_GetError();
    return false;
  }
  if (SDL_Surface* icon = GameIcon(); icon != nullptr) {
    SDL_SetWindowIcon(window_, icon);
    SDL_FreeSurface(icon);
  }
  width_ = mode.width, height_ = mode.height;
  drawnSincePresent_ = showAgainPending_ = false;
  if (setMode && SDL_SetWindowDisplayMode(window_, &fullMode) != 0) {
    error = std::string("cannot set the full-screen mode: ") + SDL_GetError();
    CloseWindow();
    return false;
  }
  if (!AttachDrawing(error)) {
    CloseWindow();
    return false;
  }
  if (windowed_ && !CanScale()) {
    SDL_SetWindowResizable(window_, SDL_FALSE);  // drawn as it always was, at its own size
    if (multiple > 1) SDL_SetWindowSize(window_, mode.width, mode.height);
  }
  SDL_RaiseWindow(window_);
  return true;
}

// --- OpenGL drawing -------------------------------------------------------------------------

SdlBackend::~SdlBackend() {
  Shutdown();
}

std::uint32_t SdlBackend::WindowFlags() const {
  return SDL_WINDOW_OPENGL;
}

void SdlBackend::BeforeWindow() {
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
}

std::optional<std::string> SdlBackend::RendererName() {
  SdlBackend probe;  // its video start and GL attributes; it stops the video when done
  std::string error;
  if (!probe.StartVideo(error)) return std::nullopt;
  probe.BeforeWindow();
  std::optional<std::string> name;
  SDL_Window* window =
      SDL_CreateWindow("orvandel", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 16, 16,
                       SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (window != nullptr) {
    if (SDL_GLContext context = SDL_GL_CreateContext(window); context != nullptr) {
      if (const GLubyte* text = glGetString(GL_RENDERER); text != nullptr)
        name = reinterpret_cast<const char*>(text);
      SDL_GL_DeleteContext(context);
    }
    SDL_DestroyWindow(window);
  }
  return name;
}

bool SdlBackend::AttachDrawing(std::string& error) {
  context_ = SDL_GL_CreateContext(window_);
  if (context_ == nullptr) {
    error = std::string("cannot create an OpenGL context: ") + SDL_GetError();
    return false;
  }
  SDL_GL_SetSwapInterval(0);
  SDL_GL_GetDrawableSize(window_, &drawableW_, &drawableH_);
  // Full screen draws at the size it got, as a window opened at the mode's own size does.
  if (!windowed_) width_ = drawableW_, height_ = drawableH_;
  ResetGlState();
  PrepareKeptFrame();
  // A GPU copies a frame into the texture in no time; a software rasterizer converts every
  // pixel, which costs as much as drawing an empty frame three times over, so there only the
  // frames of screens that wait are kept, not a match's.
  copyEveryFrame_ = true;
  if (const GLubyte* text = glGetString(GL_RENDERER); text != nullptr) {
    const std::string_view renderer = reinterpret_cast<const char*>(text);
    for (std::string_view name : {"llvmpipe", "softpipe", "swrast"})
      if (renderer.find(name) != std::string_view::npos) copyEveryFrame_ = false;
  }
  // The first frames of a new display are a waiting screen's more often than not.
  keptCurrent_ = waitedSincePresent_ = keptTexture_ != 0;
  WindowResized();
  return true;
}

// The texture that keeps the last frame, at the picture's size (a power of two above it
// where the driver needs that), black; and the framebuffer object that draws into it, where
// the driver has one.
void SdlBackend::PrepareKeptFrame() {
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  const bool anySize = SDL_GL_ExtensionSupported("GL_ARB_texture_non_power_of_two") == SDL_TRUE;
  const std::int64_t w = anySize ? width_ : NextPowerOfTwo(width_);
  const std::int64_t h = anySize ? height_ : NextPowerOfTwo(height_);
  if (w > maxSize || h > maxSize) return;  // no keeping, no scaling: drawn as it always was
  glGenTextures(1, &keptTexture_);
  glBindTexture(GL_TEXTURE_2D, keptTexture_);
  SetTextureSampling(GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0,
               GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  keptW_ = static_cast<int>(w), keptH_ = static_cast<int>(h);
  // The back buffer is black now (ResetGlState): so is the kept frame.
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width_, height_);
  glBindTexture(GL_TEXTURE_2D, texture_);

  if (SDL_GL_ExtensionSupported("GL_EXT_framebuffer_object") != SDL_TRUE) return;
  auto gen =
      reinterpret_cast<PFNGLGENFRAMEBUFFERSEXTPROC>(SDL_GL_GetProcAddress("glGenFramebuffersEXT"));
  auto attach = reinterpret_cast<PFNGLFRAMEBUFFERTEXTURE2DEXTPROC>(
      SDL_GL_GetProcAddress("glFramebufferTexture2DEXT"));
  auto status = reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC>(
      SDL_GL_GetProcAddress("glCheckFramebufferStatusEXT"));
  bindFramebuffer_ = SDL_GL_GetProcAddress("glBindFramebufferEXT");
  deleteFramebuffers_ = SDL_GL_GetProcAddress("glDeleteFramebuffersEXT");
  if (gen == nullptr || attach == nullptr || status == nullptr || bindFramebuffer_ == nullptr ||
      deleteFramebuffers_ == nullptr)
    return;
  GLuint framebuffer = 0;
  gen(1, &framebuffer);
  BindFramebuffer(framebuffer);
  attach(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, keptTexture_, 0);
  const bool complete = status(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
  BindFramebuffer(0);
  if (complete) {
    framebuffer_ = framebuffer;
  } else {
    reinterpret_cast<PFNGLDELETEFRAMEBUFFERSEXTPROC>(deleteFramebuffers_)(1, &framebuffer);
  }
}

void SdlBackend::BindFramebuffer(unsigned framebuffer) {
  reinterpret_cast<PFNGLBINDFRAMEBUFFEREXTPROC>(bindFramebuffer_)(GL_FRAMEBUFFER_EXT, framebuffer);
}

// Frames go to the framebuffer object while the window is not the picture's size.
void SdlBackend::WindowResized() {
  SDL_GL_GetDrawableSize(window_, &drawableW_, &drawableH_);
  const bool scaled = framebuffer_ != 0 && (drawableW_ != width_ || drawableH_ != height_);
  if (scaled == scaled_) return;
  Flush();
  if (scaled && !keptCurrent_ && !drawnSincePresent_) keptCurrent_ = KeepFrame();
  // Leaving the framebuffer object: the back buffer has not the last frame, the texture has.
  BindFramebuffer(scaled ? framebuffer_ : 0);
  scaled_ = scaled;
}

void SdlBackend::ShowAgain() {
  if (keptCurrent_) ShowKeptFrame();
}

void SdlBackend::ShowKeptFrame() {
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, drawableW_, drawableH_, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  if (framebuffer_ != 0) BindFramebuffer(0);
  glViewport(0, 0, drawableW_, drawableH_);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_ALPHA_TEST);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  const PictureFit fit = FitPicture(width_, height_, drawableW_, drawableH_);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, keptTexture_);
  const GLint filter = fit.whole ? GL_NEAREST : GL_LINEAR;
  SetTextureSampling(filter);
  const float u1 = static_cast<float>(width_) / static_cast<float>(keptW_);
  const float v1 = static_cast<float>(height_) / static_cast<float>(keptH_);
  const auto x0 = static_cast<float>(fit.x), y0 = static_cast<float>(fit.y);
  const auto x1 = static_cast<float>(fit.x + fit.width),
             y1 = static_cast<float>(fit.y + fit.height);
  glColor4f(1, 1, 1, 1);
  glBegin(GL_QUADS);  // the texture's rows run from the bottom
  glTexCoord2f(0, v1), glVertex2f(x0, y0);
  glTexCoord2f(u1, v1), glVertex2f(x1, y0);
  glTexCoord2f(u1, 0), glVertex2f(x1, y1);
  glTexCoord2f(0, 0), glVertex2f(x0, y1);
  glEnd();
  SDL_GL_SwapWindow(window_);
  if (scaled_) BindFramebuffer(framebuffer_);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();
}

void SdlBackend::DetachDrawing() {
  vertices_.clear();
  atlases_.clear();  // the textures go with the context
  sparkLayer_.Reset();
  // The texture and the framebuffer object go with the context.
  keptTexture_ = 0, keptW_ = keptH_ = 0;
  framebuffer_ = 0, scaled_ = false;
  bindFramebuffer_ = deleteFramebuffers_ = nullptr;
  if (context_ != nullptr) SDL_GL_DeleteContext(context_);
  context_ = nullptr;
}

void SdlBackend::ResetGlState() {
  glViewport(0, 0, width_, height_);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, width_, height_, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();

  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glDisable(GL_DITHER);
  glDisable(GL_TEXTURE_2D);
  glPointSize(1);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);

  glDisable(GL_BLEND);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GEQUAL, 0.5f);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  blend_ = 1;
  kind_ = Kind::kNone;
  texture_ = 0;
  glBindTexture(GL_TEXTURE_2D, 0);

  glEnable(GL_SCISSOR_TEST);
  SetScissor(Rect{0, 0, width_, height_});

  // Both buffers start black.
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  SDL_GL_SwapWindow(window_);
  glClear(GL_COLOR_BUFFER_BIT);
}

int SdlWindowBackend::DesktopWidth() const {
  std::string error;
  SDL_DisplayMode m{};
  if (!StartVideo(error) || SDL_GetDesktopDisplayMode(0, &m) != 0) return 0;
  return m.w;
}

int SdlWindowBackend::DesktopHeight() const {
  std::string error;
  SDL_DisplayMode m{};
  if (!StartVideo(error) || SDL_GetDesktopDisplayMode(0, &m) != 0) return 0;
  return m.h;
}

void SdlBackend::Present() {
  if (window_ == nullptr) return;
  Flush();
  if (scaled_) {
    ShowKeptFrame();
    keptCurrent_ = true;
  } else {
    keptCurrent_ = (copyEveryFrame_ || waitedSincePresent_) && KeepFrame();
    SDL_GL_SwapWindow(window_);
  }
  waitedSincePresent_ = false;
  FramePresented();
}

bool SdlBackend::KeepFrame() {
  if (keptTexture_ == 0) return false;
  glReadBuffer(GL_BACK);
  glBindTexture(GL_TEXTURE_2D, keptTexture_);
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width_, height_);
  glBindTexture(GL_TEXTURE_2D, texture_);
  return true;
}

// The program waits on a screen it has shown: from now on its frames are kept. The frame on
// show now was not (copyEveryFrame_ is off): the software rasterizer's swap copied it to the
// window and left it in the back buffer, where nothing has been drawn since.
void SdlBackend::Waiting() {
  waitedSincePresent_ = true;
  if (!keptCurrent_ && !scaled_ && !drawnSincePresent_ && window_ != nullptr)
    keptCurrent_ = KeepFrame();
}

void SdlWindowBackend::ShowPointer() {
  if (videoStarted_) SDL_ShowCursor(SDL_ENABLE);
}

void SdlWindowBackend::PumpEvents(InputSink& sink) {
  if (!videoStarted_) return;
  pads_.Start();
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) Dispatch(e, sink);
  ShowAgainIfAsked();
}

void SdlWindowBackend::WaitEvents(InputSink& sink, int timeoutMs) {
  if (!videoStarted_) {
    Sleep(timeoutMs);
    return;
  }
  // Polled rather than SDL_WaitEventTimeout: on X11 that wait makes SDL send a wake-up
  // message to the window over a second connection, which can reach the server after the
  // window is destroyed (a key that reopens the display does just that), and the BadWindow
  // error ends the program.
  Waiting();
  pads_.Start();
  const Uint32 start = SDL_GetTicks();
  SDL_Event e;
  for (;;) {
    if (SDL_PollEvent(&e) != 0) {
      Dispatch(e, sink);
      PumpEvents(sink);
      return;
    }
    const Uint32 waited = SDL_GetTicks() - start;
    if (timeoutMs <= 0 || waited >= static_cast<Uint32>(timeoutMs)) return;
    SDL_Delay(std::min<Uint32>(5, static_cast<Uint32>(timeoutMs) - waited));
  }
}

std::uint32_t SdlWindowBackend::Ticks() {
  return SDL_GetTicks();
}

void SdlWindowBackend::Sleep(int ms) {
  if (ms > 0) SDL_Delay(static_cast<Uint32>(ms));
}

void SdlWindowBackend::Exit(int status) {
  pads_.Stop();
  CloseWindow();
  SDL_Quit();
  videoStarted_ = false;
  std::exit(status);
}

// --- Drawing ----------------------------------------------------------------------------

void SdlBackend::SetScissor(const Rect& r) {
  const std::int64_t x0 = std::clamp<std::int64_t>(r.x, 0, width_);
  const std::int64_t y0 = std::clamp<std::int64_t>(r.y, 0, height_);
  const std::int64_t x1 = std::clamp<std::int64_t>(std::int64_t{r.x} + r.width, x0, width_);
  const std::int64_t y1 = std::clamp<std::int64_t>(std::int64_t{r.y} + r.height, y0, height_);
  glScissor(static_cast<GLint>(x0), static_cast<GLint>(height_ - y1), static_cast<GLsizei>(x1 - x0),
            static_cast<GLsizei>(y1 - y0));
  scissor_ = r;
  ++counts_.scissors;
}

void SdlBackend::Flush() {
  if (vertices_.empty()) return;
  const Vertex* v = vertices_.data();
  glVertexPointer(2, GL_FLOAT, sizeof(Vertex), &v->x);
  glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vertex), &v->r);
  if (kind_ == Kind::kTexturedQuads) glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), &v->u);
  glDrawArrays(kind_ == Kind::kPoints ? GL_POINTS : GL_QUADS, 0,
               static_cast<GLsizei>(vertices_.size()));
  ++counts_.draws;
  counts_.vertices += vertices_.size();
  vertices_.clear();
}

// Makes the pending batch one of `kind` with this texture, blend and clip, drawing what was
// pending first when any of them changes. Colour and alpha travel with each vertex.
void SdlBackend::Batch(Kind kind, unsigned texture, const DrawState& state) {
  drawnSincePresent_ = true;
  const int blend = state.blend == 3 ? 3 : 1;
  if (kind == kind_ && texture == texture_ && blend == blend_ &&
      SameRect(state.viewport, scissor_)) {
    if (vertices_.size() >= kMaxBatchVertices) Flush();
    return;
  }
  Flush();
  const bool textured = kind == Kind::kTexturedQuads;
  if (textured != (kind_ == Kind::kTexturedQuads)) {
    if (textured) {
      glEnable(GL_TEXTURE_2D);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    } else {
      glDisable(GL_TEXTURE_2D);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
  }
  if (texture != texture_) glBindTexture(GL_TEXTURE_2D, texture), ++counts_.textureBinds;
  if (blend != blend_) {
    ++counts_.blendSwitches;
    if (blend == 3) {
      glDisable(GL_ALPHA_TEST);
      glEnable(GL_BLEND);
    } else {
      glDisable(GL_BLEND);
      glEnable(GL_ALPHA_TEST);
    }
  }
  if (!SameRect(state.viewport, scissor_)) SetScissor(state.viewport);
  kind_ = kind;
  texture_ = texture;
  blend_ = blend;
}

void SdlBackend::Clear(const Rect& viewport, Rgb color) {
  if (window_ == nullptr) return;
  drawnSincePresent_ = true;
  Flush();
  SetScissor(viewport);
  glClearColor(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ++counts_.draws;
}

void SdlBackend::Point(int x, int y, const DrawState& state) {
  const Rect& vp = state.viewport;
  if (window_ == nullptr || x < vp.x || y < vp.y || x >= std::int64_t{vp.x} + vp.width ||
      y >= std::int64_t{vp.y} + vp.height) {
    return;
  }
  Batch(Kind::kPoints, 0, state);
  vertices_.push_back(Vertex{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f, 0, 0,
                             state.color.r, state.color.g, state.color.b, AlphaByte(state.alpha)});
}

// Each rectangle as one quad on whole-pixel edges: it covers exactly the pixel centres
// inside it, and quads of one draw blend in order, so overlaps blend twice, as points would.
void SdlBackend::PixelRects(const Rect* rects, std::size_t count, const DrawState& state) {
  if (window_ == nullptr) return;
  const Rect& vp = state.viewport;
  const std::int64_t vx0 = std::max<std::int64_t>(vp.x, 0), vy0 = std::max<std::int64_t>(vp.y, 0);
  const std::int64_t vx1 = std::min<std::int64_t>(std::int64_t{vp.x} + vp.width, width_);
  const std::int64_t vy1 = std::min<std::int64_t>(std::int64_t{vp.y} + vp.height, height_);
  const std::uint8_t a = AlphaByte(state.alpha);
  bool started = false;
  for (std::size_t i = 0; i < count; ++i) {
    const Rect& r = rects[i];
    const auto x0 = static_cast<float>(std::max<std::int64_t>(r.x, vx0));
    const auto y0 = static_cast<float>(std::max<std::int64_t>(r.y, vy0));
    const auto x1 = static_cast<float>(std::min<std::int64_t>(std::int64_t{r.x} + r.width, vx1));
    const auto y1 = static_cast<float>(std::min<std::int64_t>(std::int64_t{r.y} + r.height, vy1));
    if (!(x0 < x1 && y0 < y1)) continue;
    if (!started) Batch(Kind::kQuads, 0, state), started = true;
    const Rgb& c = state.color;
    vertices_.push_back(Vertex{x0, y0, 0, 0, c.r, c.g, c.b, a});
    vertices_.push_back(Vertex{x1, y0, 0, 0, c.r, c.g, c.b, a});
    vertices_.push_back(Vertex{x1, y1, 0, 0, c.r, c.g, c.b, a});
    vertices_.push_back(Vertex{x0, y1, 0, 0, c.r, c.g, c.b, a});
  }
}

// Small or sparse batches go as GL points; large dense ones as one composited layer, which
// costs the driver one quad however many points there are.
void SdlBackend::Points(const Spark* sparks, std::size_t count, const DrawState& state) {
  constexpr std::size_t kLayerFrom = 256;
  if (window_ == nullptr) return;
  if (count < kLayerFrom) {
    Backend::Points(sparks, count, state);
    return;
  }
  drawnSincePresent_ = true;
  Flush();
  if (!SameRect(state.viewport, scissor_)) SetScissor(state.viewport);
  const int blend = state.blend == 3 ? 3 : 1;
  const std::uint64_t uploaded = sparkLayer_.UploadedPixels();
  if (!sparkLayer_.Draw(sparks, count, state.viewport, blend, width_, height_)) {
    Backend::Points(sparks, count, state);
    return;
  }
  if (sparkLayer_.UploadedPixels() != uploaded) ++counts_.draws, counts_.vertices += 4;
  // Back to what the pending batch kind, texture and blend mode expect.
  glBindTexture(GL_TEXTURE_2D, texture_);
  if (kind_ != Kind::kTexturedQuads) glDisable(GL_TEXTURE_2D);
  if (blend_ != 3) {
    glDisable(GL_BLEND);
    glEnable(GL_ALPHA_TEST);
  }
}

void SdlBackend::AddQuad(double width, double height, const Placement& p, const DrawState& state,
                         const float (*uv)[2]) {
  const double corners[4][2] = {{0, 0}, {width, 0}, {width, height}, {0, height}};
  float xy[4][2];
  float minX = 0, maxX = 0, minY = 0, maxY = 0;
  for (int i = 0; i < 4; ++i) {
    const double du = (corners[i][0] - p.hx) * p.sx;
    const double dv = (corners[i][1] - p.hy) * p.sy;
    xy[i][0] = Coord(p.x + p.cosA * du - p.sinA * dv);
    xy[i][1] = Coord(p.y + p.sinA * du + p.cosA * dv);
    minX = i == 0 ? xy[i][0] : std::min(minX, xy[i][0]);
    maxX = i == 0 ? xy[i][0] : std::max(maxX, xy[i][0]);
    minY = i == 0 ? xy[i][1] : std::min(minY, xy[i][1]);
    maxY = i == 0 ? xy[i][1] : std::max(maxY, xy[i][1]);
  }
  // A quad that reaches no pixel centre of the clip rectangle draws nothing.
  const Rect& vp = state.viewport;
  if (maxX <= vp.x || maxY <= vp.y || minX >= static_cast<float>(std::int64_t{vp.x} + vp.width) ||
      minY >= static_cast<float>(std::int64_t{vp.y} + vp.height)) {
    return;
  }
  const std::uint8_t a = AlphaByte(state.alpha);
  for (int i = 0; i < 4; ++i) {
    vertices_.push_back(Vertex{xy[i][0], xy[i][1], uv != nullptr ? uv[i][0] : 0,
                               uv != nullptr ? uv[i][1] : 0, state.color.r, state.color.g,
                               state.color.b, a});
  }
}

void SdlBackend::SolidRect(double width, double height, const Placement& placement,
                           const DrawState& state) {
  if (window_ == nullptr || !(width > 0) || !(height > 0)) return;
  Batch(Kind::kQuads, 0, state);
  AddQuad(width, height, placement, state, nullptr);
}

void SdlBackend::Image(const TImage& image, int frame, const Placement& placement,
                       const DrawState& state) {
  if (window_ == nullptr || !image.HasFrame(frame) || image.width <= 0 || image.height <= 0) {
    return;
  }
  const Atlas* atlas = AtlasFor(image);
  if (atlas == nullptr) return;
  const int col = frame % atlas->columns, row = frame / atlas->columns;
  const float u0 = static_cast<float>(col * (image.width + 2) + 1) * atlas->texelW;
  const float v0 = static_cast<float>(row * (image.height + 2) + 1) * atlas->texelH;
  const float u1 = u0 + static_cast<float>(image.width) * atlas->texelW;
  const float v1 = v0 + static_cast<float>(image.height) * atlas->texelH;
  const float uv[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
  Batch(Kind::kTexturedQuads, atlas->texture, state);
  AddQuad(image.width, image.height, placement, state, uv);
}

const SdlBackend::Atlas* SdlBackend::AtlasFor(const TImage& image) {
  if (auto it = atlases_.find(image.id); it != atlases_.end()) {
    return it->second.texture != 0 ? &it->second : nullptr;
  }
  Atlas& atlas = atlases_[image.id];  // stays empty when the frames do not fit

  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  const std::int64_t cellW = image.width + 2, cellH = image.height + 2;
  const std::int64_t count = image.FrameCount();
  std::int64_t atlasW = 0, atlasH = 0, columns = 0;
  // The narrowest power-of-two width that gives a texture no taller than wide.
  for (std::int64_t w = NextPowerOfTwo(cellW); w <= maxSize; w *= 2) {
    const std::int64_t cols = std::min(count, w / cellW);
    const std::int64_t h = NextPowerOfTwo((count + cols - 1) / cols * cellH);
    if (h <= w || (w * 2 > maxSize && h <= maxSize)) {
      atlasW = w;
      atlasH = h;
      columns = cols;
      break;
    }
  }
  if (columns == 0) return nullptr;

  std::vector<std::uint8_t> texels(static_cast<std::size_t>(atlasW * atlasH * 4), 0);
  const std::size_t framePixels = static_cast<std::size_t>(image.width) * image.height;
  for (std::int64_t f = 0; f < count; ++f) {
    const auto& pixels = image.frames[static_cast<std::size_t>(f)];
    if (pixels.size() < framePixels) continue;
    const std::int64_t left = f % columns * cellW + 1, top = f / columns * cellH + 1;
    for (int y = 0; y < image.height; ++y) {
      std::uint8_t* out = &texels[static_cast<std::size_t>(((top + y) * atlasW + left) * 4)];
      const Argb* in = &pixels[static_cast<std::size_t>(y) * image.width];
      for (int x = 0; x < image.width; ++x, out += 4) {
        out[0] = static_cast<std::uint8_t>(in[x] >> 16);
        out[1] = static_cast<std::uint8_t>(in[x] >> 8);
        out[2] = static_cast<std::uint8_t>(in[x]);
        out[3] = static_cast<std::uint8_t>(in[x] >> 24);
      }
    }
  }

  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  SetTextureSampling(GL_LINEAR);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(atlasW),
               static_cast<GLsizei>(atlasH), 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glBindTexture(GL_TEXTURE_2D, texture_);  // the pending batch keeps its texture

  atlas.texture = texture;
  atlas.columns = static_cast<int>(columns);
  atlas.texelW = 1.0f / static_cast<float>(atlasW);
  atlas.texelH = 1.0f / static_cast<float>(atlasH);
  return &atlas;
}

TPixmap SdlBackend::Grab(int x, int y, int width, int height) {
  TPixmap pixmap;
  pixmap.width = std::max(width, 0);
  pixmap.height = std::max(height, 0);
  pixmap.pixels.assign(static_cast<std::size_t>(pixmap.width) * pixmap.height, 0xFF000000u);
  if (window_ == nullptr) return pixmap;
  Flush();

  const std::int64_t x0 = std::clamp<std::int64_t>(x, 0, width_);
  const std::int64_t y0 = std::clamp<std::int64_t>(y, 0, height_);
  const std::int64_t x1 = std::clamp<std::int64_t>(std::int64_t{x} + pixmap.width, x0, width_);
  const std::int64_t y1 = std::clamp<std::int64_t>(std::int64_t{y} + pixmap.height, y0, height_);
  if (x1 == x0 || y1 == y0) return pixmap;
  const std::size_t w = static_cast<std::size_t>(x1 - x0), h = static_cast<std::size_t>(y1 - y0);
  std::vector<std::uint8_t> rgba(w * h * 4);
  glReadBuffer(scaled_ ? GL_COLOR_ATTACHMENT0_EXT : GL_BACK);
  glReadPixels(static_cast<GLint>(x0), static_cast<GLint>(height_ - y1), static_cast<GLsizei>(w),
               static_cast<GLsizei>(h), GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  // GL's rows run from the bottom.
  for (std::size_t row = 0; row < h; ++row) {
    const std::uint8_t* in = &rgba[(h - 1 - row) * w * 4];
    Argb* out = &pixmap.pixels[static_cast<std::size_t>(y0 - y + static_cast<std::int64_t>(row)) *
                                   pixmap.width +
                               static_cast<std::size_t>(x0 - x)];
    for (std::size_t i = 0; i < w; ++i, in += 4) {
      out[i] = 0xFF000000u | (Argb{in[0]} << 16) | (Argb{in[1]} << 8) | Argb{in[2]};
    }
  }
  return pixmap;
}
