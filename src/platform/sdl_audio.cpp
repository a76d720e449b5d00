#include "platform/sdl_audio.h"

#include <SDL.h>

#include <iostream>

#include "platform/stderr_capture.h"

namespace {

constexpr int kRate = 48000;
constexpr int kBufferFrames = 512;  // 10.7 ms at 48 kHz

}  // namespace

SdlAudio::SdlAudio() {
  std::string error;
  // A driver that fails may say so at length (ALSA's library does); the one line below is
  // what the player reads.
  StderrCapture driverLines;
  if (Open(error)) return;
  driverLines.Discard();
  std::cerr << "no sound: " << error << std::endl;
}

SdlAudio::~SdlAudio() {
  Close();
  if (watching_) SDL_DelEventWatch(&SdlAudio::WatchEvents, this);
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudio::Open(std::string& error) {
  if (!subsystem_) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      error = SDL_GetError();
      return false;
    }
    subsystem_ = true;
    SDL_AddEventWatch(&SdlAudio::WatchEvents, this);
    watching_ = true;
  }
  SDL_AudioSpec want{}, have{};
  want.freq = kRate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = kBufferFrames;
  want.callback = &SdlAudio::Callback;
  want.userdata = this;
  // SDL converts to whatever the device takes, except the rate: the effects are made at the
  // device's own rate instead of being resampled on every buffer.
  const SDL_AudioDeviceID device =
      SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device == 0) {
    error = SDL_GetError();
    return false;
  }
  // The callback is paused until the end: everything it touches is made here, first.
  if (!bank_ || bank_->sampleRate != have.freq)
    bank_ = std::make_unique<EffectBank>(SynthesizeAllEffects(have.freq));
  mixer_ = std::make_unique<VoiceMixer>(*bank_);
  queue_ = std::make_unique<SoundQueue>();
  mixer_->SetVolume(volume_);
  for (int ship = 0; ship < 2; ++ship)
    mixer_->SetEngine(ship, engines_[ship][0], engines_[ship][1]);
  device_ = device;
  added_ = false;
  SDL_PauseAudioDevice(device, 0);
  return true;
}

void SdlAudio::Close() {
  if (device_ == 0) return;
  SDL_CloseAudioDevice(device_);  // waits for a callback under way to return
  device_ = 0;
}

void SdlAudio::Push(const SoundCommand& command) {
  if (device_ != 0) queue_->Push(command);
}

void SdlAudio::Start(const VoiceStart& voice) {
  Push({SoundCommand::Kind::kStart, voice, 0});
}

void SdlAudio::Stop(std::uint32_t tag) {
  SoundCommand stop{SoundCommand::Kind::kStop, {}, 0};
  stop.voice.tag = tag;
  Push(stop);
}

void SdlAudio::SetEngine(int ship, float left, float right) {
  if (ship < 0 || ship > 1) return;
  if (engines_[ship][0] == left && engines_[ship][1] == right) return;
  engines_[ship][0] = left, engines_[ship][1] = right;
  Push({SoundCommand::Kind::kEngine, {SoundEffect::kEngine, left, right, 1}, ship});
}

void SdlAudio::SetVolume(float volume) {
  volume_ = volume;
  Push({SoundCommand::Kind::kVolume, {SoundEffect::kEngine, volume, volume, 1}, 0});
}

void SdlAudio::Service() {
  // A device that went away (SDL_AUDIODEVICEREMOVED) is stopped: let go of it.
  if (device_ != 0 && SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED) Close();
  if (device_ == 0 && subsystem_ && added_.exchange(false)) {
    std::string error;
    StderrCapture driverLines;
    if (!Open(error)) driverLines.Discard();  // still silent, quietly
  }
}

void SdlAudio::Callback(void* self, unsigned char* stream, int length) {
  auto& audio = *static_cast<SdlAudio*>(self);
  const int frames = length / static_cast<int>(2 * sizeof(float));
  audio.queue_->Drain(*audio.mixer_);
  audio.mixer_->Mix(reinterpret_cast<float*>(stream), frames);
}

// Called on whichever thread posts an event; only raises a flag for Service to act on.
int SdlAudio::WatchEvents(void* self, SDL_Event* event) {
  if (event->type == SDL_AUDIODEVICEADDED && event->adevice.iscapture == 0)
    static_cast<SdlAudio*>(self)->added_ = true;
  return 1;
}
