// SIGTERM, SIGINT and SIGHUP end every wait of the platform with a reason to leave, which
// asks for the status a shell expects; an inherited ignored signal stays ignored. Each case
// runs in a child process (a death test), since the handlers and the caught signal are the
// process's own.
#include "platform/termination_signals.h"

#include <signal.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <variant>

#include "headless_fixture.h"

namespace {

using TerminationSignalsTest = HeadlessTest;

// The dispositions a program started from a terminal has; the test runner's may differ.
void DefaultDispositions() {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) std::signal(signal, SIG_DFL);
}

// Ends the child with the status the reason to leave asks for; 99 without one.
[[noreturn]] void ExitAsTheProgramWould(const std::optional<Leave>& leave) {
  std::_Exit(leave ? ExitStatusFor(*leave) : 99);
}

// The reason a wait for a key ended with, if not a key.
std::optional<Leave> LeaveOf(const KeyOrLeave& awaited) {
  if (const Leave* leave = std::get_if<Leave>(&awaited)) return *leave;
  return std::nullopt;
}

TEST(ExitStatusForSignal, PoliteRequestsEndWithZeroCtrlCWith130) {
  EXPECT_EQ(ExitStatusForSignal(SIGTERM), 0);
  EXPECT_EQ(ExitStatusForSignal(SIGHUP), 0);
  EXPECT_EQ(ExitStatusForSignal(SIGINT), 130);
}

TEST_F(TerminationSignalsTest, EachSignalEndsEveryKindOfWaitAsAReasonToLeave) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Each wait gets the signal while it waits, and gives back the reason to leave it made.
  struct Wait {
    const char* name;
    std::optional<Leave> (*run)(HeadlessBackend& b, int signal);
  } waits[] = {
      // The title and key-binding screens wait for a key that does not come: the signal
      // arrives with a key release, which is no press.
      {"AwaitKey",
       [](HeadlessBackend& b, int signal) {
         b.onIdle = [signal](HeadlessBackend& b2) {
           std::raise(signal);
           b2.Release(65);
         };
         return LeaveOf(AwaitKey());
       }},
      {"AwaitKeyOrClose",
       [](HeadlessBackend& b, int signal) {
         b.onIdle = [signal](HeadlessBackend& b2) {
           std::raise(signal);
           b2.Release(65);
         };
         return LeaveOf(AwaitKeyOrClose());
       }},
      // A key that comes with the signal does not hide it.
      {"AwaitKeyPadOrClose",
       [](HeadlessBackend& b, int signal) {
         b.onIdle = [signal](HeadlessBackend& b2) {
           std::raise(signal);
           b2.Tap(13);
         };
         return LeaveOf(AwaitKeyPadOrClose());
       }},
      // The match: the signal comes while a frame is shown, or between two frames, and the
      // next look for a reason to leave finds it, before a close request.
      {"Flip",
       [](HeadlessBackend& b, int signal) {
         b.onPresent = [signal](HeadlessBackend& b2) {
           std::raise(signal);
           b2.RequestClose();
         };
         Flip(0);
         return LeaveRequested();
       }},
      {"IsDown",
       [](HeadlessBackend&, int signal) {
         std::raise(signal);
         IsDown(27);
         return LeaveRequested();
       }},
  };
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    for (const Wait& wait : waits) {
      SCOPED_TRACE(std::string(strsignal(signal)) + " in " + wait.name);
      OpenDisplay(64, 48, 0, 60, 0);
      EXPECT_EXIT(
          {
            DefaultDispositions();
            CatchTerminationSignals();
            const std::optional<Leave> leave = wait.run(*backend, signal);
            if (leave != Leave{Leave::Why::kSignal, signal}) std::_Exit(98);
            ExitAsTheProgramWould(leave);
          },
          ::testing::ExitedWithCode(ExitStatusForSignal(signal)), "");
    }
  }
}

TEST_F(TerminationSignalsTest, AnIgnoredSignalStaysIgnored) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    int ignored, caught;
  } cases[] = {{SIGINT, SIGTERM}, {SIGHUP, SIGINT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(strsignal(c.ignored));
    EXPECT_EXIT(
        {
          DefaultDispositions();
          std::signal(c.ignored, SIG_IGN);  // as nohup, or a script's background job, leaves it
          CatchTerminationSignals();
          std::raise(c.ignored);
          backend->TapWhenWaiting({49});
          if (AwaitKey() != KeyOrLeave{49}) std::_Exit(98);
          if (LeaveRequested()) std::_Exit(97);
          std::raise(c.caught);  // the others are still caught
          Flip(0);
          ExitAsTheProgramWould(LeaveRequested());
        },
        ::testing::ExitedWithCode(ExitStatusForSignal(c.caught)), "");
  }
}

TEST_F(TerminationSignalsTest, ASecondSignalEndsTheProcessAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Should the program stall after the first signal, the second one is not caught.
  EXPECT_EXIT(
      {
        DefaultDispositions();
        CatchTerminationSignals();
        std::raise(SIGTERM);
        std::raise(SIGTERM);
        std::_Exit(97);
      },
      ::testing::KilledBySignal(SIGTERM), "");
}

}  // namespace
