// The sound device through SDL2's audio: float stereo at about 48 kHz in buffers of about
// 10 ms, mixed in SDL's callback by a VoiceMixer that the game feeds through a lock-free
// queue, so the callback never waits on the game, never locks and never allocates.
//
// Supports: opening the default device; carrying on silent without one (one line on stderr
// says why); a device that goes away (the game plays on silent) and one that comes later
// (used from then on).
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "platform/audio_output.h"
#include "sound/sound_queue.h"

union SDL_Event;

class SdlAudio final : public AudioOutput {
 public:
  // Opens the device, or says on stderr why there is no sound and stays silent.
  SdlAudio();
  ~SdlAudio() override;
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  void Start(const VoiceStart& voice) override;
  void Stop(std::uint32_t tag) override;
  void SetEngine(int ship, float left, float right) override;
  void SetVolume(float volume) override;
  void Service() override;

  bool IsOpen() const { return device_ != 0; }

 private:
  bool Open(std::string& error);
  void Close();
  void Push(const SoundCommand& command);
  static void Callback(void* self, unsigned char* stream, int length);
  static int WatchEvents(void* self, SDL_Event* event);

  std::uint32_t device_ = 0;
  bool subsystem_ = false;
  bool watching_ = false;
  std::unique_ptr<EffectBank> bank_;
  std::unique_ptr<VoiceMixer> mixer_;
  std::unique_ptr<SoundQueue> queue_;
  bool floatSamples_ = true;
  float volume_ = 0;
  float engines_[2][2] = {};
  std::atomic<bool> added_{false};  // a device came since the last Service
};
