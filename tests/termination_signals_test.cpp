// SIGTERM, SIGINT and SIGHUP end the program wherever it waits, with the status a shell
// expects; an inherited ignored signal stays ignored. Each case runs in a child process
// (a death test), since the handlers and the caught signal are the process's own.
#include "platform/termination_signals.h"

#include <signal.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "headless_fixture.h"

namespace {

using TerminationSignalsTest = HeadlessTest;

// The dispositions a program started from a terminal has; the test runner's may differ.
void DefaultDispositions() {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) std::signal(signal, SIG_DFL);
}

// Ends the child with the status the program's exit asked for.
void ExitAsTheProgramWould(const std::function<void()>& wait) {
  try {
    wait();
  } catch (const HeadlessExit& e) {
    std::_Exit(e.status);
  }
  std::_Exit(99);  // the wait returned: the signal was not acted on
}

TEST(ExitStatusForSignal, PoliteRequestsEndWithZeroCtrlCWith130) {
  EXPECT_EQ(ExitStatusForSignal(SIGTERM), 0);
  EXPECT_EQ(ExitStatusForSignal(SIGHUP), 0);
  EXPECT_EQ(ExitStatusForSignal(SIGINT), 130);
}

TEST_F(TerminationSignalsTest, EachSignalEndsEveryKindOfWaitWithItsStatus) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Each wait gets the signal while it waits.
  struct Wait {
    const char* name;
    void (*run)(HeadlessBackend& b, int signal);
  } waits[] = {
      // The title and key-binding screens wait for a key that does not come: the signal
      // arrives with a key release, which is no press.
      {"AwaitKey",
       [](HeadlessBackend& b, int signal) {
         b.onIdle = [signal](HeadlessBackend& b2) {
           std::raise(signal);
           b2.Release(65);
         };
         AwaitKey();
       }},
      {"AwaitKeyOrClose",
       [](HeadlessBackend& b, int signal) {
         b.onIdle = [signal](HeadlessBackend& b2) {
           std::raise(signal);
           b2.Release(65);
         };
         AwaitKeyOrClose();
       }},
      // The match: the signal comes while a frame is shown, or between two frames.
      {"Flip",
       [](HeadlessBackend& b, int signal) {
         b.onPresent = [signal](HeadlessBackend&) { std::raise(signal); };
         Flip(0);
       }},
      {"IsDown",
       [](HeadlessBackend&, int signal) {
         std::raise(signal);
         IsDown(27);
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
            ExitAsTheProgramWould([&] { wait.run(*backend, signal); });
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
          if (AwaitKey() != 49) std::_Exit(98);
          std::raise(c.caught);  // the others are still caught
          ExitAsTheProgramWould([] { Flip(0); });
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
