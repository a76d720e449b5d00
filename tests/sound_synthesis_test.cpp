// The effects are made the same way every time, are heard, stay in range and do not click.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "sound/sound_effect.h"

namespace {

// Synthesizes the effects and judges the raw samples by number, with no mixer or output involved.
// Repeated runs are compared for equality, levels and end points are checked for loudness and
// clicks, and a rough four-band spectrum tells similar effects apart. The spectrum's filters are
// computed for kRate, so the samples given to it must be made at that rate.
constexpr int kRate = 48000;

double Rms(const std::vector<float>& s) {
  double sum = 0;
  for (float v : s) sum += static_cast<double>(v) * v;
  // An empty sound counts as silence, which avoids dividing by zero.
  return s.empty() ? 0 : std::sqrt(sum / static_cast<double>(s.size()));
}

TEST(SoundSynthesis, TheSameParametersGiveTheSameSamples) {
  for (int i = 0; i < kSoundEffectCount; ++i) {
    const EffectParameters& p = ParametersOf(static_cast<SoundEffect>(i));
    EXPECT_EQ(Synthesize(p, 77, kRate), Synthesize(p, 77, kRate)) << "effect " << i;
  }
  // The seed is the noise's only source: another seed gives other noise.
  const EffectParameters& hiss = ParametersOf(SoundEffect::kRockets);
  EXPECT_NE(Synthesize(hiss, 1, kRate), Synthesize(hiss, 2, kRate));
}

TEST(SoundSynthesis, EveryEffectIsHeardInRangeAndWithoutAClick) {
  const EffectBank bank = SynthesizeAllEffects(kRate);
  EXPECT_EQ(bank.sampleRate, kRate);
  for (int i = 0; i < kSoundEffectCount; ++i) {
    const std::vector<float>& s = bank.samples[i];
    SCOPED_TRACE("effect " + std::to_string(i));
    // More than 960 samples, or 20 ms at this rate.
    ASSERT_GT(s.size(), static_cast<std::size_t>(kRate / 50));
    EXPECT_GT(Rms(s), 0.03);
    for (float v : s) ASSERT_TRUE(std::isfinite(v) && v >= -1 && v <= 1) << v;
    // A looped effect may start at any level as long as its ends meet; a one-shot must begin and
    // end near zero, because a jump from or to silence is heard as a click.
    if (ParametersOf(static_cast<SoundEffect>(i)).loop) {
      // A loop runs on from its last sample into its first.
      EXPECT_LT(std::fabs(s.back() - s.front()), 0.05f);
    } else {
      EXPECT_LT(std::fabs(s.front()), 0.01f);
      EXPECT_LT(std::fabs(s.back()), 0.01f);
    }
  }
}

// The share of a sound's energy in four bands (below 250 Hz, to 1 kHz, to 4 kHz, above),
// split by one-pole low-passes: a rough spectrum.
std::array<double, 4> BandShares(const std::vector<float>& s) {
  const double edges[3] = {250, 1000, 4000};
  std::array<double, 4> energy{};
  double low[3] = {0, 0, 0};
  for (float x : s) {
    double below[3];
    for (int b = 0; b < 3; ++b) {
      // Each filter moves towards the sample by a fixed fraction: for 250 Hz that is 1 -
      // exp(-0.0327), about 0.032. Its state must persist from sample to sample.
      low[b] += (1 - std::exp(-6.283185307179586 * edges[b] / kRate)) * (x - low[b]);
      below[b] = low[b];
    }
    // Neighbouring low-passes are subtracted, so the four bands add up to the sample again.
    const double bands[4] = {below[0], below[1] - below[0], below[2] - below[1], x - below[2]};
    for (int b = 0; b < 4; ++b) energy[b] += bands[b] * bands[b];
  }
  const double all = energy[0] + energy[1] + energy[2] + energy[3];
  // Turns energies into shares that sum to 1, so loudness and length drop out of the comparison.
  // The sound must not be silent, or this divides zero by zero.
  for (double& e : energy) e /= all;
  return energy;
}

TEST(SoundSynthesis, TheWeaponsAndTheirHitsSoundApart) {
  const EffectBank bank = SynthesizeAllEffects(kRate);
  const SoundEffect groups[2][3] = {
      {SoundEffect::kLaser, SoundEffect::kRockets, SoundEffect::kBomb},
      {SoundEffect::kLaserHit, SoundEffect::kRocketHit, SoundEffect::kBombHit}};
  for (const auto& group : groups) {
    for (int i = 0; i < 3; ++i) {
      // Compares each pair within a group once, but not weapons with hits.
      for (int j = i + 1; j < 3; ++j) {
        const std::array<double, 4> a = BandShares(bank.Of(group[i]));
        const std::array<double, 4> b = BandShares(bank.Of(group[j]));
        // Runs from 0 for equal shares to 2 for no overlap. Above 0.5 means that more than a
        // quarter of the energy lies in other bands.
        double apart = 0;
        for (int k = 0; k < 4; ++k) apart += std::fabs(a[k] - b[k]);
        EXPECT_GT(apart, 0.5) << static_cast<int>(group[i]) << " and "
                              << static_cast<int>(group[j]);
      }
    }
  }
}

TEST(SoundSynthesis, OutOfRangeParametersStillGiveBoundedSamples) {
  EffectParameters wild;
  wild.attack = -1, wild.sustain = 1e9f, wild.decay = 0, wild.punch = 50;
  wild.frequency = 1e9f, wild.slide = 40, wild.volume = 7;
  const std::vector<float> s = Synthesize(wild, 3, 1);
  ASSERT_FALSE(s.empty());
  // At most 4,032,000 samples, so the huge sustain has to be cut short and not turned into a
  // buffer of that length.
  EXPECT_LE(s.size(), static_cast<std::size_t>(192000 * 21));
  for (float v : s) ASSERT_TRUE(std::isfinite(v) && v >= -1 && v <= 1);
}

}  // namespace
