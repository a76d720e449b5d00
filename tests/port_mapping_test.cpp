// Opening the host's port through a fake router on 127.0.0.1: never discovery, never any
// address off this machine.
#include "net/port_mapping.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

#include "fake_igd_router.h"

namespace {

using Manner = FakeIgdRouter::Manner;
using State = net::PortMapping::State;

// One port serves as both external and internal port in the request, and it stands in every
// expected line.
constexpr std::uint16_t kPort = 27960;

// The lines a mapping says, from its thread.
struct Heard {
  // Guards lines, which the sink appends to from the mapping's thread while the test may be
  // reading them through Copy.
  std::mutex mutex;
  std::vector<std::pair<State, std::string>> lines;
  // The sink keeps a pointer to this Heard, so the Heard must outlive the mapping it is given to.
  // The tests declare it before the mapping for that reason.
  net::PortMapping::Say Sink() {
    return [this](State state, std::string_view line) {
      std::lock_guard lock(mutex);
      // The view is turned into a string of its own, since the text behind it need not last beyond
      // the call.
      lines.emplace_back(state, std::string(line));
    };
  }
  std::vector<std::pair<State, std::string>> Copy() {
    std::lock_guard lock(mutex);
    return lines;
  }
};

// The state once the router has been asked; a deadline only keeps a broken build from hanging.
State Settled(const net::PortMapping& mapping) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (mapping.state() == State::kAsking && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // If the deadline passed, this is still kAsking, which no test expects, so the caller's
  // comparison fails instead of the run hanging.
  return mapping.state();
}

TEST(PortMapping, EachRouterGetsOneLineAndAMappingMadeIsRemoved) {
  const std::string port = std::to_string(kPort);
  struct Case {
    const char* what;
    std::optional<Manner> manner;  // nothing: no router listens at the URL
    std::string externalAddress;
    State state;
    // Left empty where the line ends in the URL, which is known only once the router exists; the
    // loop fills it in.
    std::string line;  // the one line said
    // A refused request counts as well: "refusing" expects one AddPortMapping and yet kFailed.
    bool added;        // AddPortMapping reached the router
  } cases[] = {
      {"working", Manner::kWorking, "203.0.113.5", State::kMapped,
       "orvandel: players can join at 203.0.113.5:" + port, true},
      {"a lie for an address", Manner::kWorking, "203.0.113.5<b>", State::kMapped,
       "orvandel: the router forwards UDP port " + port +
           " to this machine but gives no external address",
       true},
      {"a router behind another", Manner::kWorking, "100.64.0.9", State::kMapped,
       "orvandel: the router forwards UDP port " + port +
           " to this machine but its address 100.64.0.9 is not on the internet: another router "
           "stands in between",
       true},
      {"an overlong address", Manner::kWorking, std::string(5000, '7'), State::kMapped,
       "orvandel: the router forwards UDP port " + port +
           " to this machine but gives no external address",
       true},
      {"refusing", Manner::kRefusing, "", State::kFailed,
       "orvandel: UDP port " + port +
           " not opened on the router: the router refused: ConflictInMappingEntry (718)",
       true},
      {"junk for a description", Manner::kGarbage, "", State::kFailed,
       "orvandel: UDP port " + port +
           " not opened on the router: the router's description has no internet connection "
           "service",
       false},
      {"junk for HTTP", Manner::kNotHttp, "", State::kFailed, "", false},
      {"junk answers", Manner::kGarbageAnswers, "", State::kMapped,
       "orvandel: the router forwards UDP port " + port +
           " to this machine but gives no external address",
       true},
      {"silent", Manner::kSilent, "", State::kFailed, "", false},
      {"none", std::nullopt, "", State::kFailed, "", false},
  };
  // Not const, because the loop may complete the case's line.
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<FakeIgdRouter> router;
    if (c.manner) router.emplace(*c.manner, c.externalAddress);
    const std::string url = router ? router->DescriptionUrl() : ClosedLoopbackUrl();
    if (c.line.empty())
      c.line =
          "orvandel: UDP port " + port + " not opened on the router: no router answered at " + url;
    // Declared outside the block below, so that it can still be read once the mapping is
    // destroyed.
    Heard heard;
    {
      net::PortMapping mapping({kPort, url}, heard.Sink());
      EXPECT_EQ(Settled(mapping), c.state);
      EXPECT_EQ(mapping.joinAddress(),
                c.line.find("join at") != std::string::npos ? "203.0.113.5:" + port : "");
    }
    // Compared as a whole list after the mapping has gone, so a second line fails the test, even
    // one said during destruction.
    EXPECT_EQ(heard.Copy(), (std::vector<std::pair<State, std::string>>{{c.state, c.line}}));
    if (!router) continue;
    // Taken after the mapping's destructor has run, so that the removal is among the calls.
    const std::vector<FakeIgdRouter::Call> calls = router->Calls();
    ASSERT_EQ(router->CountOf("AddPortMapping"), c.added ? 1 : 0);
    // Only a mapping that was made is removed; after a refusal there is nothing to delete.
    EXPECT_EQ(router->CountOf("DeletePortMapping"), c.state == State::kMapped ? 1 : 0);
    // By reference, because the check for the last call compares addresses with calls.back(),
    // which a copy would not match.
    for (const FakeIgdRouter::Call& call : calls) {
      if (call.action == "AddPortMapping") {
        EXPECT_EQ(call.arguments.at("NewExternalPort"), port);
        EXPECT_EQ(call.arguments.at("NewInternalPort"), port);
        EXPECT_EQ(call.arguments.at("NewProtocol"), "UDP");
        EXPECT_EQ(call.arguments.at("NewInternalClient"), "127.0.0.1");
        EXPECT_EQ(call.arguments.at("NewPortMappingDescription"), "ORVANDEL");
        EXPECT_EQ(call.arguments.at("NewLeaseDuration"),
                  std::to_string(net::kPortMappingLeaseSeconds));
      }
      if (call.action == "DeletePortMapping") {
        EXPECT_EQ(call.arguments.at("NewExternalPort"), port);
        EXPECT_EQ(call.arguments.at("NewProtocol"), "UDP");
        // Removed last: nothing is asked of the router after it.
        EXPECT_EQ(&call, &calls.back());
      }
    }
  }
}

