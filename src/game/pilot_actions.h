// The seven things a pilot can ask of its ship in one frame. Keys, a gamepad or a computer
// pilot set them before the players' update; Player::update reads nothing else, so every rule
// holds alike for whoever flies the ship.
#pragma once

#include <cstdint>

// In the order of the key-binding screens' prompts (kKeyActions).
enum class PilotAction : std::uint8_t {
  kThrust,
  kCentering,
  kTurnAnticlockwise,
  kTurnClockwise,
  kLaser,
  kRockets,
  kBomb,
};
inline constexpr int kPilotActionCount = 7;

struct PilotActions {
  std::uint8_t bits = 0;

  bool operator[](PilotAction a) const { return (bits >> static_cast<int>(a)) & 1u; }
  void Set(PilotAction a, bool on) {
    const auto mask = static_cast<std::uint8_t>(1u << static_cast<int>(a));
    bits = static_cast<std::uint8_t>(on ? bits | mask : bits & ~mask);
  }
  PilotActions& operator|=(PilotActions other) {
    bits |= other.bits;
    return *this;
  }
  bool operator==(const PilotActions&) const = default;
};
