// The match: one pass per frame until Esc is held or the window is closed.
#pragma once

#include <array>

#include "game/pilot_actions.h"

struct World;

// Runs one pass; returns false when the players asked to leave.
bool RunFramePass();
// Runs passes until the players leave.
void RunFrameLoop();

// The parts of a pass that a network match shares, once the frame's time step, game time,
// detail and effect level are set: the updates, the drawing, the collision and border
// rules, the panel, and the frame shown. `given` holds the two players' actions (ship 1's
// first); without it the keys, pads and computer pilots set them.
void PlayFrame(World& w, const std::array<PilotActions, 2>* given);
// The per-second frame statistics the readouts show, with this frame's time step.
void UpdateFrameStatistics(World& w);
// Clears the screen and draws both views and the minimap, changing nothing.
void DrawViewsAndMinimap(World& w);
