// The match: one pass per frame until Esc is held or the window is closed.
#pragma once

// Runs one pass; returns false when the players asked to leave.
bool RunFramePass();
// Runs passes until the players leave.
void RunFrameLoop();
