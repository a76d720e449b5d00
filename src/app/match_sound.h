// What a match sounds like: the pass's events turned into sounds heard from the two ships,
// and each ship's engine while it thrusts. Reads the world and its events, changes nothing in
// it and draws no random number. Called by the frame loop once per pass, after the rules.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "game/game_events.h"
#include "sound/sound_placement.h"

struct World;

// The sound events for a pass's game events. Homing bombs beep, and a ship beyond the border
// warns, only as often as `now` (the clock, in ms) says is due; `state` remembers when
// they last did.
//
// A network match may play a frame again once the other side's real actions show a guess
// wrong. There the frame being played is known (`frame`): each of its sounds is named by
// its frame, owner and effect, and the names each recent frame sounded are kept, so that a
// frame played again starts only the sounds it had not made and cuts short those that no
// longer happen (ReplayFrameSound). A local match names nothing.
struct MatchSoundState {
  std::optional<std::uint32_t> lastBeep[2], lastWarning[2];
  bool decided = false;                // the result has been heard
  std::optional<std::uint32_t> frame;  // the network frame being played
  struct Heard {
    std::optional<std::uint32_t> frame;
    std::vector<std::uint32_t> tags;  // the sounds it started
    std::uint8_t rumbled = 0;         // bit n: pad n + 1 shook for it
  };
  std::array<Heard, 32> heard;  // frame f at f % 32; more than a rollback reaches back
};
std::vector<SoundEvent> SoundEventsFor(const GameEvents& events, std::uint32_t now,
                                       MatchSoundState& state);
// How long between a homing bomb's beeps at that distance: quicker as it closes.
std::uint32_t BeepIntervalMs(double distance);

// The name of a network frame's sound: its frame, owner (-1, 0, 1) and effect; never 0.
std::uint32_t SoundTag(std::uint32_t frame, int owner, SoundEffect effect);

// Plays the last frame's sounds and sets the engines; w.readouts.sound remembers the beats.
void PlayMatchSound(World& w);
// The network frame `frame`, just played again in w.match by the rules alone: its sounds
// and rumbles not yet made are made once, and the sounds it made before but no longer has
// are cut short. The homing beeps, the border's warning and the result follow the newest
// frame only.
void ReplayFrameSound(World& w, std::uint32_t frame);
