// The mixer as a pure function: a frame's events and the ships' positions in, stereo out.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sound/sound_placement.h"
#include "sound/voice_mixer.h"

namespace {

// Runs events through placement and mixing with no audio device and measures the samples that come
// out. SoundPlacement turns a frame's events into voice starts with a gain for each side,
// VoiceMixer.Start adds them, and Mix writes interleaved stereo while moving the voices on in
// time. Both objects keep state between calls, so tests that compare independent cases make fresh
// ones, while the engine and merging tests rely on the fixture's. Lengths are given in parts of
// kRate, so kRate / 2 frames is half a second.
constexpr int kRate = 48000;

const EffectBank& Bank() {
  // Made on the first call and then shared by the tests, so the effects are not synthesized anew
  // for each one.
  static const EffectBank bank = SynthesizeAllEffects(kRate);
  return bank;
}

// Ship 1 at the origin, ship 2 3,000 pixels to the right.
Listeners TwoShips() {
  Listeners l;
  l.x[1] = 3000;
  l.present[0] = l.present[1] = true;
  return l;
}

// Sums of squares, not averages, so two values compare fairly only when they cover the same number
// of frames.
struct Energy {
  double left = 0, right = 0;
};

class SoundMixerTest : public ::testing::Test {
 protected:
  // Places one frame's events, starts their voices and mixes `frames` frames.
  std::vector<float> Play(const std::vector<SoundEvent>& events, int frames = kRate / 2,
                          const Listeners& listeners = TwoShips()) {
    // Voices from earlier calls are still in the mixer and play on. Calling this with no events
    // therefore just lets time pass.
    for (const VoiceStart& v : placement.Place(events, listeners)) mixer.Start(v);
    std::vector<float> out(2 * static_cast<std::size_t>(frames));
    mixer.Mix(out.data(), frames);
    return out;
  }
  static Energy EnergyOf(const std::vector<float>& stereo) {
    Energy e;
    // Left samples are at even places and right ones at odd places. The bound i + 1 keeps an
    // odd-sized buffer from being read past its end.
    for (std::size_t i = 0; i + 1 < stereo.size(); i += 2) {
      e.left += static_cast<double>(stereo[i]) * stereo[i];
      e.right += static_cast<double>(stereo[i + 1]) * stereo[i + 1];
    }
    return e;
  }

