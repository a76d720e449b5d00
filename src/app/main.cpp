// ORVANDEL: a two-player space dogfight for one keyboard.
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <variant>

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

namespace {

// The program on one machine: the title, then the match until the players leave.
Leave PlayOnOneMachine(const Options& options, const std::function<void()>& windowOpened) {
  if (!StartUp()) return Leave{Leave::Why::kFailed};
  windowOpened();
  const TitleOutcome chosen = RunTitleScreen();
  if (const Leave* leave = std::get_if<Leave>(&chosen)) return *leave;
  StartMatch({.lifeAttempts = std::get<float>(chosen),
              .computerPilots = options.computerPilots,
              .skill = options.skill});
  return RunFrameLoop();
}

}  // namespace

// Screens and the match return why the program is to end; it ends here alone, with the
// status that reason asks for.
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
  // Once the window is open, the renderer is said and the sound device opened: a program
  // that cannot start says only why.
  const std::string openedLine = ChoiceLine(*renderer.choice);
  const std::function<void()> windowOpened = [&openedLine] {
    std::cout << openedLine << std::endl;
    UseAudio(std::make_unique<SdlAudio>());
  };
  EndProgram(options.network.role != NetworkOptions::Role::kNone
                 ? PlayOverNetwork(options.network, windowOpened)
                 : PlayOnOneMachine(options, windowOpened));
}
