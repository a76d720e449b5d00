// ORVANDEL: a two-player space dogfight for one keyboard.
#include <cstdlib>
#include <iostream>
#include <memory>

#include "app/command_line.h"
#include "app/frame_loop.h"
#include "app/match_start.h"
#include "app/network_program.h"
#include "app/portable_math.h"
#include "app/renderer_choice.h"
#include "app/title_screen.h"
#include "platform/audio_output.h"
#include "platform/platform.h"
#include "platform/sdl_audio.h"
#include "platform/sdl_backend.h"
#include "platform/sdl_surface_backend.h"
#include "platform/termination_signals.h"

int main(int argc, char** argv) {
  Options options;
  if (const std::optional<int> status =
          AnswerCommandLine(argc, argv, options, std::cout, std::cerr))
    return *status;
  if (options.network.role != NetworkOptions::Role::kNone) RerunWithPortableMath(argv);
  CatchTerminationSignals();
  const RendererDecision renderer =
      ChooseRenderer(options.renderer, std::getenv("ORVANDEL_RENDERER"), SdlBackend::RendererName);
  if (!renderer.choice) {
    std::cerr << renderer.error << '\n';
    return 2;
  }
  if (renderer.choice->renderer == Renderer::kGl)
    UseBackend(std::make_unique<SdlBackend>());
  else
    UseBackend(std::make_unique<SdlSurfaceBackend>());
  SetSoundVolume(options.volume, options.mute);
  UseAudio(std::make_unique<SdlAudio>());
  if (options.network.role != NetworkOptions::Role::kNone)
    return PlayOverNetwork(options.network, ChoiceLine(*renderer.choice));
  StartUp();
  // Said once the window is open: a program that cannot start says only why.
  std::cout << ChoiceLine(*renderer.choice) << std::endl;
  StartMatch({.lifeAttempts = RunTitleScreen(), .computerPilots = options.computerPilots});
  RunFrameLoop();
  EndProgram();
}
