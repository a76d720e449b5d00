// ORVANDEL: a two-player space dogfight for one keyboard.
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/command_line.h"
#include "app/match_recording.h"
#include "app/network_program.h"
#include "app/portable_math.h"
#include "app/program_flow.h"
#include "app/renderer_choice.h"
#include "app/replay_player.h"
#include "app/settings.h"
#include "app/title_screen.h"
#include "platform/audio_output.h"
#include "platform/platform.h"
#include "platform/sdl_audio.h"
#include "platform/sdl_backend.h"
#include "platform/sdl_surface_backend.h"
#include "platform/termination_signals.h"

namespace {

// The program on one machine: the title, and the modes and matches it leads to.
Leave PlayOnOneMachine(const Options& options, const std::function<void()>& windowOpened) {
  if (!StartUp()) return Leave{Leave::Why::kFailed};
  windowOpened();
  return RunFromTitle(options);
}

// A volume or mute the player changed with F8, F9 or F10 is kept for the next run; one
// that only the command line set is not.
void KeepVolumeChangedByKeys(int startVolume, bool startMute) {
  if (SoundVolumePercent() == startVolume && SoundMuted() == startMute) return;
  CurrentSettings().volume = SoundVolumePercent();
  CurrentSettings().mute = SoundMuted();
  SaveSettings();
}

}  // namespace

// Screens and the match return why the program is to end; it ends here alone, with the
// status that reason asks for.
int main(int argc, char** argv) {
  // Every run uses the portable math: a network match may begin from the title.
  RerunWithPortableMath(argv);
  // The settings kept between runs are where the command line starts from: an option given
  // wins for this run.
  LoadSettings(SettingsFilePath());
  Options options;
  options.volume = CurrentSettings().volume;
  options.mute = CurrentSettings().mute;
  options.skill = CurrentSettings().skill;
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
  AllowRecording(options.record);
  CatchTerminationSignals();
  // The command line, then the environment, then the settings choose the renderer.
  const char* rendererVariable = std::getenv("ORVANDEL_RENDERER");
  std::optional<RendererRequest> rendererRequest = options.renderer;
  if (!rendererRequest && (rendererVariable == nullptr || *rendererVariable == '\0') &&
      CurrentSettings().renderer != RendererRequest::kAuto)
    rendererRequest = CurrentSettings().renderer;
  const RendererDecision renderer =
      ChooseRenderer(rendererRequest, rendererVariable, SdlBackend::RendererName);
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
  const Leave leave = options.replayFile ? WatchReplay(std::move(replay), windowOpened)
                      : options.network.role != NetworkOptions::Role::kNone
                          ? PlayOverNetwork(options.network, windowOpened)
                          : PlayOnOneMachine(options, windowOpened);
  KeepVolumeChangedByKeys(options.volume, options.mute);
  EndProgram(leave);
}
