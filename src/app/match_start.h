// The one way a match starts, for the program after its title screen and for tests and
// benchmarks that play a match on a backend of their own.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "game/pilot_skill.h"
#include "platform/backend.h"

struct DisplaySize {
  int width = 1024;
  int height = 768;
};

// What differs between matches; a setting left out keeps what is in place now.
struct MatchSettings {
  std::unique_ptr<Backend> backend = nullptr;         // the platform to play on
  std::optional<std::uint32_t> seed = std::nullopt;   // the random numbers' seed
  std::optional<DisplaySize> display = std::nullopt;  // a display to open
  float lifeAttempts = 4;
  std::array<bool, 2> computerPilots{};    // players 1 and 2 flown by the computer
  PilotSkill skill = PilotSkill::kNormal;  // how well the computer flies
};

// Forgets any earlier match and what the title screen kept, then builds a new match: the
// backend, the random seed, the display, the match's drawing settings, the world and the
// computer's seats.
void StartMatch(MatchSettings settings);
