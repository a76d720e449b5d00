// The match: one pass per frame until Esc is held, the window is closed or a termination
// signal comes.
#pragma once

#include <array>
#include <cstdint>

#include "game/pilot_actions.h"
#include "platform/platform.h"

struct World;

// Runs one pass; false, with the reason, when the program is to end: Esc held, the close
// button, a termination signal, or one of these on the key-binding screens (F1, F2).
PassOutcome RunFramePass();
// Runs passes until the program is to end, and returns why.
Leave RunFrameLoop();

// The parts of a pass that a network match shares, once the frame's time step, game time,
// detail and effect level are set: the updates, the drawing, the collision and border
// rules, the panel, and the frame shown. `given` holds the two players' actions (ship 1's
// first); without it the keys, pads and computer pilots set them.
void PlayFrame(World& w, const std::array<PilotActions, 2>* given);
// Waits out the rest of a 16 ms frame begun at `lastFrameTime` (a clock reading), raising
// `detail` by the time to spare; returns the frame's length in ms and sets lastFrameTime to
// now.
std::int64_t PaceFrame(std::uint32_t& lastFrameTime, int& detail);
// The wreck-effect level after a step of `stepMs` with keypad + or - held.
float StepEffectLevel(float level, std::int64_t stepMs);
// The detail budget after a step of `stepMs`: lowered for a frame slower than 20 ms.
int LowerDetailAfter(std::int64_t stepMs, int detail);
// The per-second frame statistics the readouts show, with this frame's time step.
void UpdateFrameStatistics(World& w);
// Clears the screen and draws both views and the minimap, changing nothing.
void DrawViewsAndMinimap(World& w);
