// Every screen's way out (Esc, the close button, SIGTERM, SIGINT, SIGHUP) ends the program
// as the executable's entry ends it: the screen gives back its reason to leave, and
// EndProgram tells the other side once and exits with status 0, or 130 after SIGINT. Each
// case runs in a child process (a death test), since a caught signal is the process's own.
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/frame_loop.h"
#include "app/key_binding.h"
#include "app/network_match.h"
#include "app/title_screen.h"
#include "headless_fixture.h"
#include "net/session.h"
#include "net/transport.h"
#include "platform/key_codes.h"
#include "platform/termination_signals.h"

namespace {

using WaysOutTest = HeadlessTest;
using WayOut = std::function<void(HeadlessBackend&)>;

// A connection on which nothing comes but what a test puts there.
class SilentTransport : public net::Transport {
 public:
  void Send(std::span<const std::uint8_t>) override {}
  std::optional<net::TransportEvent> Poll(int) override {
    return std::exchange(incoming, std::nullopt);
  }
  void Leave() override {}
  bool Connected() const override { return true; }
  std::optional<net::TransportEvent> incoming;
};

// Takes the way out at the first wait for a key; later waits tap `before` first, one each.
void AtWait(HeadlessBackend& b, const WayOut& way, std::vector<int> before = {}) {
  b.onIdle = [&way, before, n = std::size_t{0}](HeadlessBackend& x) mutable {
    if (n < before.size()) x.Tap(before[n]);
    if (n++ == before.size()) way(x);
  };
}

// Takes the way out when the first picture is shown.
void AtFirstPicture(HeadlessBackend& b, const WayOut& way) {
  b.onPresent = [&way, n = 0](HeadlessBackend& x) mutable {
    if (n++ == 0) way(x);
  };
}

std::optional<Leave> LeaveOf(const TitleOutcome& outcome) {
  if (const Leave* leave = std::get_if<Leave>(&outcome)) return *leave;
  return std::nullopt;
}

// Runs passes until one ends the match; nothing if three go on.
template <typename Pass>
std::optional<Leave> FirstLeave(Pass pass) {
  for (int i = 0; i < 3; ++i)
    if (PassOutcome outcome = pass(); !outcome) return outcome.leave;
  return std::nullopt;
}

void StartLocalMatch() {
  StartMatch({.display = DisplaySize{1024, 768}});
}

struct Screen {
  const char* name;
  bool escLeaves;  // Esc does nothing on the last key-binding screen
  std::optional<Leave> (*run)(HeadlessBackend& b, const WayOut& way);
};

const Screen kScreens[] = {
    {"the title", true,
     [](HeadlessBackend& b, const WayOut& way) {
       if (!StartUp()) return std::optional<Leave>();
       AtWait(b, way);
       return LeaveOf(RunTitleScreen());
     }},
    {"a key prompt", true,
     [](HeadlessBackend& b, const WayOut& way) {
       StartLocalMatch();
       AtWait(b, way);
       return setKeys(PlayerOf(ShipA()));
     }},
    {"the F3 screen", false,
     [](HeadlessBackend& b, const WayOut& way) {
       StartLocalMatch();
       AtWait(b, way, {49, 50, 51, 52, 53, 54, 55});
       return setKeys(PlayerOf(ShipB()));
     }},
    {"the match", true,
     [](HeadlessBackend& b, const WayOut& way) {
       StartLocalMatch();
       AtFirstPicture(b, way);
       return FirstLeave(RunFramePass);
     }},
    {"a network match", true,
     [](HeadlessBackend& b, const WayOut& way) {
       StartLocalMatch();
       net::Session session(net::Role::kHost, std::make_unique<SilentTransport>(), "test");
       session.BeginMatch({1, 4, 4});
       NetworkMatch match(session);
       AtFirstPicture(b, way);
       return FirstLeave([&match] { return match.RunPass(); });
     }},
    {"the host's wait for a player", true,
     [](HeadlessBackend& b, const WayOut& way) {
       if (!StartUp()) return std::optional<Leave>();
       net::Session session(net::Role::kHost, std::make_unique<SilentTransport>(), "test");
       AtFirstPicture(b, way);
       return AwaitOtherPlayer(session);
     }},
    {"the joiner's wait for the host", true,
     [](HeadlessBackend& b, const WayOut& way) {
       if (!StartUp()) return std::optional<Leave>();
       net::Session session(net::Role::kJoiner, std::make_unique<SilentTransport>(), "test");
       AtFirstPicture(b, way);
       const std::variant<net::Start, Leave> started = AwaitHostStart(session);
       if (const Leave* leave = std::get_if<Leave>(&started)) return std::optional(*leave);
       return std::optional<Leave>();
     }},
};

template <int kSignal>
void Raise(HeadlessBackend& b) {
  std::raise(kSignal);
  b.Release(65);  // an event, which is no key press, so that a wait looks again
}

// The dispositions a program started from a terminal has; the test runner's may differ.
void DefaultDispositions() {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) std::signal(signal, SIG_DFL);
}

TEST_F(WaysOutTest, EveryScreensWayOutEndsTheProgramWithTheStatusItAlwaysHad) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct Way {
    const char* name;
    WayOut take;
    Leave leave;
    int status;
  } ways[] = {
      {"Esc", [](HeadlessBackend& b) { b.Press(kKeyEsc); }, {Leave::Why::kQuit}, 0},
      {"the close button", [](HeadlessBackend& b) { b.RequestClose(); }, {Leave::Why::kClosed}, 0},
      {"SIGTERM", Raise<SIGTERM>, {Leave::Why::kSignal, SIGTERM}, 0},
      {"SIGINT", Raise<SIGINT>, {Leave::Why::kSignal, SIGINT}, 130},
      {"SIGHUP", Raise<SIGHUP>, {Leave::Why::kSignal, SIGHUP}, 0},
  };
  for (const Screen& screen : kScreens) {
    for (const Way& way : ways) {
      if (way.leave.why == Leave::Why::kQuit && !screen.escLeaves) continue;
      SCOPED_TRACE(std::string(way.name) + " on " + screen.name);
      EXPECT_EXIT(
          {
            alarm(10);  // a way out that is not taken ends the child as a failure
            DefaultDispositions();
            CatchTerminationSignals();
            SetUp();
            SetEndHook([] { std::fputs("told the other side\n", stderr); });
            const std::optional<Leave> leave = screen.run(*backend, way.take);
            if (leave != way.leave) std::_Exit(99);
            try {
              EndProgram(*leave);
            } catch (const HeadlessExit& e) {
              std::_Exit(e.status);
            }
          },
          ::testing::ExitedWithCode(way.status), "told the other side");
    }
  }
}

// A host that refuses this program leaves the joiner with status 1, as a failure.
TEST_F(WaysOutTest, AJoinerTheHostRefusesLeavesAsAFailure) {
  ASSERT_TRUE(StartUp());
  auto transport = std::make_unique<SilentTransport>();
  transport->incoming =
      net::TransportEvent{net::TransportEvent::kReceived,
                          net::Encode(net::Refuse{net::RefuseReason::kMatchFull, "test"})};
  net::Session session(net::Role::kJoiner, std::move(transport), "test");
  session.Service(0);
  const std::variant<net::Start, Leave> started = AwaitHostStart(session);
  ASSERT_TRUE(std::holds_alternative<Leave>(started));
  EXPECT_EQ(std::get<Leave>(started), Leave{Leave::Why::kFailed});
  EXPECT_EQ(ExitStatusFor(std::get<Leave>(started)), 1);
}

}  // namespace
