/*
 * Routes the game's sound events to the installed device and keeps the player's volume. Events
 * pass through the placement, and each resulting voice goes to both the backend, for its record,
 * and the device. One shared Audio state holds device, placement and volume; whatever changes the
 * volume or the device ends in Apply, since a device knows only the last gain it was handed.
 */
#include "platform/audio_output.h"

#include <algorithm>
#include <utility>

#include "platform/backend.h"
#include "platform/key_codes.h"
#include "platform/platform.h"

namespace {

struct Audio {
  std::unique_ptr<AudioOutput> output = std::make_unique<AudioOutput>();
  SoundPlacement placement;
  int percent = kDefaultVolumePercent;
  bool muted = false;
  bool lineShown = false;
  std::uint32_t changedAt = 0;
};

Audio& A() {
  static Audio a;
  return a;
}

// Loudness grows with the square of the percentage, which the ear hears as even steps.
float Gain() {
  // The default 70 percent gives 0.7 * 0.7 = 0.49. Mute leaves the percentage alone, so unmuting
  // brings the old level back.
  const Audio& a = A();
  if (a.muted) return 0;
  const float share = static_cast<float>(a.percent) / 100.0f;
  return share * share;
}

void Apply() {
  A().output->SetVolume(Gain());
}

}  // namespace

void UseAudio(std::unique_ptr<AudioOutput> audio) {
  // Replacing the device destroys the previous one, so a reference from an earlier CurrentAudio
  // call must not be used afterwards.
  A().output = audio ? std::move(audio) : std::make_unique<AudioOutput>();
  Apply();
}

AudioOutput& CurrentAudio() {
  return *A().output;
}

void PlaySounds(std::span<const SoundEvent> events, const Listeners& listeners) {
  if (events.empty()) return;
  Audio& a = A();
  for (const VoiceStart& v : a.placement.Place(events, listeners)) {
    CurrentBackend().PlaySound(v);
    a.output->Start(v);
  }
}

void StopSounds(std::uint32_t tag) {
  if (tag == 0) return;
  CurrentBackend().StopSound(tag);
  A().output->Stop(tag);
}

void PlayMenuKeySound() {
  const SoundEvent key{.effect = SoundEffect::kMenuKey};
  PlaySounds({&key, 1}, Listeners{});
}

void SetEngineSound(int ship, float thrust, double x, double y, const Listeners& listeners) {
  // Negative and NaN thrust both fail the comparison and become 0; 1.5 becomes 1.
  const float t = thrust > 0 ? std::min(thrust, 1.0f) : 0;
  if (t == 0) {
    A().output->SetEngine(ship, 0, 0);
    return;
  }
  const ChannelGains g = A().placement.GainsAt(x, y, ship, listeners);
  A().output->SetEngine(ship, g.left * t, g.right * t);
}

void SetSoundVolume(int percent, bool muted) {
  Audio& a = A();
  a.percent = std::clamp(percent, 0, 100);
  a.muted = muted;
  a.lineShown = false;
  Apply();
}

int SoundVolumePercent() {
  return A().percent;
}

bool SoundMuted() {
  return A().muted;
}

bool TakeVolumeKey(int code, std::uint32_t now) {
  Audio& a = A();
  switch (code) {
    case kKeyF8:
      a.muted = !a.muted;
      break;
    case kKeyF9:
      a.percent = std::max(0, a.percent - kVolumeStepPercent);
      // Lowering does not unmute, whereas raising does.
      break;
    case kKeyF10:
      a.percent = std::min(100, a.percent + kVolumeStepPercent);
      a.muted = false;
      break;
    default:
      return false;
  }
  a.lineShown = true;
  a.changedAt = now;
  Apply();
  return true;
}

std::optional<std::string> VolumeLine(std::uint32_t now) {
  const Audio& a = A();
  // Unsigned subtraction survives a wrap of the clock: changed at 0xFFFFFF00 and asked at 0x100
  // gives 512 ms.
  if (!a.lineShown || now - a.changedAt >= kVolumeLineMs) return std::nullopt;
  if (a.muted) return "SOUND OFF";
  return "VOLUME " + std::to_string(a.percent) + "%";
}
