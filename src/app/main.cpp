// ORVANDEL: a two-player space dogfight for one keyboard.
#include <memory>

#include "app/frame_loop.h"
#include "app/match_start.h"
#include "app/title_screen.h"
#include "platform/platform.h"
#include "platform/sdl_backend.h"

int main() {
  UseBackend(std::make_unique<SdlBackend>());
  StartUp();
  StartMatch({.lifeAttempts = RunTitleScreen()});
  RunFrameLoop();
  EndProgram();
}
