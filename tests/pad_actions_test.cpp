// The gamepad layout on its own: pad states against the seven actions.
#include "game/pad_actions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using A = PilotAction;

// Actions that are not listed stay as PilotActions starts them, so a row of the table names only
// what must be on.
PilotActions Only(std::initializer_list<A> actions) {
  PilotActions out;
  for (A a : actions) out.Set(a, true);
  return out;
}

// Axes that are not named keep the defaults of PadState, and an axis listed twice takes its last
// value. Both lists may be left out, so Pad() is a connected pad with nothing added.
PadState Pad(std::initializer_list<PadButton> buttons = {},
             std::initializer_list<std::pair<PadAxis, int>> axes = {}) {
  PadState pad;
  pad.connected = true;
  // The enumerator is the bit number in the mask, so it has to stay below 16 for the bit to
  // survive the cast.
  for (PadButton b : buttons) pad.buttons |= static_cast<std::uint16_t>(1u << static_cast<int>(b));
  // The values come as int so that rows can hold plain literals; they must lie within -32768 to
  // 32767 to pass the cast unchanged.
  for (auto [axis, value] : axes)
    pad.axes[static_cast<int>(axis)] = static_cast<std::int16_t>(value);
  return pad;
}

TEST(PadActionsTest, ButtonsSticksAndTriggers) {
  using B = PadButton;
  using X = PadAxis;
  // Up and left are the negative ends of the stick axes. A push acts only beyond half of its own
  // side's range: 16384 is above 16383.5 and acts, while -16384 is exactly half and does not.
  const struct {
    std::string name;
    PadState pad;
    PilotActions expected;
  } cases[] = {
      {"nothing held", Pad(), {}},
      {"d-pad up", Pad({B::kDpadUp}), Only({A::kThrust})},
      {"d-pad down", Pad({B::kDpadDown}), Only({A::kCentering})},
      {"d-pad left", Pad({B::kDpadLeft}), Only({A::kTurnAnticlockwise})},
      {"d-pad right", Pad({B::kDpadRight}), Only({A::kTurnClockwise})},
      {"A", Pad({B::kA}), Only({A::kLaser})},
      {"right shoulder", Pad({B::kRightShoulder}), Only({A::kLaser})},
      {"X", Pad({B::kX}), Only({A::kRockets})},
      {"left shoulder", Pad({B::kLeftShoulder}), Only({A::kRockets})},
      {"B", Pad({B::kB}), Only({A::kBomb})},
      {"Y", Pad({B::kY}), Only({A::kBomb})},
      {"Start, Back ask nothing of the ship", Pad({B::kStart, B::kBack}), {}},
      {"every button",
       Pad({B::kA, B::kB, B::kX, B::kY, B::kDpadUp, B::kDpadDown, B::kDpadLeft, B::kDpadRight}),
       PilotActions{0x7F}},
      // Half way is 16383.5 on the positive side and 16384 on the negative one.
      {"stick right just under half", Pad({}, {{X::kLeftX, 16383}}), {}},
      {"stick right just over half", Pad({}, {{X::kLeftX, 16384}}), Only({A::kTurnClockwise})},
      {"stick left at half", Pad({}, {{X::kLeftX, -16384}}), {}},
      {"stick left just over half", Pad({}, {{X::kLeftX, -16385}}), Only({A::kTurnAnticlockwise})},
      {"stick up just under half", Pad({}, {{X::kLeftY, -16384}}), {}},
      {"stick up just over half", Pad({}, {{X::kLeftY, -16385}}), Only({A::kThrust})},
      {"stick down just under half", Pad({}, {{X::kLeftY, 16383}}), {}},
      {"stick down just over half", Pad({}, {{X::kLeftY, 16384}}), Only({A::kCentering})},
      {"stick to the far corner", Pad({}, {{X::kLeftX, -32768}, {X::kLeftY, -32768}}),
       Only({A::kThrust, A::kTurnAnticlockwise})},
      {"right trigger just under half", Pad({}, {{X::kRightTrigger, 16383}}), {}},
      {"right trigger just over half", Pad({}, {{X::kRightTrigger, 16384}}), Only({A::kThrust})},
      {"left trigger just under half", Pad({}, {{X::kLeftTrigger, 16383}}), {}},
      {"left trigger just over half", Pad({}, {{X::kLeftTrigger, 16384}}), Only({A::kCentering})},
      {"triggers pulled below their rest",
       Pad({}, {{X::kLeftTrigger, -32768}, {X::kRightTrigger, -32768}}),
       {}},
      {"right stick does nothing", Pad({}, {{X::kRightX, 32767}, {X::kRightY, -32768}}), {}},
  };
  // The whole mask is compared, so an action too many fails a row just as a missing one does.
  for (const auto& c : cases) EXPECT_EQ(PadActions(c.pad).bits, c.expected.bits) << c.name;
}

TEST(PadActionsTest, APadThatIsNotConnectedAsksNothing) {
  // Connected, this pad would ask for laser, thrust and a clockwise turn, so the zero below can
  // come only from the cleared flag.
  PadState pad = Pad({PadButton::kA, PadButton::kDpadUp}, {{PadAxis::kLeftX, 32767}});
  pad.connected = false;
  EXPECT_EQ(PadActions(pad).bits, 0);
}

}  // namespace
