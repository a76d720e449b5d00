// Start-up and the title screen, on which the players pick the display mode and the
// number of life attempts.
#pragma once

#include <variant>

#include "platform/platform.h"

// Everything before the title: window title, random seed, first window. False when no
// window opens (the reason is on stderr).
[[nodiscard]] bool StartUp();
// R on the title: the players want to watch the last match again.
struct WatchLastMatch {
  bool operator==(const WatchLastMatch&) const = default;
};
// The life attempts chosen on the title (1 to 9), or why the program is to end.
using TitleOutcome = std::variant<float, Leave, WatchLastMatch>;
// Shows the title until a life-attempt key is pressed and returns the attempts chosen;
// Start or A on a pad that flies a player chooses 4, like Enter; F, W and S reopen the
// display. Esc, the window's close button or a termination signal leave, as does a display
// that cannot be opened again.
// With `watchKey`, R asks to watch the last match again.
[[nodiscard]] TitleOutcome RunTitleScreen(bool watchKey = false);
// Clears the screen and prints the title's lines.
void DrawTitleLines();
// Opens the full-screen mode at the desktop size StartUp read; false when no display is
// open afterwards.
bool OpenFullScreenMode();
// Forgets the desktop size StartUp kept for the fullscreen mode.
void ForgetDesktopSize();
// The drawing settings that hold for the whole match.
void ApplyMatchDrawingSettings();
