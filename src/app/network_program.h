// The program in a network match: it hosts or joins, shows the title, starts the match the
// host chose, and plays it to its end.
#pragma once

#include <string_view>

#include "app/command_line.h"

// Runs the whole network program once the backend is in use, printing `openedLine` once its
// window is open; never returns when the program ends from a screen. Returns the exit status
// when the match could not begin.
int PlayOverNetwork(const NetworkOptions& options, std::string_view openedLine);
