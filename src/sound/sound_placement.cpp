#include "sound/sound_placement.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kHalfPi = 1.5707963267948966;
// The other ship takes over as the nearer one only when it is this much closer.
constexpr double kSwitchMargin = 0.8;
// Merged events: each doubling of their number adds half the loudness again, up to 3 times.
constexpr float kMergedGainMax = 3;

double Distance(double x, double y, const Listeners& l, int ship) {
  return std::hypot(x - l.x[ship], y - l.y[ship]);
}

}  // namespace

float SoundPlacement::PitchVariation() {
  noise_ ^= noise_ << 13;
  noise_ ^= noise_ >> 17;
  noise_ ^= noise_ << 5;
  return 0.96f + 0.08f * static_cast<float>(noise_ >> 8) / 16777216.0f;
}

ChannelGains SoundPlacement::GainsAt(double x, double y, int owner, const Listeners& l) {
  const int slot = std::clamp(owner, -1, 1) + 1;
  const bool both = l.present[0] && l.present[1];
  if (!l.present[0] && !l.present[1])
    return {static_cast<float>(std::cos(kHalfPi / 2)), static_cast<float>(std::sin(kHalfPi / 2))};
  double d[2] = {Distance(x, y, l, 0), Distance(x, y, l, 1)};
  for (double& v : d)
    if (!(v < 1e12)) v = 1e12;  // NaN or unbounded positions count as far away
  int& nearer = nearer_[slot];
  if (!both) {
    nearer = l.present[0] ? 0 : 1;
  } else if (nearer < 0 || d[1 - nearer] < d[nearer] * kSwitchMargin) {
    nearer = d[0] <= d[1] ? 0 : 1;
  }
  // Pan: at ship 1 hard left, at ship 2 hard right, between by the share of the distances.
  double pan = 0.5;
  if (both && d[0] + d[1] > 0) pan = d[0] / (d[0] + d[1]);
  if (!both) pan = l.present[0] ? 0 : 1;
  const double beyond = std::max(0.0, d[nearer] - kNearDistance);
  const double loudness = kHalfDistance / (kHalfDistance + beyond);
  return {static_cast<float>(loudness * std::cos(pan * kHalfPi)),
          static_cast<float>(loudness * std::sin(pan * kHalfPi))};
}

std::vector<VoiceStart> SoundPlacement::Place(std::span<const SoundEvent> events,
                                              const Listeners& listeners) {
  // Events of one kind from one owner, in the order their first one came.
  struct Group {
    const SoundEvent* first;
    int count;
    float strength;
  };
  std::vector<Group> groups;
  for (const SoundEvent& e : events) {
    auto same = std::find_if(groups.begin(), groups.end(), [&](const Group& g) {
      return g.first->effect == e.effect && g.first->ship == e.ship;
    });
    const float strength = std::isfinite(e.strength) ? std::clamp(e.strength, 0.0f, 1.0f) : 0;
    if (same == groups.end()) {
      groups.push_back({&e, 1, strength});
    } else {
      ++same->count;
      same->strength = std::max(same->strength, strength);
    }
  }
  std::vector<VoiceStart> voices;
  voices.reserve(groups.size());
  for (const Group& g : groups) {
    const ChannelGains gains = GainsAt(g.first->x, g.first->y, g.first->ship, listeners);
    float gain = g.strength, pitch = 1;
    if (g.count > 1) {
      gain *= std::min(kMergedGainMax, 1 + 0.5f * std::log2(static_cast<float>(g.count)));
      pitch = PitchVariation();
    }
    voices.push_back({g.first->effect, gains.left * gain, gains.right * gain, pitch, g.first->tag});
  }
  return voices;
}
