// ORVANDEL: a two-player space dogfight for one keyboard.
#include <iostream>
#include <memory>

#include "app/command_line.h"
#include "app/frame_loop.h"
#include "app/match_start.h"
#include "app/network_program.h"
#include "app/portable_math.h"
#include "app/title_screen.h"
#include "platform/platform.h"
#include "platform/sdl_backend.h"
#include "platform/termination_signals.h"

int main(int argc, char** argv) {
  Options options;
  if (const std::optional<int> status =
          AnswerCommandLine(argc, argv, options, std::cout, std::cerr))
    return *status;
  if (options.network.role != NetworkOptions::Role::kNone) RerunWithPortableMath(argv);
  CatchTerminationSignals();
  UseBackend(std::make_unique<SdlBackend>());
  if (options.network.role != NetworkOptions::Role::kNone) return PlayOverNetwork(options.network);
  StartUp();
  StartMatch({.lifeAttempts = RunTitleScreen(), .computerPilots = options.computerPilots});
  RunFrameLoop();
  EndProgram();
}
