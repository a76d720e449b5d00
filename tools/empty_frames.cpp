// The reference the game's frames are measured against: empty frames (clear, show) at the
// game's pace of 60 a second, through one of the SDL backends, for a number of seconds.
// Usage: empty_frames gl|software WIDTH HEIGHT SECONDS
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string_view>

#include "platform/platform.h"
#include "platform/sdl_backend.h"
#include "platform/sdl_surface_backend.h"

int main(int argc, char** argv) {
  const std::string_view renderer = argc == 5 ? argv[1] : "";
  if (renderer != "gl" && renderer != "software") {
    std::cerr << "usage: empty_frames gl|software WIDTH HEIGHT SECONDS\n";
    return 2;
  }
  if (renderer == "gl")
    UseBackend(std::make_unique<SdlBackend>());
  else
    UseBackend(std::make_unique<SdlSurfaceBackend>());
  SetWindowTitle("empty frames");
  if (!OpenDisplay(std::atoi(argv[2]), std::atoi(argv[3]), 0, 60, 0))
    EndProgram(Leave{Leave::Why::kFailed});
  const std::uint32_t start = ClockMs(), length = 1000u * std::atoi(argv[4]);
  while (ClockMs() - start < length && !CloseRequested()) {
    Cls();
    Flip(-1);
  }
  EndProgram(Leave{Leave::Why::kQuit});
}
