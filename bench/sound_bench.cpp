// The sound's costs: mixing a full set of voices, and making every effect at start-up.
#include <benchmark/benchmark.h>

#include <vector>

#include "sound/sound_effect.h"
#include "sound/voice_mixer.h"

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = kRate / 100;  // 10 ms, the device's buffer

// All 32 voices sound in every block: the two engines and 30 one-shots, restarted as they
// end, a quarter of them off pitch as merged voices are. core_percent is the share of one core that
// mixing at 48 kHz takes.
void BM_MixThirtyTwoVoices(benchmark::State& state) {
  const EffectBank bank = SynthesizeAllEffects(kRate);
  VoiceMixer mixer(bank);
  mixer.SetVolume(0.7f);
  mixer.SetEngine(0, 0.8f, 0.2f);
  mixer.SetEngine(1, 0.2f, 0.8f);
  std::vector<float> out(2 * kBlock);
  int next = 0;
  for (auto _ : state) {
    while (mixer.ActiveVoices() < VoiceMixer::kMaxVoices) {
      // Every fourth voice is a merged one, a little off pitch.
      const auto e = static_cast<SoundEffect>(next % kSoundEffectCount);
      mixer.Start({e, 0.5f, 0.5f, next++ % 4 == 0 ? 1.03f : 1.0f});
    }
    mixer.Mix(out.data(), kBlock);
    benchmark::DoNotOptimize(out.data());
  }
  // Seconds of mixing per iteration over the 10 ms each iteration plays, in percent.
  state.counters["core_percent"] = benchmark::Counter(
      1e-4, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MixThirtyTwoVoices);

void BM_SynthesizeAllEffects(benchmark::State& state) {
  for (auto _ : state) {
    EffectBank bank = SynthesizeAllEffects(kRate);
    benchmark::DoNotOptimize(bank.samples[0].data());
  }
  state.SetLabel("at start-up");
}
BENCHMARK(BM_SynthesizeAllEffects)->Unit(benchmark::kMillisecond);

}  // namespace
