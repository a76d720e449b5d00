// Chooses the backend a benchmark draws with: the headless one, or the SDL2 + OpenGL one
// when ORVANDEL_BENCH_BACKEND=sdl and a display is available (under Xvfb, say).
#pragma once

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/headless_backend.h"
#include "platform/platform.h"
#include "platform/sdl_backend.h"

inline bool UseBenchBackend() {
  const char* which = std::getenv("ORVANDEL_BENCH_BACKEND");
  if (which && std::strcmp(which, "sdl") == 0) {
    UseBackend(std::make_unique<SdlBackend>());
    return true;
  }
  UseBackend(std::make_unique<HeadlessBackend>());
  return false;
}

inline const char* BenchBackendName() {
  const char* which = std::getenv("ORVANDEL_BENCH_BACKEND");
  return which && std::strcmp(which, "sdl") == 0 ? "sdl" : "headless";
}
