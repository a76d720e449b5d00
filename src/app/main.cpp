// ORVANDEL: a two-player space dogfight for one keyboard.
#include <cstdlib>
#include <iostream>
#include <memory>

#include "app/frame_loop.h"
#include "app/match_start.h"
#include "app/renderer_choice.h"
#include "app/title_screen.h"
#include "platform/platform.h"
#include "platform/sdl_backend.h"
#include "platform/sdl_surface_backend.h"

int main() {
  const RendererDecision renderer =
      ChooseRenderer(std::nullopt, std::getenv("ORVANDEL_RENDERER"), SdlBackend::RendererName);
  if (!renderer.choice) {
    std::cerr << renderer.error << '\n';
    return 2;
  }
  std::cout << ChoiceLine(*renderer.choice) << std::endl;
  if (renderer.choice->renderer == Renderer::kGl)
    UseBackend(std::make_unique<SdlBackend>());
  else
    UseBackend(std::make_unique<SdlSurfaceBackend>());
  StartUp();
  StartMatch({.lifeAttempts = RunTitleScreen()});
  RunFrameLoop();
  EndProgram();
}
