// The fixed gamepad layout: what a pad's buttons, sticks and triggers ask of a ship.
//   turn:      d-pad left/right, or the left stick more than half way left/right;
//   thrust:    d-pad up, the left stick more than half way up, or the right trigger more
//              than half way;
//   centering: d-pad down, the left stick more than half way down, or the left trigger
//              more than half way;
//   laser: A or the right shoulder; rockets: X or the left shoulder; bomb: B or Y.
// A pad that is not connected asks for nothing. Any axis value is safe.
#pragma once

#include "game/pilot_actions.h"
#include "platform/pad_state.h"

PilotActions PadActions(const PadState& pad);

// Whether an axis value is more than half way out on the positive or the negative side;
// each side is measured against its own end (32767 and -32768).
bool PastHalfPositive(int value);
bool PastHalfNegative(int value);
