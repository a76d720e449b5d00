// Ending on SIGTERM, SIGINT and SIGHUP wherever the program waits. The handlers only note the
// signal. The platform's front end reports it as a reason to leave wherever one is looked
// for (every frame, and at least every 100 ms while it waits for a key); the screen or the
// match returns it to the executable's entry, which ends the program as it ends on Esc:
// through the backend's exit, which gives a full-screen mode back to the desktop.
#pragma once

#include <optional>

// Installs the handlers; the executable's entry calls it once, before the first window. A
// signal that the process inherited as ignored stays ignored: a program started with nohup,
// or in the background by a script, is not meant to end on it. Each handler catches one
// signal: a second one of the same kind ends the process at once, should the first stall.
void CatchTerminationSignals();

// The first termination signal caught, or none while none was.
std::optional<int> CaughtTerminationSignal();

// 0 for SIGTERM and SIGHUP (a polite request, a session that ends), 128 + 2 = 130 for SIGINT
// (Ctrl+C in a terminal), as shells report an interrupted command.
int ExitStatusForSignal(int signal);
