// Start-up and the title screen, on which the players pick the display mode and the
// number of life attempts.
#pragma once

#include <variant>

#include "platform/platform.h"

// Everything before the title: window title, random seed, first window. False when no
// window opens (the reason is on stderr).
[[nodiscard]] bool StartUp();
// The modes the lines below the title's own reach.
enum class TitleMode { kComputer, kDemonstration, kHost, kJoin, kWatchReplay, kOptions };
// The life attempts chosen on the title (1 to 9) for a match on this machine, another mode,
// or why the program is to end.
using TitleOutcome = std::variant<float, Leave, TitleMode>;
// Shows the title until a life-attempt key or a mode's key is pressed and returns the
// choice; Start on a pad that flies a player chooses 4, like Enter, and so does A until
// the d-pad moves the marker; F, W and S reopen the display. Esc, the window's close button
// or a termination signal leave, as does a display that cannot be opened again.
[[nodiscard]] TitleOutcome RunTitleScreen();
// Clears the screen and prints the title's lines.
void DrawTitleLines();
// Prints the modes' lines below the title's, after one empty line.
void DrawTitleModeLines();
// Opens the full-screen mode at the desktop size StartUp read; false when no display is
// open afterwards.
bool OpenFullScreenMode();
// Forgets the desktop size StartUp kept for the fullscreen mode.
void ForgetDesktopSize();
// The drawing settings that hold for the whole match.
void ApplyMatchDrawingSettings();
