// What a match sounds like: the pass's events turned into sounds heard from the two ships,
// and each ship's engine while it thrusts. Reads the world and its events, changes nothing in
// it and draws no random number. Called by the frame loop once per pass, after the rules.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "game/game_events.h"
#include "sound/sound_placement.h"

struct World;

// The sound events for a pass's game events. Homing bombs beep, and a ship beyond the border
// warns, only as often as `now` (the clock, in ms) says is due; `state` remembers when
// they last did.
struct MatchSoundState {
  std::optional<std::uint32_t> lastBeep[2], lastWarning[2];
  bool decided = false;  // the result has been heard
};
std::vector<SoundEvent> SoundEventsFor(const GameEvents& events, std::uint32_t now,
                                       MatchSoundState& state);
// How long between a homing bomb's beeps at that distance: quicker as it closes.
std::uint32_t BeepIntervalMs(double distance);

// Plays the last frame's sounds and sets the engines; w.readouts.sound remembers the beats.
void PlayMatchSound(World& w);
