// Sound for the game: where a frame's sound events go, the player's volume, and the device
// behind a plain interface. All of it runs on the game's thread; a device mixes on its own
// thread from what Start, SetEngine and SetVolume hand it, without making the game wait.
//
// Which device plays is chosen once with UseAudio (the executable opens the SDL one); until
// then, and in tests, a silent one stands in and the backend records what was played
// (Backend::PlaySound), as it records rumbles.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "sound/sound_placement.h"

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  virtual void Start(const VoiceStart& /*voice*/) {}
  // Cuts short the voices started with this tag (VoiceStart::tag).
  virtual void Stop(std::uint32_t /*tag*/) {}
  // Ship 0 or 1's engine loop: its channel gains, 0 for silence.
  virtual void SetEngine(int /*ship*/, float /*left*/, float /*right*/) {}
  // 0..1; 0 is silence.
  virtual void SetVolume(float /*volume*/) {}
  // Once per frame: lets go of a device that went away, takes up one that came.
  virtual void Service() {}
};

// Installs the device; nothing (or nullptr) installs the silent one. Keeps the volume.
void UseAudio(std::unique_ptr<AudioOutput> audio);
AudioOutput& CurrentAudio();

// --- What the game plays -----------------------------------------------------------------
// One frame's sound events heard from the ships (sound_placement.h).
void PlaySounds(std::span<const SoundEvent> events, const Listeners& listeners);
// Cuts short the voices of the events that carried this tag: sounds of a frame that, played
// again, no longer has them.
void StopSounds(std::uint32_t tag);
// The click of a key taken on the title or a menu, in the middle.
void PlayMenuKeySound();
// A ship's engine while thrust (0..1) pushes it, heard from the ships.
void SetEngineSound(int ship, float thrust, double x, double y, const Listeners& listeners);

// --- The player's volume -----------------------------------------------------------------
inline constexpr int kDefaultVolumePercent = 70;
inline constexpr int kVolumeStepPercent = 10;
inline constexpr std::uint32_t kVolumeLineMs = 2000;
// Sets the volume (0..100, clamped) and mute, as the command line asks; shows no line.
void SetSoundVolume(int percent, bool muted);
int SoundVolumePercent();
bool SoundMuted();
// F8 mutes or unmutes, F9 lowers the volume a step, F10 raises it; `now` is the clock.
// Returns whether the key was one of them.
bool TakeVolumeKey(int code, std::uint32_t now);
// "VOLUME 60%" or "SOUND OFF" for kVolumeLineMs after a change by key; else nothing.
std::optional<std::string> VolumeLine(std::uint32_t now);
