/*
 * Turns started effects and the two engine loops into one buffer of interleaved stereo. Start
 * claims a slot in voices_, and SetEngine and SetVolume only set targets; Mix then adds the active
 * voices, adds the engines and passes the sum, scaled by volume and headroom, through SoftLimit.
 * Positions and gains move only in Mix, so Start judges how loud a voice is by where the last
 * buffer left it. The members have no lock, so every call must come from one thread. The volume
 * starts at 0, so nothing is heard before SetVolume.
 */
#include "sound/voice_mixer.h"

#include <algorithm>
#include <cmath>

namespace {

// The sum is scaled by this before the limiter: a few loud voices pass through unbent.
constexpr float kHeadroom = 0.5f;
constexpr float kKnee = 0.6f;
// Gains glide toward their targets over about 10 ms at 48 kHz, so changes do not click.
constexpr float kGlide = 0.002f;

// Indexed by the effect's number, so the rows must keep the order of SoundEffect. A cap of 0 makes
// Start ignore the effect.
constexpr std::array<std::uint8_t, kSoundEffectCount> kCaps = {
    6,  // laser
    4,  // rockets
    3,  // bomb
    2,  // homing beep
    4,  // laser hit
    4,  // rocket hit
    3,  // bomb hit
    3,  // projectiles meet
    2,  // ship breaks
    2,  // debris
    2,  // respawn
    0,  // engine: only the engine loops
    2,  // laser lock
    1,  // border warning
    1,  // match result
    2,  // menu key
};

bool Finite(float v) {
  return std::isfinite(v);
}

}  // namespace

int VoiceCapOf(SoundEffect effect) {
  return kCaps[static_cast<int>(effect) % kSoundEffectCount];
}

float VoiceMixer::SoftLimit(float x) {
  const float a = std::fabs(x);
  if (a <= kKnee) return x;
  // NaN fails the comparison above and infinity passes the knee, so both end here as silence.
  if (!Finite(x)) return 0;
  // The curve leaves the knee with slope 1, so there is no corner: an input of 1 gives 0.6 + 0.4 *
  // tanh(1), about 0.905. The min catches rounding past 1.
  const float bent = kKnee + (1 - kKnee) * std::tanh((a - kKnee) / (1 - kKnee));
  return std::copysign(std::min(bent, 1.0f), x);
}

// The louder channel's gain times the share of the effect still to play: a gain of 0.8 three
// quarters through counts as 0.2, so voices near their end are given up first.
float VoiceMixer::Loudness(const Voice& v) const {
  const auto& samples = bank_->Of(v.effect);
  const double left = samples.empty() ? 0 : 1 - v.position / static_cast<double>(samples.size());
  return std::max(v.left, v.right) * static_cast<float>(std::max(left, 0.0));
}

void VoiceMixer::Start(const VoiceStart& start) {
  const int cap = VoiceCapOf(start.effect);
  if (cap == 0 || bank_->Of(start.effect).empty()) return;
  // clamp alone would let NaN through. The low bound keeps the step at 0.25 or more, so a voice
  // moves forward and ends.
  auto finite = [](float v, float low, float high) {
    return Finite(v) ? std::clamp(v, low, high) : low;
  };
  Voice voice{true,
              start.effect,
              0,
              finite(start.pitch, 0.25f, 4.0f),
              finite(start.left, 0.0f, 4.0f),
              finite(start.right, 0.0f, 4.0f),
              ++starts_,
              start.tag};
  // Left before a slot is chosen, so a silent start pushes out no audible voice.
  if (voice.left == 0 && voice.right == 0) return;

  Voice* slot = nullptr;
  // The cap is at least 1 here, so the search finds a voice to replace, even while other slots are
  // free.
  if (ActiveVoicesOf(start.effect) >= cap) {
    for (Voice& v : voices_)
      if (v.active && v.effect == start.effect && (!slot || v.started < slot->started)) slot = &v;
  } else {
    for (Voice& v : voices_)
      if (!v.active) {
        slot = &v;
        break;
      }
    if (slot == nullptr) {
      for (Voice& v : voices_) {
        if (slot == nullptr) {
          slot = &v;
          continue;
        }
        const float a = Loudness(v), b = Loudness(*slot);
        if (a < b || (a == b && v.started < slot->started)) slot = &v;
      }
    }
  }
  *slot = voice;
}

void VoiceMixer::Stop(std::uint32_t tag) {
  // Untagged voices store 0, so going on would silence all of them.
  if (tag == 0) return;
  for (Voice& v : voices_)
    if (v.tag == tag) v.active = false;
}

void VoiceMixer::SetEngine(int ship, float left, float right) {
  if (ship < 0 || ship >= kEngines) return;
  // A NaN target would stay in the gliding gain for good, so it becomes 0.
  engines_[ship].targetLeft = Finite(left) ? std::clamp(left, 0.0f, 2.0f) : 0;
  engines_[ship].targetRight = Finite(right) ? std::clamp(right, 0.0f, 2.0f) : 0;
}

void VoiceMixer::SetVolume(float volume) {
  targetVolume_ = Finite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0;
}

