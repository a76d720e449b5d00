// The match: one pass per frame until Esc is held, the window is closed or a termination
// signal comes.
#pragma once

#include <array>
#include <cstdint>
#include <variant>

#include "game/pilot_actions.h"
#include "platform/platform.h"

struct World;

// Runs one pass; false, with the reason, when the program is to end: Esc held, the close
// button, a termination signal, or one of these on the key-binding screens (F1, F2).
PassOutcome RunFramePass();
// What the players chose once the match showed its result texts.
enum class AfterResult { kAnotherMatch, kTitle };
using MatchOutcome = std::variant<Leave, AfterResult>;
// Runs passes until the program is to end, and returns why; once the result texts show,
// Enter (A on a pad) asks for another match and Backspace (B) for the title.
MatchOutcome RunMatch();

// The parts of a pass that a network match shares, once the frame's time step, game time,
// detail and effect level are set: the rules, the drawing, the panel, and the frame shown.
// `given` holds the two players' actions (ship 1's first); without it the keys, pads and
// computer pilots set them.
void PlayFrame(World& w, const std::array<PilotActions, 2>* given);
// Waits out the rest of a 16 ms frame begun at `lastFrameTime` (a clock reading), raising
// `detail` by the time to spare; returns the frame's length in ms and sets lastFrameTime to
// now.
std::int64_t PaceFrame(std::uint32_t& lastFrameTime, int& detail);
// The wreck-effect level after a step of `stepMs` with keypad + or - held.
float StepEffectLevel(float level, std::int64_t stepMs);
// Slow motion on or off: the time scale after F12.
float ToggleSlowMotion(float timeScale);

// How a frame's time step is measured, alike for the local and the network frame.
struct FramePace {
  int detail = 16384;
  float timeScale = 1.0f;
  float effect = 1.0f;
};
// Paces the frame (PaceFrame), toggles slow motion on F12, scales the step (at most
// `longest` ms of real time) by it and steps the effect level by it. With `keys` false the
// F12 and keypad presses are dropped and the pace's slow motion and effect stay.
std::int64_t PaceStep(std::uint32_t& lastFrameTime, FramePace& pace, std::int64_t longest,
                      bool keys);

// The per-second frame statistics the readouts show, with this frame's time step.
void UpdateFrameStatistics(World& w);
// Clears the screen and draws both views and the minimap, changing nothing.
void DrawViewsAndMinimap(World& w);
