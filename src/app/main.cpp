// ORVANDEL: a two-player space dogfight for one keyboard.
#include <memory>

#include "app/frame_loop.h"
#include "app/setup.h"
#include "app/title_screen.h"
#include "platform/platform.h"
#include "platform/sdl_backend.h"

int main() {
  UseBackend(std::make_unique<SdlBackend>());
  StartUp();
  float lifeAttempts = RunTitleScreen();
  ApplyMatchDrawingSettings();
  SetupWorld(lifeAttempts);
  RunFrameLoop();
  EndProgram();
}
