/*
 * Turns one pad reading into action flags, each the OR of its buttons and analogue inputs. Nothing
 * is kept between calls, and opposite inputs are not cancelled: left and right together set both
 * turn flags.
 */
#include "game/pad_actions.h"

bool PastHalfPositive(int value) {
  // Widened before doubling, so no int overflows; 16384 is the first value to pass.
  return 2 * static_cast<long long>(value) > 32767;
}

bool PastHalfNegative(int value) {
  // -16384 doubles to exactly -32768 and fails; -16385 passes.
  return 2 * static_cast<long long>(value) < -32768;
}

PilotActions PadActions(const PadState& pad) {
  PilotActions a;
  if (!pad.connected) return a;
  const int x = pad.Axis(PadAxis::kLeftX), y = pad.Axis(PadAxis::kLeftY);
  using B = PadButton;
  a.Set(PilotAction::kThrust, pad.Held(B::kDpadUp) || PastHalfNegative(y) ||
                                  PastHalfPositive(pad.Axis(PadAxis::kRightTrigger)));
  a.Set(PilotAction::kCentering, pad.Held(B::kDpadDown) || PastHalfPositive(y) ||
                                     PastHalfPositive(pad.Axis(PadAxis::kLeftTrigger)));
  a.Set(PilotAction::kTurnAnticlockwise, pad.Held(B::kDpadLeft) || PastHalfNegative(x));
  a.Set(PilotAction::kTurnClockwise, pad.Held(B::kDpadRight) || PastHalfPositive(x));
  a.Set(PilotAction::kLaser, pad.Held(B::kA) || pad.Held(B::kRightShoulder));
  a.Set(PilotAction::kRockets, pad.Held(B::kX) || pad.Held(B::kLeftShoulder));
  a.Set(PilotAction::kBomb, pad.Held(B::kB) || pad.Held(B::kY));
  return a;
}