  SoundPlacement placement;
  VoiceMixer mixer{Bank()};
  void SetUp() override { mixer.SetVolume(1); }
};

TEST_F(SoundMixerTest, AThousandEventsInOneFrameStayInRangeWithoutNaN) {
  std::vector<SoundEvent> events;
  // Cycles through the effects, with ship numbers -1, 0 and 1, and x from 0 to 2997, which spans
  // the gap between the two ships.
  for (int i = 0; i < 1000; ++i)
    events.push_back({static_cast<SoundEffect>(i % kSoundEffectCount), i % 3 - 1,
                      static_cast<double>(i * 3), static_cast<double>(i % 7), 1});
  double loudest = 0;
  for (float s : Play(events)) {
    ASSERT_TRUE(std::isfinite(s));
    ASSERT_LE(std::fabs(s), 1.0f);
    loudest = std::max(loudest, static_cast<double>(std::fabs(s)));
  }
  EXPECT_GT(loudest, 0.5);  // loud, not lost
  EXPECT_LE(mixer.ActiveVoices(), VoiceMixer::kMaxVoices);
}

TEST_F(SoundMixerTest, VoicesNeverExceedTheLimitOrTheirEffectsCap) {
  // Each round starts five voices per effect but mixes only 128 frames, under 3 ms, so starts pile
  // up far faster than sounds can end.
  for (int frame = 0; frame < 60; ++frame) {
    for (int i = 0; i < kSoundEffectCount; ++i) {
      // Starts one by one (no merging), from spots all over the field.
      for (int k = 0; k < 5; ++k)
        mixer.Start({static_cast<SoundEffect>(i), 0.1f * static_cast<float>(k + 1), 0.5f, 1});
      mixer.SetEngine(frame % 2, 1, 1);
    }
    std::vector<float> out(2 * 128);
    mixer.Mix(out.data(), 128);
    ASSERT_LE(mixer.ActiveVoices(), VoiceMixer::kMaxVoices);
    for (int i = 0; i < kSoundEffectCount; ++i) {
      const auto e = static_cast<SoundEffect>(i);
      // Checked after each round, since one effect could break its own cap while the total still
      // fits.
      ASSERT_LE(mixer.ActiveVoicesOf(e), VoiceCapOf(e));
    }
  }
  // The mixer ends exactly full, which shows that the limit was really reached and the checks
  // above were not met by having few voices.
  EXPECT_EQ(mixer.ActiveVoices(), VoiceMixer::kMaxVoices);
}

TEST_F(SoundMixerTest, AFullMixerStealsTheQuietestVoice) {
  VoiceMixer full(Bank());
  full.Start({SoundEffect::kMatchResult, 0.01f, 0.01f, 1});  // the quiet one
  // Loud voices of other effects, each within its cap, until every one-shot voice sounds.
  for (int i = 0; full.ActiveVoices() < VoiceMixer::kOneShots; i = (i + 1) % kSoundEffectCount) {
    const auto e = static_cast<SoundEffect>(i);
    if (e != SoundEffect::kMatchResult && full.ActiveVoicesOf(e) < VoiceCapOf(e))
      full.Start({e, 1, 1, 1});
  }
  // Looks for an effect still below its cap, so that only the full mixer stands in the newcomer's
  // way. The starting value doubles as "none found", and the assertion below catches it. The
  // engine is left out because it is driven through SetEngine.
  SoundEffect newcomer = SoundEffect::kMatchResult;
  for (int i = 0; i < kSoundEffectCount; ++i) {
    const auto e = static_cast<SoundEffect>(i);
    if (e != SoundEffect::kEngine && full.ActiveVoicesOf(e) < VoiceCapOf(e)) newcomer = e;
  }
  ASSERT_NE(newcomer, SoundEffect::kMatchResult);
  const int before = full.ActiveVoicesOf(newcomer);
  full.Start({newcomer, 1, 1, 1});
  // The total stays the same while the quiet voice goes and the newcomer gains one, so this was a
  // swap and not a refusal.
  EXPECT_EQ(full.ActiveVoices(), VoiceMixer::kOneShots);
  EXPECT_EQ(full.ActiveVoicesOf(SoundEffect::kMatchResult), 0);
  EXPECT_EQ(full.ActiveVoicesOf(newcomer), before + 1);
}

TEST_F(SoundMixerTest, AnEventPansToTheSideOfTheNearerShip) {
  struct Case {
    double x;
    bool left;
  } cases[] = {{0, true}, {400, true}, {2600, false}, {3000, false}};
  for (const Case& c : cases) {
    // A placement remembers which ship it measured from, so a reused one could let one case sway
    // the next.
    SoundPlacement fresh;
    VoiceMixer m(Bank());
    m.SetVolume(1);
    for (const VoiceStart& v :
         fresh.Place(std::vector<SoundEvent>{{SoundEffect::kLaser, -1, c.x, 0, 1}}, TwoShips()))
      m.Start(v);
    // Two samples for each of the kRate / 4 frames: 24,000 floats for 12,000 frames.
    std::vector<float> out(2 * kRate / 4);
    m.Mix(out.data(), kRate / 4);
    const Energy e = EnergyOf(out);
    SCOPED_TRACE(c.x);
    EXPECT_GT(c.left ? e.left : e.right, 4 * (c.left ? e.right : e.left));
  }
}

TEST_F(SoundMixerTest, AFarEventIsQuieterThanANearOne) {
  // With just one ship present, at the origin, the event's x is its distance.
  Listeners one;
  one.present[0] = true;
  const double distances[] = {0, 500, 2000, 8000};
  // Infinity lets the first distance pass; after that each must be strictly quieter than the one
  // before.
  double previous = INFINITY;
  for (double d : distances) {
    SoundPlacement fresh;
    const ChannelGains g = fresh.GainsAt(d, 0, -1, one);
    EXPECT_LT(g.left + g.right, previous) << d;
    previous = g.left + g.right;
  }
  EXPECT_LT(previous, 0.15);
}

TEST_F(SoundMixerTest, TheNearerShipChangesOnlyOnceTheOtherIsClearlyNearer) {
  // A sound just past the middle still counts from the ship it was measured from.
  SoundPlacement p;
  // The middle lies at 1500. At 1400 ship 1 is nearer. At 1550 ship 2 is nearer by only 100 (1450
  // against 1550), so p keeps measuring from ship 1. At 2000 the distances are 2000 and 1000, and
  // it switches. The three calls on p must stay in this order.
  const Listeners l = TwoShips();
  const ChannelGains nearOne = p.GainsAt(1400, 0, 0, l);
  const ChannelGains middle = p.GainsAt(1550, 0, 0, l);
  const ChannelGains nearTwo = p.GainsAt(2000, 0, 0, l);
  SoundPlacement fresh;
  const ChannelGains middleFresh = fresh.GainsAt(1550, 0, 0, l);
  // The fresh placement has no ship to hold on to and measures 1450 from ship 2, so it comes out
  // louder than p, which still measures 1550 from ship 1.
  EXPECT_LT(middle.left + middle.right, middleFresh.left + middleFresh.right);
  EXPECT_GT(nearTwo.left + nearTwo.right, middle.left + middle.right);
  EXPECT_GT(nearOne.left, nearOne.right);
}

TEST_F(SoundMixerTest, EventsOfOneKindInAFrameBecomeOneLouderVoice) {
  const std::vector<SoundEvent> one = {{SoundEffect::kRockets, 0, 0, 0, 1}};
  const std::vector<SoundEvent> eight(8, one[0]);
  const std::vector<VoiceStart> single = placement.Place(one, TwoShips());
  const std::vector<VoiceStart> merged = placement.Place(eight, TwoShips());
  ASSERT_EQ(single.size(), 1u);
  ASSERT_EQ(merged.size(), 1u);
  // Eight equal events must be clearly louder than one, yet take up a single voice.
  EXPECT_GT(merged[0].left, 1.5f * single[0].left);
  // The pitch must shift a little, but by no more than about 5%.
  EXPECT_NE(merged[0].pitch, 1.0f);
  EXPECT_NEAR(merged[0].pitch, 1.0f, 0.05f);
  // Another ship's, or another kind: voices of their own.
  const std::vector<SoundEvent> mixed = {{SoundEffect::kRockets, 0, 0, 0, 1},
                                         {SoundEffect::kRockets, 1, 3000, 0, 1},
                                         {SoundEffect::kLaser, 0, 0, 0, 1}};
  EXPECT_EQ(placement.Place(mixed, TwoShips()).size(), 3u);
}

TEST_F(SoundMixerTest, AMutedMixerOutputsZeros) {
  VoiceMixer muted(Bank());
  muted.SetVolume(0);
  muted.Start({SoundEffect::kBombHit, 1, 1, 1});
  muted.SetEngine(0, 1, 1);
  // Filled with ones, so Mix has to write the silence itself; a buffer left alone or added to
  // would fail.
  std::vector<float> out(2 * 4800, 1.0f);
  muted.Mix(out.data(), 4800);
  for (float s : out) ASSERT_EQ(s, 0.0f);
}

TEST_F(SoundMixerTest, TheEngineFollowsItsGain) {
  mixer.SetEngine(0, 1, 0);
  // The gain slides to its new value, so this stretch is thrown away and only the steady part
  // after it is measured.
  Play({}, kRate / 10);  // the glide
  const Energy loud = EnergyOf(Play({}, kRate / 4));
  mixer.SetEngine(0, 0.2f, 0);
  Play({}, kRate / 10);  // the glide
  const Energy soft = EnergyOf(Play({}, kRate / 4));
  mixer.SetEngine(0, 0, 0);
  Play({}, kRate / 10);
  const Energy off = EnergyOf(Play({}, kRate / 4));
  // A gain of 0.2 leaves 0.04 of the energy, about 25 times less. Asking for 10 leaves room for
  // the two stretches covering different parts of the engine sound.
  EXPECT_GT(loud.left, 10 * soft.left);
  EXPECT_GT(soft.left, 0);
  EXPECT_EQ(off.left, 0);
  EXPECT_EQ(loud.right, 0);
  // An engine that has glided down to zero gives up its voice as well as falling silent.
  EXPECT_EQ(mixer.ActiveVoices(), 0);
}

TEST(SoundLimiter, BendsLoudSamplesInsideTheRange) {
  // Moderate samples must pass through exactly unchanged. Louder ones are bent but keep their
  // order, so 2 still comes out above 1, and NaN becomes silence.
  EXPECT_EQ(VoiceMixer::SoftLimit(0.3f), 0.3f);
  EXPECT_EQ(VoiceMixer::SoftLimit(-0.5f), -0.5f);
  EXPECT_LE(VoiceMixer::SoftLimit(1000), 1.0f);
  EXPECT_GT(VoiceMixer::SoftLimit(2), VoiceMixer::SoftLimit(1));
  EXPECT_GE(VoiceMixer::SoftLimit(-1e30f), -1.0f);
  EXPECT_EQ(VoiceMixer::SoftLimit(NAN), 0.0f);
}

// A voice cut short by its tag falls silent at once; the others, and untagged ones, play on;
// tag 0 names nothing.
TEST_F(SoundMixerTest, StopSilencesOnlyTheVoicesOfItsTag) {
  mixer.Start({SoundEffect::kLaser, 1, 1, 1, 7});
  mixer.Start({SoundEffect::kRockets, 1, 1, 1, 7});
  mixer.Start({SoundEffect::kLaser, 1, 1, 1, 8});
  mixer.Start({SoundEffect::kBomb, 1, 1, 1, 0});
  ASSERT_EQ(mixer.ActiveVoices(), 4);
  mixer.Stop(0);
  EXPECT_EQ(mixer.ActiveVoices(), 4);
  mixer.Stop(7);
  EXPECT_EQ(mixer.ActiveVoices(), 2);
  EXPECT_EQ(mixer.ActiveVoicesOf(SoundEffect::kRockets), 0);
  EXPECT_EQ(mixer.ActiveVoicesOf(SoundEffect::kLaser), 1);
  mixer.Stop(8);
  // Stopping a tag with no voices left must change nothing; the untagged bomb is the one that
  // remains.
  mixer.Stop(8);
  EXPECT_EQ(mixer.ActiveVoices(), 1);
}

}  // namespace