TEST(PortMapping, AHostThatLeavesBeforeTheRouterAnswersHearsNothing) {
  FakeIgdRouter router(Manner::kSilent);
  Heard heard;
  {
    // The router never answers while the owner lives: the constructor cannot have waited
    // for it, and the destructor waits only its bounded time.
    net::PortMapping mapping({kPort, router.DescriptionUrl()}, heard.Sink());
  }
  // The first test waits on the same silent router and hears one kFailed line. Here the owner
  // leaves while the state is still kAsking, and even that line must not be said.
  EXPECT_TRUE(heard.Copy().empty());
  EXPECT_EQ(router.CountOf("AddPortMapping"), 0);
}

TEST(PortMapping, TheProgramAsksOnlyWhenAllowedAndOnlyTheRouterNamed) {
  EXPECT_EQ(net::OpenHostPort(kPort, false), nullptr);
  FakeIgdRouter router(Manner::kWorking);
  const char* before = getenv("ORVANDEL_UPNP_URL");
  // Copied into a string, because the pointer from getenv may no longer be valid after the setenv
  // calls below.
  const std::optional<std::string> kept =
      before ? std::optional<std::string>(before) : std::nullopt;
  // An assertion, not an expectation: if the variable could not be set, the next call might ask
  // whatever router it named before.
  ASSERT_EQ(setenv("ORVANDEL_UPNP_URL", "", 1), 0);
  EXPECT_EQ(net::OpenHostPort(kPort, true), nullptr);  // set but empty: no router is asked
  ASSERT_EQ(setenv("ORVANDEL_UPNP_URL", router.DescriptionUrl().c_str(), 1), 0);
  {
    // The mapping is released at the end of this block, so the removal can be counted right after
    // it.
    const std::unique_ptr<net::PortMapping> mapping = net::OpenHostPort(kPort, true);
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(Settled(*mapping), State::kMapped);
  }
  EXPECT_EQ(router.CountOf("DeletePortMapping"), 1);
  // Being absent and being empty are different states to the program, so a variable that was not
  // set before is unset again and not left empty.
  if (kept)
    setenv("ORVANDEL_UPNP_URL", kept->c_str(), 1);
  else
    unsetenv("ORVANDEL_UPNP_URL");
}

}  // namespace
