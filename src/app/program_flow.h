// The program on one machine from its title: each line of the title leads to its mode or
// screen, and each comes back to the title until the program is to end.
#pragma once

#include "app/command_line.h"
#include "platform/platform.h"

// Runs the title and what it leads to, once the window is open (StartUp), and returns why
// the program is to end. A match on this machine (against the computer, or of the computer
// alone) plays again when Enter or A is pressed after its result, and goes back to the
// title on Backspace or B; a network match begun from the host or join screen goes back to
// the title when it ends. The matches against the computer and of the computer alone take
// the life attempts last chosen on the title (4 until one is chosen).
[[nodiscard]] Leave RunFromTitle(Options options);
