// Start-up and the title screen, on which the players pick the display mode and the
// number of life attempts.
#pragma once

// Everything before the title: window title, random seed, first window.
void StartUp();
// Shows the title until a life-attempt key is pressed and returns the attempts chosen
// (1 to 9); Start or A on a pad that flies a player chooses 4, like Enter; F, W and S
// reopen the display; Esc or the window's close button ends the program.
float RunTitleScreen();
// Clears the screen and prints the title's lines.
void DrawTitleLines();
// Opens the full-screen mode at the desktop size StartUp read.
void OpenFullScreenMode();
// Forgets the desktop size StartUp kept for the fullscreen mode.
void ForgetDesktopSize();
// The drawing settings that hold for the whole match.
void ApplyMatchDrawingSettings();
