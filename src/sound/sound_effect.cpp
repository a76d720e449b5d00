/*
 * Turns rows of a constant parameter table into finished mono sample buffers. For each sample,
 * Synthesize works out the pitch, reads a wave at the current phase, and passes it through the
 * low-pass and then the high-pass filter; a one-shot is then shaped by its envelope, while a loop
 * has its surplus end blended into its start. The finished buffer is scaled to the row's volume.
 * Phase, filter memory and noise state are local to one call, so effects do not influence each
 * other and can be made in any order. SynthesizeAllEffects runs this for the whole table, with a
 * fixed seed per row.
 */
#include "sound/sound_effect.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTwoPi = 6.283185307179586;

// xorshift32: the effects' own noise, so that making them never touches the game's numbers.
struct Noise {
  std::uint32_t state;
  // A zero state would stay zero through every shift and xor and give a constant output, so a zero
  // seed is replaced.
  explicit Noise(std::uint32_t seed) : state(seed != 0 ? seed : 0x9E3779B9u) {}
  float Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // The top 24 bits fit a float exactly. They run from 0 to 16777215, so the result goes from -1
    // to just under 1.
    return static_cast<float>(state >> 8) * (2.0f / 16777216.0f) - 1.0f;
  }
};

// The table. Each weapon has its own wave and register, so they can be told apart by ear:
// the laser a bright falling square, the rockets a hiss, the bomb a low sine thump.
constexpr std::array<EffectParameters, kSoundEffectCount> kEffects = [] {
  // Rows are placed by enum value, so the order of the blocks below does not matter. A field left
  // out keeps its default from EffectParameters, and an effect with no block would sound as that
  // default square tone. Designated initializers must follow the order in which the struct
  // declares its fields.
  std::array<EffectParameters, kSoundEffectCount> t{};
  auto row = [&t](SoundEffect e) -> EffectParameters& { return t[static_cast<int>(e)]; };
  // The sound lasts 0.002 + 0.035 + 0.11 = 0.147 s. In that time the pitch falls 0.88 octaves,
  // from 2400 to about 1300 Hz, and the duty widens from 0.25 to about 0.43.
  row(SoundEffect::kLaser) = {.wave = Wave::kSquare,
                              .duty = 0.25f,
                              .dutySlide = 1.2f,
                              .attack = 0.002f,
                              .sustain = 0.035f,
                              .decay = 0.11f,
                              .punch = 0.5f,
                              .frequency = 2400,
                              .slide = -6,
                              .lowPass = 12000,
                              .highPass = 700,
                              .volume = 0.42f};
  row(SoundEffect::kRockets) = {.wave = Wave::kNoise,
                                .attack = 0.025f,
                                .sustain = 0.12f,
                                .decay = 0.3f,
                                .punch = 0.3f,
                                .frequency = 220,
                                .slide = -1.2f,
                                .lowPass = 1800,
                                .highPass = 300,
                                .volume = 0.5f};
  row(SoundEffect::kBomb) = {.wave = Wave::kSine,
                             .attack = 0.003f,
                             .sustain = 0.05f,
                             .decay = 0.28f,
                             .punch = 0.8f,
                             .frequency = 180,
                             .slide = -2.5f,
                             .lowPass = 1200,
                             .highPass = 40,
                             .volume = 0.6f};
  row(SoundEffect::kHomingBeep) = {.wave = Wave::kSine,
                                   .attack = 0.003f,
                                   .sustain = 0.025f,
                                   .decay = 0.035f,
                                   .frequency = 1760,
                                   .highPass = 200,
                                   .volume = 0.3f};
  row(SoundEffect::kLaserHit) = {.wave = Wave::kNoise,
                                 .attack = 0.001f,
                                 .sustain = 0.02f,
                                 .decay = 0.09f,
                                 .punch = 0.6f,
                                 .frequency = 1800,
                                 .slide = -2,
                                 .lowPass = 9000,
                                 .highPass = 1500,
                                 .volume = 0.45f};
  row(SoundEffect::kRocketHit) = {.wave = Wave::kNoise,
                                  .attack = 0.002f,
                                  .sustain = 0.06f,
                                  .decay = 0.32f,
                                  .punch = 0.8f,
                                  .frequency = 500,
                                  .slide = -1.5f,
                                  .lowPass = 2500,
                                  .highPass = 120,
                                  .volume = 0.6f};
  row(SoundEffect::kBombHit) = {.wave = Wave::kNoise,
                                .attack = 0.003f,
                                .sustain = 0.12f,
                                .decay = 0.75f,
                                .punch = 1,
                                .frequency = 160,
                                .slide = -0.8f,
                                .lowPass = 900,
                                .highPass = 30,
                                .volume = 0.8f};
  row(SoundEffect::kProjectilesMeet) = {.wave = Wave::kSaw,
                                        .attack = 0.001f,
                                        .sustain = 0.012f,
                                        .decay = 0.07f,
                                        .punch = 0.4f,
                                        .frequency = 2600,
                                        .slide = -9,
                                        .lowPass = 8000,
                                        .highPass = 600,
                                        .volume = 0.35f};
  row(SoundEffect::kShipBreaks) = {.wave = Wave::kNoise,
                                   .attack = 0.004f,
                                   .sustain = 0.18f,
                                   .decay = 1.3f,
                                   .punch = 1,
                                   .frequency = 110,
                                   .slide = -0.6f,
                                   .vibratoDepth = 0.2f,
                                   .vibratoRate = 7,
                                   .lowPass = 700,
                                   .highPass = 25,
                                   .volume = 0.9f};
  row(SoundEffect::kDebris) = {.wave = Wave::kNoise,
                               .attack = 0.04f,
                               .sustain = 0.2f,
                               .decay = 0.6f,
                               .frequency = 900,
                               .slide = -0.8f,
                               .vibratoDepth = 0.5f,
                               .vibratoRate = 13,
                               .lowPass = 5000,
                               .highPass = 900,
                               .volume = 0.3f};
  // The slide starts at 3.2 octaves per second and loses 2 each second, so it would turn downward
  // only at 1.6 s. The effect ends at 0.54 s, still rising, near 700 Hz before vibrato.
  row(SoundEffect::kRespawn) = {.wave = Wave::kSine,
                                .attack = 0.04f,
                                .sustain = 0.25f,
                                .decay = 0.25f,
                                .frequency = 260,
                                .slide = 3.2f,
                                .deltaSlide = -2,
                                .vibratoDepth = 0.04f,
                                .vibratoRate = 14,
                                .highPass = 80,
                                .volume = 0.45f};
  // Attack and decay are left out because a loop skips the envelope; sustain alone sets its
  // length.
  row(SoundEffect::kEngine) = {.wave = Wave::kNoise,
                               .sustain = 0.8f,
                               .frequency = 70,
                               .vibratoDepth = 0.15f,
                               .vibratoRate = 5,
                               .lowPass = 450,
                               .highPass = 35,
                               .volume = 0.5f,
                               .loop = true};
  row(SoundEffect::kLaserLock) = {.wave = Wave::kSquare,
                                  .duty = 0.5f,
                                  .attack = 0.005f,
                                  .sustain = 0.18f,
                                  .decay = 0.14f,
                                  .frequency = 520,
                                  .slide = -1.5f,
                                  .vibratoDepth = 0.12f,
                                  .vibratoRate = 28,
                                  .lowPass = 2500,
                                  .highPass = 100,
                                  .volume = 0.4f};
  row(SoundEffect::kBorderWarning) = {.wave = Wave::kSquare,
                                      .duty = 0.3f,
                                      .attack = 0.005f,
                                      .sustain = 0.2f,
                                      .decay = 0.05f,
                                      .frequency = 700,
                                      .vibratoDepth = 0.25f,
                                      .vibratoRate = 9,
                                      .lowPass = 3500,
                                      .highPass = 150,
                                      .volume = 0.35f};
  // Here the slide does turn within the sound: 1 / 1.2 puts the top at about 0.83 s of 1.21 s,
  // near 440 Hz before vibrato, and the pitch sinks from there.
  row(SoundEffect::kMatchResult) = {.wave = Wave::kSaw,
                                    .attack = 0.01f,
                                    .sustain = 0.5f,
                                    .decay = 0.7f,
                                    .punch = 0.3f,
                                    .frequency = 330,
                                    .slide = 1,
                                    .deltaSlide = -1.2f,
                                    .vibratoDepth = 0.02f,
                                    .vibratoRate = 6,
                                    .lowPass = 2800,
                                    .highPass = 90,
                                    .volume = 0.5f};
  row(SoundEffect::kMenuKey) = {.wave = Wave::kSquare,
                                .duty = 0.5f,
                                .attack = 0.001f,
                                .sustain = 0.012f,
                                .decay = 0.03f,
                                .frequency = 1050,
                                .lowPass = 5000,
                                .highPass = 200,
                                .volume = 0.3f};
  return t;
}();