int VoiceMixer::ActiveVoices() const {
  int n = 0;
  for (const Voice& v : voices_) n += v.active;
  // An engine told to be silent still counts until Mix has faded it out.
  for (const Engine& e : engines_)
    n += e.left > 0 || e.right > 0 || e.targetLeft > 0 || e.targetRight > 0;
  return n;
}

int VoiceMixer::ActiveVoicesOf(SoundEffect effect) const {
  int n = 0;
  for (const Voice& v : voices_) n += v.active && v.effect == effect;
  return n;
}

void VoiceMixer::Mix(float* stereo, int frames) {
  if (frames <= 0) return;
  const auto count = static_cast<std::size_t>(frames);
  std::fill(stereo, stereo + 2 * count, 0.0f);

  for (Voice& v : voices_) {
    if (!v.active) continue;
    const std::vector<float>& s = bank_->Of(v.effect);
    if (v.step == 1) {
      // At its own pitch a voice is a plain run of samples (its position stays whole).
      const auto at = static_cast<std::size_t>(v.position);
      // With 1000 samples, position 900 and 256 frames, n is 100; the position ends at 1000 and
      // the voice stops.
      const std::size_t n = std::min(count, s.size() - std::min(at, s.size()));
      const float* __restrict x = s.data() + at;
      float* __restrict out = stereo;
      const float left = v.left, right = v.right;
      for (std::size_t i = 0; i < n; ++i) {
        out[2 * i] += x[i] * left;
        out[2 * i + 1] += x[i] * right;
      }
      v.position += static_cast<double>(n);
      v.active = at + n < s.size();
      continue;
    }
    // Interpolation reads x[at + 1], so a voice ends at the last sample: position 2.25 gives x[2]
    // plus a quarter of the way to x[3]. Start refuses empty effects, which keeps size() - 1 from
    // wrapping.
    const double end = static_cast<double>(s.size() - 1);
    const float* __restrict x = s.data();
    float* __restrict out = stereo;
    const float left = v.left, right = v.right;
    const double step = v.step;
    double position = v.position;
    for (std::size_t i = 0; i < count && position < end; ++i) {
      const auto at = static_cast<std::size_t>(position);
      const float frac = static_cast<float>(position - static_cast<double>(at));
      const float y = x[at] + (x[at + 1] - x[at]) * frac;
      out[2 * i] += y * left;
      out[2 * i + 1] += y * right;
      position += step;
    }
    v.position = position;
    v.active = position < end;
  }

  // Gains glide toward their targets, a straight ramp over each buffer.
  const float glide = 1 - std::pow(1 - kGlide, static_cast<float>(frames));
  const float perFrame = 1 / static_cast<float>(frames);
  const std::vector<float>& loop = bank_->Of(SoundEffect::kEngine);
  for (Engine& e : engines_) {
    if (loop.empty() || (e.left == 0 && e.right == 0 && e.targetLeft == 0 && e.targetRight == 0))
      continue;
    // glide grows with the buffer length, so the fade takes the same time at any size: 480 frames
    // cover 1 - 0.998^480, about 0.62 of the way.
    const float left = e.left + (e.targetLeft - e.left) * glide;
    const float right = e.right + (e.targetRight - e.right) * glide;
    const float stepLeft = (left - e.left) * perFrame, stepRight = (right - e.right) * perFrame;
    auto at = static_cast<std::size_t>(e.position) % loop.size();
    const float* __restrict x = loop.data();
    float* __restrict out = stereo;
    const float fromLeft = e.left, fromRight = e.right;
    for (std::size_t i = 0; i < count; ++i) {
      const float k = static_cast<float>(i);
      out[2 * i] += x[at] * (fromLeft + stepLeft * k);
      out[2 * i + 1] += x[at] * (fromRight + stepRight * k);
      if (++at == loop.size()) at = 0;
    }
    e.position = static_cast<double>(at);
    // The ramp stopped one step short of these values; the next buffer begins at them, so the gain
    // has no jump.
    e.left = left, e.right = right;
    // Below hearing: stop, so a silent engine costs nothing.
    if (e.targetLeft == 0 && e.targetRight == 0 && e.left < 1e-4f && e.right < 1e-4f)
      e.left = e.right = 0;
  }

  float volume = volume_ + (targetVolume_ - volume_) * glide;
  if (targetVolume_ == 0 && volume < 1e-5f) volume = 0;
  // Both ends must be 0, so the buffer that fades out is still heard. Voices have already
  // advanced, so they run on while muted.
  if (volume == 0 && volume_ == 0) {
    std::fill(stereo, stereo + 2 * count, 0.0f);
    return;
  }
  // At full volume this is 0.5, so sums up to 1.2 stay under the knee.
  const float from = volume_ * kHeadroom, step = (volume - volume_) * kHeadroom * perFrame;
  for (std::size_t i = 0; i < count; ++i) {
    const float g = from + step * static_cast<float>(i);
    stereo[2 * i] = SoftLimit(stereo[2 * i] * g);
    stereo[2 * i + 1] = SoftLimit(stereo[2 * i + 1] * g);
  }
  volume_ = volume;
}
