// The match: one pass per frame until Esc is held or the window is closed.
#pragma once

// Runs one pass; returns false when the players asked to leave.
bool RunFramePass();
// The status bars, readouts and panel texts over the whole screen, in the mask blend the
// texts need; the pass calls it after the views, the collision and the border.
void DrawPanel();
// Runs passes until the players leave.
void RunFrameLoop();
