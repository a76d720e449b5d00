// The mixer: the voices that sound now, mixed into interleaved stereo floats. Runs where the
// samples are needed (the audio device's thread); it never allocates once made and never
// waits. Voices come in as VoiceStart values (sound_placement.h).
//
// At most kMaxVoices sound at once: the two engine loops (one per ship, their gain following
// the thrust) and up to kMaxVoices - 2 one-shot effects. Each effect has a cap of its own;
// a start beyond the cap replaces the oldest voice of that effect, and a start with every
// voice busy replaces the quietest (the oldest of equally quiet ones). The sum is mixed with
// headroom and passed through a soft limiter, so any number of voices stays inside [-1, 1].
#pragma once

#include <array>
#include <cstdint>

#include "sound/sound_effect.h"
#include "sound/sound_placement.h"

class VoiceMixer {
 public:
  static constexpr int kMaxVoices = 32;
  static constexpr int kEngines = 2;
  static constexpr int kOneShots = kMaxVoices - kEngines;

  // The bank must outlive the mixer.
  explicit VoiceMixer(const EffectBank& bank) : bank_(&bank) {}

  void Start(const VoiceStart& voice);
  // Silences at once every voice started with this tag (VoiceStart::tag); 0 names none.
  void Stop(std::uint32_t tag);
  // Ship 0 or 1's engine: its loudness (0: silent) and channel gains; it glides there.
  void SetEngine(int ship, float left, float right);
  // The master volume, 0..1; 0 (or muted) gives exact zeros.
  void SetVolume(float volume);
  // Writes the next `frames` frames: frames * 2 samples (left, right, left, ...).
  void Mix(float* stereo, int frames);

  // Voices sounding now, engines included.
  int ActiveVoices() const;
  int ActiveVoicesOf(SoundEffect effect) const;

  // The limiter: x as it is while quiet, bending smoothly toward +/-1, never past.
  static float SoftLimit(float x);

 private:
  struct Voice {
    bool active = false;
    SoundEffect effect = SoundEffect::kLaser;
    double position = 0;  // in samples of the effect
    float step = 1;       // samples per output frame
    float left = 0, right = 0;
    std::uint32_t started = 0;  // order of starting
    std::uint32_t tag = 0;
  };
  struct Engine {
    double position = 0;
    float left = 0, right = 0;              // now
    float targetLeft = 0, targetRight = 0;  // set by SetEngine
  };
  float Loudness(const Voice& v) const;

  const EffectBank* bank_;
  std::array<Voice, kOneShots> voices_{};
  std::array<Engine, kEngines> engines_{};
  std::uint32_t starts_ = 0;
  float volume_ = 0, targetVolume_ = 0;
};

// Cap of simultaneous voices for each effect.
int VoiceCapOf(SoundEffect effect);
