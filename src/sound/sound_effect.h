// The game's sound effects, made by the program: each is a small table of parameters that
// Synthesize turns into mono samples once, at start-up. Synthesis is a pure function
// (parameters and seed in, samples out) with its own noise generator, never the game's.
//
// Times are seconds, frequencies hertz, slides octaves per second (delta slide: octaves per
// second per second). A one-shot effect starts and ends at zero; a loop's last sample runs
// on into its first.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

enum class SoundEffect : std::uint8_t {
  kLaser,            // a laser pair leaves
  kRockets,          // a rocket pair leaves
  kBomb,             // a bomb leaves
  kHomingBeep,       // a bomb homing on a ship; the beeps quicken as it closes
  kLaserHit,         // a ship hit by a laser shot
  kRocketHit,        // ... by a rocket
  kBombHit,          // ... by a bomb
  kProjectilesMeet,  // two projectiles end each other
  kShipBreaks,       // a ship breaks up
  kDebris,           // the wreck coming apart
  kRespawn,          // a ship comes back
  kEngine,           // the loop played while a ship thrusts
  kLaserLock,        // the laser locks from heat
  kBorderWarning,    // a ship beyond the border takes damage
  kMatchResult,      // the match is decided
  kMenuKey,          // a key on the title or a menu
};
inline constexpr int kSoundEffectCount = 16;

enum class Wave : std::uint8_t { kSquare, kSaw, kSine, kNoise };

struct EffectParameters {
  Wave wave = Wave::kSquare;
  float duty = 0.5f;       // square: share of the period spent high, 0.05..0.95
  float dutySlide = 0;     // change of the duty per second
  float attack = 0.005f;   // rise from silence
  float sustain = 0.1f;    // full level, starting `punch` louder and easing down
  float decay = 0.1f;      // fall back to silence
  float punch = 0;         // 0..1
  float frequency = 440;   // at the start; noise redraws its value 16 times per period
  float slide = 0;         // octaves per second
  float deltaSlide = 0;    // octaves per second, per second
  float vibratoDepth = 0;  // share of the frequency
  float vibratoRate = 0;   // hertz
  float lowPass = 0;       // cutoff in hertz, two poles; 0: none
  float highPass = 0;      // cutoff in hertz, one pole; 0: none
  float volume = 0.5f;     // the loudest sample, 0..1
  bool loop = false;       // played round and round (the engine); no envelope
};

// The parameter table row of an effect.
const EffectParameters& ParametersOf(SoundEffect effect);

// The samples of one effect at `sampleRate` (8,000 to 192,000 Hz). The same parameters,
// seed and rate give the same samples.
std::vector<float> Synthesize(const EffectParameters& parameters, std::uint32_t seed,
                              int sampleRate);

// Every effect, made once.
struct EffectBank {
  int sampleRate = 0;
  std::array<std::vector<float>, kSoundEffectCount> samples;
  const std::vector<float>& Of(SoundEffect e) const { return samples[static_cast<int>(e)]; }
};
EffectBank SynthesizeAllEffects(int sampleRate);
