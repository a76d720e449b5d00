/*
 * The handler stores the signal's number in a flag that the program polls; zero means none yet.
 */
#include "platform/termination_signals.h"

#include <signal.h>

#include <csignal>

namespace {

volatile std::sig_atomic_t caughtSignal = 0;

void NoteSignal(int signal) {
  if (caughtSignal == 0) caughtSignal = signal;
}

}  // namespace

void CatchTerminationSignals() {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction inherited {};
    if (sigaction(signal, nullptr, &inherited) != 0 || inherited.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets restartable system calls resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(signal, &action, nullptr);
  }
}

std::optional<int> CaughtTerminationSignal() {
  // Read once, so the value tested is the value returned even if a handler runs in between.
  const int signal = caughtSignal;
  if (signal == 0) return std::nullopt;
  return signal;
}

int ExitStatusForSignal(int signal) {
  return signal == SIGINT ? 128 + SIGINT : 0;
}
