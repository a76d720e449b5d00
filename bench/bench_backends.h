// Chooses the backend a benchmark draws with: the headless one, the SDL2 + OpenGL one when
// ORVANDEL_BENCH_BACKEND=sdl, or the SDL2 window-surface one when it is "surface" (both
// need a display: under Xvfb, say).
#pragma once

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/headless_backend.h"
#include "platform/platform.h"
#include "platform/sdl_backend.h"
#include "platform/sdl_surface_backend.h"

inline bool UseBenchBackend() {
  const char* which = std::getenv("ORVANDEL_BENCH_BACKEND");
  if (which && std::strcmp(which, "sdl") == 0) {
    UseBackend(std::make_unique<SdlBackend>());
    return true;
  }
  if (which && std::strcmp(which, "surface") == 0) {
    UseBackend(std::make_unique<SdlSurfaceBackend>());
    return true;
  }
  UseBackend(std::make_unique<HeadlessBackend>());
  return false;
}

inline const char* BenchBackendName() {
  const char* which = std::getenv("ORVANDEL_BENCH_BACKEND");
  if (which && std::strcmp(which, "sdl") == 0) return "sdl";
  if (which && std::strcmp(which, "surface") == 0) return "surface";
  return "headless";
}
