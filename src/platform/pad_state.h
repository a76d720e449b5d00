// What one gamepad holds, in the layout SDL's game controller API gives every mapped pad:
// buttons named by position (A bottom, B right, X left, Y top), sticks from -32768 to 32767
// with y growing downward, triggers from 0 to 32767.
#pragma once

#include <array>
#include <cstdint>

enum class PadButton : std::uint8_t {
  kA,
  kB,
  kX,
  kY,
  kBack,
  kStart,
  kLeftShoulder,
  kRightShoulder,
  kDpadUp,
  kDpadDown,
  kDpadLeft,
  kDpadRight,
};
inline constexpr int kPadButtonCount = 12;

enum class PadAxis : std::uint8_t {
  kLeftX,
  kLeftY,
  kRightX,
  kRightY,
  kLeftTrigger,
  kRightTrigger,
};
inline constexpr int kPadAxisCount = 6;

struct PadState {
  bool connected = false;
  std::uint16_t buttons = 0;  // bit i: PadButton i held
  std::array<std::int16_t, kPadAxisCount> axes{};

  bool Held(PadButton b) const { return (buttons >> static_cast<int>(b)) & 1u; }
  int Axis(PadAxis a) const { return axes[static_cast<int>(a)]; }
};
