// Writes each sound effect as a 16-bit mono WAV file into a directory, and a mix of them in
// stereo (mix.wav), to listen to them or look at them (sox FILE -n stat / spectrogram).
//   render_sounds DIR [RATE]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "sound/sound_effect.h"
#include "sound/voice_mixer.h"

namespace {

constexpr const char* kNames[kSoundEffectCount] = {
    "laser",    "rockets", "bomb",   "homing_beep", "laser_hit", "rocket_hit",
    "bomb_hit", "meet",    "breaks", "debris",      "respawn",   "engine",
    "lock",     "border",  "result", "menu_key"};

void Put(std::ofstream& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
}

bool WriteWav(const std::string& path, const std::vector<float>& samples, int channels, int rate) {
  std::ofstream out(path, std::ios::binary);
  const auto data = static_cast<std::uint32_t>(samples.size() * 2);
  out.write("RIFF", 4);
  Put(out, 36 + data, 4);
  out.write("WAVEfmt ", 8);
  Put(out, 16, 4);
  Put(out, 1, 2);
  Put(out, static_cast<std::uint32_t>(channels), 2);
  Put(out, static_cast<std::uint32_t>(rate), 4);
  Put(out, static_cast<std::uint32_t>(rate * channels * 2), 4);
  Put(out, static_cast<std::uint32_t>(channels * 2), 2);
  Put(out, 16, 2);
  out.write("data", 4);
  Put(out, data, 4);
  for (float s : samples) {
    const float c = s > 1 ? 1 : s < -1 ? -1 : s;
    Put(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(c * 32767)), 2);
  }
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: render_sounds DIR [RATE]\n";
    return 2;
  }
  const std::string dir = argv[1];
  const int rate = argc == 3 ? std::atoi(argv[2]) : 48000;
  const EffectBank bank = SynthesizeAllEffects(rate);
  for (int i = 0; i < kSoundEffectCount; ++i)
    if (!WriteWav(dir + "/" + kNames[i] + ".wav", bank.samples[i], 1, bank.sampleRate)) {
      std::cerr << "render_sounds: cannot write " << dir << "\n";
      return 1;
    }
  // Every one-shot in turn, half a second apart, alternately left and right.
  VoiceMixer mixer(bank);
  mixer.SetVolume(1);
  std::vector<float> mix;
  std::vector<float> block(2 * (bank.sampleRate / 2));
  for (int i = 0; i < kSoundEffectCount; ++i) {
    const auto e = static_cast<SoundEffect>(i);
    if (e == SoundEffect::kEngine) continue;
    mixer.Start({e, i % 2 ? 0.3f : 1.0f, i % 2 ? 1.0f : 0.3f, 1});
    mixer.Mix(block.data(), bank.sampleRate / 2);
    mix.insert(mix.end(), block.begin(), block.end());
  }
  return WriteWav(dir + "/mix.wav", mix, 2, bank.sampleRate) ? 0 : 1;
}
