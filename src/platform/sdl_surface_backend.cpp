#define SDL_MAIN_HANDLED
#include "platform/sdl_surface_backend.h"

#include <SDL.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// The surface's pixels have the canvas's own layout.
bool CanvasLayout(const SDL_Surface& s) {
  const Uint32 format = s.format->format;
  return (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) &&
         s.pitch == s.w * 4 && !SDL_MUSTLOCK(&s) && s.pixels != nullptr;
}

}  // namespace

SdlSurfaceBackend::~SdlSurfaceBackend() {
  Shutdown();
}

void SdlSurfaceBackend::BeforeWindow() {
  // Without this SDL backs the window surface with a GL texture on X11, which is what this
  // backend is here to avoid.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}

bool SdlSurfaceBackend::AttachDrawing(std::string& error) {
  surface_ = SDL_GetWindowSurface(window_);
  if (surface_ == nullptr) {
    error = std::string("cannot get the window's surface: ") + SDL_GetError();
    return false;
  }
  // Full screen draws at the size it got, as a window opened at the mode's own size does.
  if (!windowed_) width_ = surface_->w, height_ = surface_->h;
  DropDrawing();  // what was drawn before went with the old canvas
  eventsRead_ = false;
  surfacePixels_ = surface_->pixels;
  direct_ = CanvasLayout(*surface_) && surface_->w == width_ && surface_->h == height_;
  if (direct_) {
    canvas_.DrawInto(static_cast<Argb*>(surface_->pixels), width_, height_);
  } else {
    canvas_.Resize(width_, height_);
  }
  Present();  // the window starts black
  return true;
}

void SdlSurfaceBackend::DetachDrawing() {
  DropDrawing();
  canvas_.Resize(0, 0);  // the surface goes with the window
  surface_ = nullptr;
  surfacePixels_ = nullptr;
  direct_ = false;
}

// SDL makes the surface anew at its next request, freeing the pixels the canvas draws into:
// the canvas takes its picture into memory of its own first.
void SdlSurfaceBackend::WindowResized() {
  if (direct_) canvas_.KeepInOwnMemory();
  direct_ = false;
}

void SdlSurfaceBackend::Present() {
  FinishDrawing();
  Show();
  FramePresented();
}

void SdlSurfaceBackend::PumpEvents(InputSink& sink) {
  const std::uint32_t now = SDL_GetTicks();
  if (eventsRead_ && now - eventsReadAt_ < kLookAgainMs &&
      SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_FALSE)
    return;
  SdlWindowBackend::PumpEvents(sink);
  eventsRead_ = true;
  eventsReadAt_ = now;
}

void SdlSurfaceBackend::WaitEvents(InputSink& sink, int timeoutMs) {
  SdlWindowBackend::WaitEvents(sink, timeoutMs);
  eventsRead_ = false;
}

void SdlSurfaceBackend::Sleep(int ms) {
  SdlWindowBackend::Sleep(ms);
  eventsRead_ = false;
}

void SdlSurfaceBackend::Show() {
  if (window_ == nullptr) return;
  SDL_Surface* shown = SDL_GetWindowSurface(window_);
  if (shown == nullptr) return;
  if (shown != surface_ || shown->pixels != surfacePixels_) {
    if (direct_) canvas_.KeepInOwnMemory();
    direct_ = false;
    surface_ = shown;
    surfacePixels_ = shown->pixels;
    // A surface made anew at the picture's size: the canvas draws straight into it again.
    if (CanvasLayout(*shown) && shown->w == width_ && shown->h == height_) {
      const std::vector<Argb> picture(canvas_.Pixels().begin(), canvas_.Pixels().end());
      canvas_.DrawInto(static_cast<Argb*>(shown->pixels), width_, height_);
      std::copy(picture.begin(), picture.end(), static_cast<Argb*>(shown->pixels));
      canvas_.PixelsWritten();
      direct_ = true;
    }
  }
  if (!direct_ && shown->w == width_ && shown->h == height_) {
    if (SDL_LockSurface(shown) == 0) {
      SDL_ConvertPixels(width_, height_, SDL_PIXELFORMAT_ARGB8888, canvas_.Pixels().data(),
                        width_ * 4, shown->format->format, shown->pixels, shown->pitch);
      SDL_UnlockSurface(shown);
    }
  } else if (!direct_) {
    ScaleInto(*shown);
  }
  SDL_UpdateWindowSurface(window_);
}

// The picture scaled into the window's surface with its shape kept, black around it: whole
// multiples pixel by pixel, other sizes smoothed.
void SdlSurfaceBackend::ScaleInto(SDL_Surface& shown) {
  const PictureFit fit = FitPicture(width_, height_, shown.w, shown.h);
  SDL_FillRect(&shown, nullptr, SDL_MapRGB(shown.format, 0, 0, 0));
  if (fit.width <= 0 || fit.height <= 0 || canvas_.Pixels().empty()) return;
  const SDL_Rect to{fit.x, fit.y, fit.width, fit.height};
  const bool sameLayout = CanvasLayout(shown);
  if (fit.whole && sameLayout) {
    const int k = fit.width / width_;
    const Argb* from = canvas_.Pixels().data();
    for (int y = 0; y < fit.height; ++y) {
      auto* out = reinterpret_cast<Argb*>(static_cast<std::uint8_t*>(shown.pixels) +
                                          static_cast<std::ptrdiff_t>(fit.y + y) * shown.pitch) +
                  fit.x;
      const Argb* in = from + static_cast<std::ptrdiff_t>(y / k) * width_;
      for (int x = 0; x < fit.width; ++x) out[x] = in[x / k];
    }
    return;
  }
  // The canvas seen as a surface of the window's own format (the same layout), or of its
  // own, which SDL converts while it scales.
  SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<Argb*>(canvas_.Pixels().data()), width_, height_, 32, width_ * 4,
      sameLayout ? shown.format->format : Uint32{SDL_PIXELFORMAT_ARGB8888});
  if (picture == nullptr) return;
  SDL_Rect target = to;
  if (sameLayout && !fit.whole) {
    SDL_SoftStretchLinear(picture, nullptr, &shown, &target);
  } else {
    SDL_BlitScaled(picture, nullptr, &shown, &target);
  }
  SDL_FreeSurface(picture);
}

void SdlSurfaceBackend::Clear(const Rect& viewport, Rgb color) {
  drawnSincePresent_ = true;
  CanvasDrawing::Clear(viewport, color);
}
void SdlSurfaceBackend::Point(int x, int y, const DrawState& state) {
  drawnSincePresent_ = true;
  CanvasDrawing::Point(x, y, state);
}
void SdlSurfaceBackend::PixelRects(const Rect* rects, std::size_t count, const DrawState& state) {
  drawnSincePresent_ = true;
  CanvasDrawing::PixelRects(rects, count, state);
}
void SdlSurfaceBackend::Points(const Spark* sparks, std::size_t count, const DrawState& state) {
  drawnSincePresent_ = true;
  CanvasDrawing::Points(sparks, count, state);
}
void SdlSurfaceBackend::SolidRect(double width, double height, const Placement& p,
                                  const DrawState& state) {
  drawnSincePresent_ = true;
  CanvasDrawing::SolidRect(width, height, p, state);
}
void SdlSurfaceBackend::Image(const TImage& image, int frame, const Placement& p,
                              const DrawState& state) {
  drawnSincePresent_ = true;
  CanvasDrawing::Image(image, frame, p, state);
}