// Expects phase in [0, 1), which the caller keeps by wrapping it. Noise ignores the phase and
// returns `held`, the value the caller last drew; the other waves ignore `held`.
float WaveAt(Wave wave, double phase, float duty, float held) {
  switch (wave) {
    case Wave::kSquare:
      return phase < duty ? 1.0f : -1.0f;
    case Wave::kSaw:
      return static_cast<float>(1 - 2 * phase);
    case Wave::kSine:
      return static_cast<float>(std::sin(kTwoPi * phase));
    case Wave::kNoise:
      return held;
  }
  return 0;
}

// Envelope at time t of a one-shot: a straight rise, a sustain that starts `punch` louder,
// and a straight fall to exactly zero.
double Envelope(const EffectParameters& p, double t) {
  if (t < p.attack) return t / p.attack;
  t -= p.attack;
  if (t < p.sustain) return 1 + p.punch * (1 - t / p.sustain);
  t -= p.sustain;
  return std::max(0.0, 1 - t / p.decay);
}

}  // namespace

const EffectParameters& ParametersOf(SoundEffect effect) {
  // The remainder keeps a value outside the enum within the table: 17 would give row 1.
  return kEffects[static_cast<int>(effect) % kSoundEffectCount];
}

std::vector<float> Synthesize(const EffectParameters& in, std::uint32_t seed, int sampleRate) {
  const double rate = std::clamp(sampleRate, 8000, 192000);
  EffectParameters p = in;
  // Limits are applied to a copy, so the caller's row stays as it was. The lower bounds also give
  // every one-shot a short ramp at both ends instead of a click.
  p.attack = std::clamp(p.attack, 0.001f, 10.0f);
  p.sustain = std::clamp(p.sustain, 0.0f, 10.0f);
  p.decay = std::clamp(p.decay, 0.001f, 10.0f);
  // A loop is made a little longer and its end faded into its start.
  const double fadeSeconds = p.loop ? p.sustain * 0.25 : 0;
  const double seconds = p.loop ? p.sustain + fadeSeconds : p.attack + p.sustain + p.decay;
  // Rounded up, with one sample more, so that a one-shot's last sample falls at the end of the
  // decay and even a loop of zero length has a sample.
  const auto count = static_cast<std::size_t>(std::ceil(seconds * rate)) + 1;
  std::vector<float> out(count);

  Noise noise(seed);
  float held = noise.Next();
  double phase = 0, lowA = 0, lowB = 0, highY = 0, highX = 0, f = p.frequency;
  float duty = p.duty;
  // Filter coefficients depend only on cutoff and rate, so they are worked out once. At 48,000 Hz
  // a 1200 Hz low-pass gives 1 - exp(-0.157), about 0.145: each stage closes that share of the gap
  // to its input per sample.
  const double lowK = p.lowPass > 0 ? 1 - std::exp(-kTwoPi * p.lowPass / rate) : 1;
  const double highK = p.highPass > 0 ? 1 / (1 + kTwoPi * p.highPass / rate) : 1;
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / rate;
    // The pitch moves slowly against the sample rate: worked out every 16th sample.
    if (i % 16 == 0) {
      // The exponent is the slide integrated over time, in octaves. Computing it from t rather
      // than multiplying step by step keeps rounding errors from building up.
      f = p.frequency * std::exp2(p.slide * t + 0.5 * p.deltaSlide * t * t);
      if (p.vibratoDepth != 0) f *= 1 + p.vibratoDepth * std::sin(kTwoPi * p.vibratoRate * t);
      // The upper limit stays below half the sample rate, beyond which a tone would fold back to a
      // lower pitch. The duty limits on the next line keep a long slide from flattening the square
      // into a constant.
      f = std::clamp(f, 10.0, 0.45 * rate);
      duty = std::clamp(p.duty + p.dutySlide * static_cast<float>(t), 0.05f, 0.95f);
    }
    double x = WaveAt(p.wave, phase, duty, held);
    // Noise draws a new value every sixteenth of a period.
    const double step = f / rate * (p.wave == Wave::kNoise ? 16 : 1);
    phase += step;
    if (phase >= 1) {
      // Subtracting 1 would not be enough for noise, whose step can exceed a whole unit: 1800 Hz
      // at a rate of 8000 steps by 3.6. One value is drawn however many units were passed.
      phase -= std::floor(phase);
      held = noise.Next();
    }
    if (p.lowPass > 0) {
      // Two equal stages in series; the second takes the first's value from this same sample.
      lowA += lowK * (x - lowA);
      lowB += lowK * (lowA - lowB);
      x = lowB;
    }
    if (p.highPass > 0) {
      // Needs the previous input, so highX is replaced only afterwards. This filter also removes a
      // constant offset, such as the mean of -0.5 that a square of duty 0.25 has.
      highY = highK * (highY + x - highX);
      highX = x;
      x = highY;
    }
    // The envelope comes after the filters, so their ringing cannot outlast the decay.
    out[i] = static_cast<float>(p.loop ? x : x * Envelope(p, t));
  }

  if (p.loop) {
    const std::size_t fade = static_cast<std::size_t>(fadeSeconds * rate);
    // For the engine at 48,000 Hz the fade is 9600 samples, a quarter of its 0.8 s. The samples
    // from `length` on continue the kept part.
    const std::size_t length = count - fade;
    for (std::size_t i = 0; i < fade; ++i) {
      const float w = static_cast<float>(i) / static_cast<float>(fade);
      // At i = 0 the weight is 0, so the first sample becomes out[length], the natural successor
      // of out[length - 1]; the jump back to the start is therefore smooth. The weight then climbs
      // towards 1, returning to the original start.
      out[i] = out[i] * w + out[length + i] * (1 - w);
    }
    out.resize(length);
  }

  // Measured after the loop's tail is cut, so only samples that are kept count. Filters and punch
  // change the level, and this undoes it: a peak of 1.2 with volume 0.42 gives a gain of 0.35. A
  // silent buffer is left alone, as its peak would be a zero divisor.
  float peak = 0;
  for (float s : out) peak = std::max(peak, std::fabs(s));
  if (peak > 0) {
    const float gain = std::clamp(p.volume, 0.0f, 1.0f) / peak;
    for (float& s : out) s *= gain;
  }
  return out;
}

EffectBank SynthesizeAllEffects(int sampleRate) {
  EffectBank bank;
  // Clamped to the same range as in Synthesize, so that the rate stored in the bank is the one the
  // samples were made at: a request for 4000 is stored and synthesized as 8000.
  bank.sampleRate = std::clamp(sampleRate, 8000, 192000);
  for (int i = 0; i < kSoundEffectCount; ++i)
    bank.samples[i] =
        Synthesize(kEffects[i], 0x51D0u + 7919u * static_cast<std::uint32_t>(i), bank.sampleRate);
  return bank;
}
