/*
 * Applies the settings in a fixed order: the backend and a cleared world first, then the seed and
 * the display, then the new world, and last the computer pilots, which are seated in that world's
 * match.
 */
#include "app/match_start.h"

#include <utility>

#include "app/setup.h"
#include "app/title_screen.h"
#include "app/world.h"
#include "game/computer_pilot.h"
#include "game/player.h"
#include "platform/platform.h"

void StartMatch(MatchSettings settings) {
  if (settings.backend) UseBackend(std::move(settings.backend));
  ResetWorld();
  ForgetDesktopSize();
  if (settings.seed) SeedRandom(*settings.seed);
  if (settings.display) OpenDisplay(settings.display->width, settings.display->height, 0, 60, 0);
  ApplyMatchDrawingSettings();
  SetupWorld(settings.lifeAttempts);
  for (int player = 1; player <= 2; ++player)
    if (settings.computerPilots[player - 1])
      SeatComputerPilot(world().match, player, settings.skill);
}
