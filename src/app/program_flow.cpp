/*
 * Runs the title in a loop and turns each choice into a match, a screen or a replay. What these
 * return steers the loop: a Leave ends the program and is handed up unchanged, and nothing means
 * back to the title. The life attempts and the options live in RunFromTitle, so they last from one
 * title to the next.
 */
#include "app/program_flow.h"

#include <array>
#include <cstdint>
#include <variant>

#include "app/frame_loop.h"
#include "app/key_binding.h"
#include "app/match_recording.h"
#include "app/match_start.h"
#include "app/network_screens.h"
#include "app/options_screen.h"
#include "app/panel.h"
#include "app/replay_player.h"
#include "app/settings.h"
#include "app/title_screen.h"
#include "app/world.h"

namespace {

// The drawing state a screen starts from, as after a display is opened.
void ResetScreenDrawing() {
  SetViewport(0, 0, DisplayWidth(), DisplayHeight());
  SetDrawAngle(0);
  SetAlpha(1);
  SetBlend(1);
  SetColor(255, 255, 255);
  SetClsColor(0, 0, 0);
}

// Matches on this machine, one after another while the players ask for another.
// Each is recorded unless recording is turned off.
std::optional<Leave> PlayMatches(float lifeAttempts, std::array<bool, 2> computerPilots,
                                 const Options& options) {
  for (;;) {
    // One seed goes both to the match and to its record, since a replay must draw the same random
    // numbers. A new one is drawn for each match.
    const auto seed = static_cast<std::uint32_t>(RandomInt(0, 0x7FFFFFFF));
    StartMatch({.seed = seed,
                .lifeAttempts = lifeAttempts,
                .computerPilots = computerPilots,
                .skill = options.skill});
    UseKeptKeys();
    ShowShipFlown(0);
    // Comes after StartMatch, because the recorded size is read from the world it sets up.
    BeginRecording({.version = ORVANDEL_VERSION,
                    .seed = seed,
                    .lifeAttempts = lifeAttempts,
                    .width = world().scenery.screenWidth,
                    .height = world().scenery.screenHeight,
                    .computerPilots = computerPilots,
                    .skill = options.skill});
    const MatchOutcome outcome = RunMatch();
    // Closes the record before the outcome is looked at, so it is ended on every way out of the
    // loop.
    EndRecording();
    if (const Leave* leave = std::get_if<Leave>(&outcome)) return *leave;
    if (std::get<AfterResult>(outcome) == AfterResult::kTitle) return std::nullopt;
  }
}

}  // namespace

Leave RunFromTitle(Options options) {
  float lifeAttempts = 4;
  for (;;) {
    // Done on each return, as matches and screens leave their own viewport, colour and blend
    // behind.
    ResetScreenDrawing();
    const TitleOutcome chosen = RunTitleScreen();
    if (const Leave* leave = std::get_if<Leave>(&chosen)) return *leave;
    std::array<bool, 2> computerPilots = options.computerPilots;
    std::optional<Leave> leave;
    // A number of life attempts starts a match at once, with the pilots given in the options; it
    // is also kept for the modes below.
    if (const float* attempts = std::get_if<float>(&chosen)) {
      lifeAttempts = *attempts;
      leave = PlayMatches(lifeAttempts, computerPilots, options);
    } else {
      switch (std::get<TitleMode>(chosen)) {
        case TitleMode::kComputer:
          leave = PlayMatches(lifeAttempts, {false, true}, options);
          break;
        case TitleMode::kDemonstration:
          leave = PlayMatches(lifeAttempts, {true, true}, options);
          break;
        case TitleMode::kOptions:
          leave = RunOptionsScreen();
          // The options here are a copy, so a skill changed on the screen must be fetched for the
          // next match.
          options.skill = CurrentSettings().skill;
          break;
        case TitleMode::kHost:
          leave = RunHostScreen(options.network.port, options.network.delay, lifeAttempts,
                                options.network.upnp);
          break;
        case TitleMode::kWatchReplay:
          leave = WatchNewestReplay();
          break;
        case TitleMode::kJoin:
          leave = RunJoinScreen(options.network.port);
          break;
      }
    }
    if (leave) return *leave;
  }
}
