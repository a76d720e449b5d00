// Where a frame's sounds sit between the speakers, and how loud they are. Runs on the game's
// thread once per frame: the frame's sound events and the two ships' positions in, voice
// starts out. One voice per event (never one per view), and the events of one kind from one
// ship in a frame become one voice, louder and a little off pitch.
//
// The split screen is the stereo field: player 1's view is the left speaker, player 2's the
// right, so an event pans by how its distances to the two ships compare. Loudness falls
// with the distance to the nearer ship; which ship counts as nearer changes only once the
// other is clearly closer, so a sound does not jump as the ships pass each other.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "sound/sound_effect.h"

struct SoundEvent {
  SoundEffect effect = SoundEffect::kLaser;
  int ship = -1;  // 0 or 1: whose event it is; -1: nobody's
  double x = 0, y = 0;
  float strength = 1;     // 0..1, scales the loudness
  std::uint32_t tag = 0;  // names its voice, so that it can be cut short; 0: no name
};

// The ships' positions in the battlefield, ship 1 first; a missing ship is not listened
// from (with neither, every event sits in the middle at full loudness).
struct Listeners {
  double x[2] = {0, 0}, y[2] = {0, 0};
  bool present[2] = {false, false};
};

struct VoiceStart {
  SoundEffect effect = SoundEffect::kLaser;
  float left = 0, right = 0;  // channel gains
  float pitch = 1;            // playback speed
  std::uint32_t tag = 0;      // the first event's of the voice (SoundEvent::tag)
};

struct ChannelGains {
  float left = 0, right = 0;
};

class SoundPlacement {
 public:
  // The voices for one frame's events.
  std::vector<VoiceStart> Place(std::span<const SoundEvent> events, const Listeners& listeners);
  // The channel gains of a sound at (x, y) heard from the ships, for an owner (-1, 0, 1).
  ChannelGains GainsAt(double x, double y, int owner, const Listeners& listeners);

  static constexpr float kNearDistance = 160;  // full loudness within this many pixels
  static constexpr float kHalfDistance = 700;  // half loudness this much further out

 private:
  // Which ship each owner's sounds were last measured from (index owner + 1).
  int nearer_[3] = {-1, -1, -1};
  std::uint32_t noise_ = 0x2545F491u;  // the pitch variation's own generator
  float PitchVariation();
};
