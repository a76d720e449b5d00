// Finding hosts on the local network, on loopback only: queries go to 127.255.255.255.
#include "net/discovery.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "app/network_screens.h"
#include "app/settings.h"
#include "app/title_screen.h"
#include "headless_fixture.h"
#include "net/packet.h"
#include "net/transport.h"
#include "platform/key_codes.h"

namespace {

constexpr const char* kLoopbackBroadcast = "127.255.255.255";

// Copies the text without a terminator. A literal becomes a string_view by its length up to the
// first zero byte, so bytes given this way cannot include a zero.
std::vector<std::uint8_t> Bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

// An answer that is encoded and parsed again must come back equal, and each damaged form must give
// nothing. The encoder repairs what it is given, as with a 40-character name cut to 32, while the
// parser refuses bad bytes and does not repair them.
TEST(DiscoveryAnswer, RoundTripAndMalformedAnswers) {
  const net::DiscoveryAnswer answer{"box", "1.2.3", 27961};
  const std::vector<std::uint8_t> good = net::EncodeDiscoveryAnswer(answer);
  EXPECT_EQ(net::ParseDiscoveryAnswer(good), answer);
  // Too long a name is cut, characters outside printable ASCII become '?'.
  EXPECT_EQ(net::ParseDiscoveryAnswer(
                net::EncodeDiscoveryAnswer({std::string(40, 'n') + "\n", "v\x01", 1})),
            (net::DiscoveryAnswer{std::string(32, 'n'), "v?", 1}));
  // Each change is made to a fresh copy of the good answer, so a refusal can only come from that
  // one change.
  const auto with = [&](const std::function<void(std::vector<std::uint8_t>&)>& change) {
    std::vector<std::uint8_t> bytes = good;
    change(bytes);
    return bytes;
  };
  // The offsets follow the encoded layout: the magic first, the port in bytes 5 and 6, the name's
  // length in byte 7 and the name from byte 8. A new field before the name would shift them all.
  // The query is in the list as well, since it must not be taken for an answer. That row takes
  // begin and end from two calls, which works only while both spans view the same bytes.
  const std::vector<std::uint8_t> bad[] = {
      {},
      {net::DiscoveryQuery().begin(), net::DiscoveryQuery().end()},
      Bytes("ORVN!"),
      with([](auto& b) { b[0] = 'X'; }),          // not the magic
      with([](auto& b) { b[5] = 0, b[6] = 0; }),  // port 0
      with([](auto& b) { b[7] = 200; }),          // the name runs past the end
      with([](auto& b) { b[7] = 0; }),            // no name
      with([](auto& b) { b.push_back(0); }),      // bytes after the version
      with([](auto& b) { b.pop_back(); }),        // the version cut short
      with([](auto& b) { b[8] = '\n'; }),         // a control character
      with([](auto& b) { b[8] = 0xC3; }),         // not ASCII
  };
  for (const auto& bytes : bad) EXPECT_EQ(net::ParseDiscoveryAnswer(bytes), std::nullopt);
}

// The query must match in full: one byte fewer or one more and it is not a query.
TEST(DiscoveryQuery, OnlyTheQueryIsOne) {
  const std::span<const std::uint8_t> query = net::DiscoveryQuery();
  EXPECT_TRUE(net::IsDiscoveryQuery(query));
  EXPECT_FALSE(net::IsDiscoveryQuery(query.first(query.size() - 1)));
  std::vector<std::uint8_t> longer(query.begin(), query.end());
  longer.push_back(0);
  EXPECT_FALSE(net::IsDiscoveryQuery(longer));
}

// A UDP port free on loopback now.
std::uint16_t FreePort() {
  const int s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is still 0 here, which makes the kernel pick an unused one; getsockname then reads
  // back which it was.
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  // Closed again so that the caller can bind the same port.
  close(s);
  return ntohs(a.sin_port);
}

// Opens a listening host. On failure it records the error text but still returns the null pointer,
// so callers assert on the result before using it.
std::unique_ptr<net::Transport> Host(std::uint16_t port) {
  std::string error;
  auto host = net::Listen(port, {}, error);
  EXPECT_NE(host, nullptr) << error;
  return host;
}

// Asks on the ports until `count` hosts answered (or a few seconds passed), letting the
// hosts answer in between.
std::vector<net::FoundHost> Discover(std::initializer_list<std::uint16_t> ports,
                                     std::initializer_list<net::Transport*> hosts,
                                     std::size_t count, const std::function<void()>& between = {}) {
  net::DiscoveryProbe probe;
  // The probe keeps what it has found between calls, so the loop can drop the result of
  // Collect(20) and read the whole list here and at the end with Collect(0).
  for (int round = 0; round < 100 && probe.Collect(0).size() < count; ++round) {
    // Asks in rounds 0, 20, 40, 60 and 80, so a query or an answer that is lost gets another
    // chance without a datagram every round.
    if (round % 20 == 0) {
      for (std::uint16_t port : ports) EXPECT_TRUE(probe.Ask(kLoopbackBroadcast, port));
    }
    // The hosts run on this same thread and can answer only while they are polled; without this
    // the probe would wait for nothing.
    for (net::Transport* host : hosts) host->Poll(5);
    if (between) between();
    probe.Collect(20);
  }
  return probe.Collect(0);
}

TEST(DiscoveryOnLoopback, HostsAreFoundWithTheirNameVersionAndPort) {
  const std::uint16_t port1 = FreePort(), port2 = FreePort();
  const auto host1 = Host(port1);
  const auto host2 = Host(port2);
  ASSERT_TRUE(host1 && host2);
  const std::vector<net::FoundHost> found = Discover({port1, port2}, {host1.get(), host2.get()}, 2);
  ASSERT_EQ(found.size(), 2u);
  std::vector<std::uint16_t> ports;
  // Both hosts share one address, name and version, so only the port tells them apart. Answers may
  // arrive in either order, hence the sort before the comparison.
  for (const net::FoundHost& h : found) {
    EXPECT_EQ(h.address, "127.0.0.1");
    EXPECT_EQ(h.answer.name, net::LocalHostName());
    EXPECT_EQ(h.answer.version, ORVANDEL_VERSION);
    ports.push_back(h.answer.port);
  }
  std::sort(ports.begin(), ports.end());
  EXPECT_EQ(ports, (std::vector<std::uint16_t>{std::min(port1, port2), std::max(port1, port2)}));
}

TEST(DiscoveryOnLoopback, AMalformedAnswerIsIgnored) {
  // Something on the port answers every datagram with bytes that are no answer.
  const std::uint16_t port = FreePort();
  const int liar = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  a.sin_port = htons(port);
  ASSERT_EQ(bind(liar, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  int answered = 0;
  const std::function<void()> lie = [&] {
    pollfd p{liar, POLLIN, 0};
    // A timeout of 0 takes what is already waiting and returns at once, so the probe's loop is not
    // held up.
    while (poll(&p, 1, 0) > 0) {
      std::uint8_t buffer[64];
      sockaddr_in from{};
      socklen_t n = sizeof from;
      if (recvfrom(liar, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &n) < 0)
        break;
      // Starts like a real answer, but the length byte promises a name of 9 characters and only 8
      // follow.
      const std::vector<std::uint8_t> junk = Bytes("ORVN!\x6D\x39\x09nameless");
      sendto(liar, junk.data(), junk.size(), 0, reinterpret_cast<sockaddr*>(&from), n);
      ++answered;
    }
  };
  // No host can be found, so the count of 1 is never reached and all 100 rounds run, with the
  // false answers sent in between.
  EXPECT_TRUE(Discover({port}, {}, 1, lie).empty());
  // Without this check the empty list could simply mean that no query ever reached the socket.
  EXPECT_GT(answered, 0);
  close(liar);
}

class JoinScreenTest : public HeadlessTest {};

TEST_F(JoinScreenTest, TheJoinScreenListsAHostFoundAndTheRecentOnesAndJoinsTheOneChosen) {
  ASSERT_TRUE(StartUp());
  LoadSettings(std::nullopt);
  CurrentSettings().recentHosts = {"example.org:1234"};
  const std::uint16_t port = FreePort();
  const auto host = Host(port);
  ASSERT_TRUE(host);
  using Frame = std::function<void(HeadlessBackend&)>;
  // Each case starts from the same list, the found host first and the recent one after it, and
  // leaves it by key, pad, typing or pasting. Typed input goes in over several frames, so that a
  // correction acts on text already entered.
  struct Case {
    const char* what;
    std::vector<Frame> frames;  // one a frame, once the host is listed
    std::string host;
    std::uint16_t port;
  } cases[] = {
      {"the first listed: the host found",
       {[](HeadlessBackend& b) { b.Tap(kKeyDown), b.Tap(kKeyEnter); }},
       "127.0.0.1",
       port},
      {"down twice: the recent host",
       {[](HeadlessBackend& b) {
         b.TapPad(1, PadButton::kDpadDown), b.TapPad(1, PadButton::kDpadDown);
         b.TapPad(1, PadButton::kA);
       }},
       "example.org",
       1234},
      {"typed, with a mistake taken back",
       {[](HeadlessBackend& b) { b.Type("10.1.2.3x"); },
        [](HeadlessBackend& b) { b.Tap(kKeyBackspace); },
        [](HeadlessBackend& b) { b.Type(":99"), b.Tap(kKeyEnter); }},
       "10.1.2.3",
       99},
      {"pasted",
       {[](HeadlessBackend& b) {
          // The clipboard is filled before the keys arrive. Key 17 stays down for the rest of this
          // frame and is released at the start of the next step, before Enter.
          b.clipboard = "box.lan:4000";
          b.Press(17), b.Tap('V');
        },
        [](HeadlessBackend& b) { b.Release(17), b.Tap(kKeyEnter); }},
       "box.lan",
       4000},
  };
  backend->ConnectPad(1, "pad");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Argb> noneFound;
    std::size_t next = 0;
    int frames = 0;
    // ChooseHostToJoin does not return until a choice is made, so everything else has to happen in
    // this callback: polling the host, watching the screen and pressing the keys.
    backend->onPresent = [&](HeadlessBackend& b) {
      host->Poll(5);
      // The line below the heading shows "none found yet" until the host is listed there.
      const std::vector<Argb> line = Pixels({0, 30, 400, 10});
      if (noneFound.empty()) noneFound = line;
      // No input is sent until the line has changed from its first look. Pressed earlier, Down
      // would act on a list without the found host, and the cases that count entries would choose
      // the wrong one.
      if (line != noneFound && next < c.frames.size()) c.frames[next++](b);
      if (++frames == 1000) b.Tap(kKeyEsc);  // never found: the test fails, not hangs
    };
    const JoinOutcome outcome = ChooseHostToJoin(port, kLoopbackBroadcast, "");
    // If the host never appears, the Esc above makes the screen return std::monostate, and the
    // test stops here.
    ASSERT_TRUE(std::holds_alternative<JoinChoice>(outcome));
    EXPECT_EQ(std::get<JoinChoice>(outcome).host, c.host);
    EXPECT_EQ(std::get<JoinChoice>(outcome).port, c.port);
  }
}

TEST_F(JoinScreenTest, EscOrBGoBackAndTheClosButtonLeaves) {
  ASSERT_TRUE(StartUp());
  LoadSettings(std::nullopt);
  struct Case {
    std::function<void(HeadlessBackend&)> press;
    bool back;
  } cases[] = {
      {[](HeadlessBackend& b) { b.Tap(kKeyEsc); }, true},
      {[](HeadlessBackend& b) { b.TapPad(1, PadButton::kB); }, true},
      {[](HeadlessBackend& b) { b.RequestClose(); }, false},
  };
  backend->ConnectPad(1, "pad");
  for (const Case& c : cases) {
    backend->onPresent = [&](HeadlessBackend& b) {
      c.press(b);
      // The press is sent on the first frame only; later frames run without a callback.
      b.onPresent = nullptr;
    };
    const JoinOutcome outcome = ChooseHostToJoin(FreePort(), kLoopbackBroadcast, "");
    // Going back and leaving the program are different outcomes, and each case checks that it got
    // the one and not the other.
    EXPECT_EQ(std::holds_alternative<std::monostate>(outcome), c.back);
    EXPECT_EQ(std::holds_alternative<Leave>(outcome), !c.back);
  }
}

TEST(DiscoveryAddress, TestsAskOnLoopbackAndABadAddressAsksNowhere) {
  // The fixture sets it for every headless test; here it is set by hand.
  setenv("ORVANDEL_DISCOVERY_BROADCAST", kLoopbackBroadcast, 1);
  EXPECT_EQ(DiscoveryBroadcastAddress(), kLoopbackBroadcast);
  // 256 does not fit in one part of an IPv4 address. The result must be an empty address and a
  // message on stderr, not a fallback to some other network.
  setenv("ORVANDEL_DISCOVERY_BROADCAST", "255.255.255.256", 1);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(DiscoveryBroadcastAddress(), "");
  EXPECT_NE(::testing::internal::GetCapturedStderr(), "");
  // The environment belongs to the whole process, so the loopback address is put back for the
  // tests that run after this one.
  setenv("ORVANDEL_DISCOVERY_BROADCAST", kLoopbackBroadcast, 1);
}

}  // namespace
