#define SDL_MAIN_HANDLED
#include "platform/sdl_surface_backend.h"

#include <SDL.h>

#include <algorithm>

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
  width_ = surface_->w;
  height_ = surface_->h;
  surfacePixels_ = surface_->pixels;
  direct_ = CanvasLayout(*surface_);
  if (direct_) {
    canvas_.DrawInto(static_cast<Argb*>(surface_->pixels), width_, height_);
  } else {
    canvas_.Resize(width_, height_);
  }
  Present();  // the window starts black
  return true;
}

void SdlSurfaceBackend::DetachDrawing() {
  canvas_.Resize(0, 0);  // the surface goes with the window
  surface_ = nullptr;
  surfacePixels_ = nullptr;
  direct_ = false;
}

void SdlSurfaceBackend::Present() {
  if (window_ == nullptr) return;
  SDL_Surface* shown = SDL_GetWindowSurface(window_);
  if (shown == nullptr) return;
  if (shown != surface_ || shown->pixels != surfacePixels_) {
    // The window made its surface anew (its size changed under us): keep drawing at the
    // opened size in our own memory, and show what fits.
    if (direct_) canvas_.KeepInOwnMemory();
    direct_ = false;
    surface_ = shown;
    surfacePixels_ = shown->pixels;
  }
  if (!direct_) {
    const int w = std::min(width_, shown->w), h = std::min(height_, shown->h);
    if (w > 0 && h > 0 && SDL_LockSurface(shown) == 0) {
      SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_ARGB8888, canvas_.Pixels().data(), width_ * 4,
                        shown->format->format, shown->pixels, shown->pitch);
      SDL_UnlockSurface(shown);
    }
  }
  SDL_UpdateWindowSurface(window_);
}
