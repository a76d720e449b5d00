// ORVANDEL: a two-player space dogfight for one keyboard.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/command_line.h"
#include "app/frame_loop.h"
#include "app/match_recording.h"
#include "app/match_start.h"
#include "app/network_program.h"
#include "app/portable_math.h"
#include "app/renderer_choice.h"
#include "app/replay_player.h"
#include "app/title_screen.h"
#include "app/world.h"
#include "platform/audio_output.h"
#include "platform/platform.h"
#include "platform/sdl_audio.h"
#include "platform/sdl_backend.h"
#include "platform/sdl_surface_backend.h"
#include "platform/termination_signals.h"

namespace {

// Plays a record until the players leave, in the open window or, with `windowOpened`, in
// one it opens.
Leave WatchReplay(std::vector<std::uint8_t> bytes,
                  const std::function<void()>& windowOpened = nullptr) {
  ReplayPlayer player(std::move(bytes));
  if (windowOpened) {
    if (!player.OpenWindow()) return Leave{Leave::Why::kFailed};
    windowOpened();
  }
  player.StartMatch();
  return RunReplay(player);
}

// The program on one machine: the title, then the match until the players leave. Each match
// is recorded unless the options say not to; R on the title plays the newest record.
Leave PlayOnOneMachine(const Options& options, const std::function<void()>& windowOpened) {
  if (!StartUp()) return Leave{Leave::Why::kFailed};
  windowOpened();
  for (;;) {
    const TitleOutcome chosen = RunTitleScreen(true);
    if (const Leave* leave = std::get_if<Leave>(&chosen)) return *leave;
    if (std::holds_alternative<WatchLastMatch>(chosen)) {
      const std::optional<std::filesystem::path> newest = NewestReplay();
      auto loaded = newest ? LoadReplay(*newest) : std::string("no match is recorded yet");
      if (auto* bytes = std::get_if<std::vector<std::uint8_t>>(&loaded))
        return WatchReplay(std::move(*bytes));
      std::cerr << "orvandel: cannot watch the last match: " << std::get<std::string>(loaded)
                << std::endl;
      continue;
    }
    const auto seed = static_cast<std::uint32_t>(RandomInt(0, 0x7FFFFFFF));
    const float lifeAttempts = std::get<float>(chosen);
    StartMatch({.seed = seed,
                .lifeAttempts = lifeAttempts,
                .computerPilots = options.computerPilots,
                .skill = options.skill});
    if (options.record)
      BeginRecording({.version = ORVANDEL_VERSION,
                      .seed = seed,
                      .lifeAttempts = lifeAttempts,
                      .width = world().scenery.screenWidth,
                      .height = world().scenery.screenHeight,
                      .computerPilots = options.computerPilots,
                      .skill = options.skill});
    const Leave leave = RunFrameLoop();
    EndRecording();
    return leave;
  }
}

}  // namespace

// Screens and the match return why the program is to end; it ends here alone, with the
// status that reason asks for.
int main(int argc, char** argv) {
  Options options;
  if (const std::optional<int> status =
          AnswerCommandLine(argc, argv, options, std::cout, std::cerr))
    return *status;
  // A record that cannot be played is said before any window opens.
  std::vector<std::uint8_t> replay;
  if (options.replayFile) {
    auto loaded = LoadReplay(*options.replayFile);
    if (auto* error = std::get_if<std::string>(&loaded)) {
      std::cerr << "orvandel: cannot play " << *options.replayFile << ": " << *error << '\n';
      return 2;
    }
    replay = std::move(std::get<std::vector<std::uint8_t>>(loaded));
  }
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
  if (options.replayFile) EndProgram(WatchReplay(std::move(replay), windowOpened));
  EndProgram(options.network.role != NetworkOptions::Role::kNone
                 ? PlayOverNetwork(options.network, windowOpened)
                 : PlayOnOneMachine(options, windowOpened));
}
