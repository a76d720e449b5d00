/*
 * Takes a player from the title to a connected session, as host or joiner, and hands it to
 * PlayNetworkMatch. Hosting opens the port first, services the session until the other side
 * agrees, then sends the start values. Joining goes round between a list of hosts and a timed
 * search for the chosen one, carrying the reason for a failure back to the list as text. Both set
 * hooks that share ownership of the session: EndSession must clear them when the program goes on
 * without it, while they stay set when the program is to end, so that the other side is told.
 */
#include "app/network_screens.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "app/network_match.h"
#include "app/network_program.h"
#include "app/settings.h"
#include "net/packet.h"
#include "net/port_mapping.h"
#include "net/session.h"
#include "net/transport.h"
#include "platform/audio_output.h"
#include "platform/key_codes.h"
#include "platform/numeric.h"

namespace {

constexpr int kKeyControl = 17;
constexpr std::uint32_t kAskEveryMs = 1000;
// The screen's text says "30 SECONDS" on its own, so a change here needs one there too.
constexpr std::int64_t kLookForHostMs = 30000;
// The limit of one try. Esc and the close button are looked at between tries, so this also bounds
// how long they wait for an answer.
constexpr int kTryConnectMs = 1000;
constexpr std::size_t kMostTypedChars = 261;  // a 253-character name, ':' and a port

// A steady clock, so that setting the system's time can neither stretch nor cut short the search
// for a host.
std::int64_t RealMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Draws a whole screen afresh, line i at y = 10 * i. Blend 1 holds for the text alone; 3 is set
// again for whatever is drawn next.
void ShowLines(const std::vector<std::string>& lines) {
  Cls();
  SetBlend(1);
  SetColor(255, 255, 255);
  float y = 0;
  for (const std::string& line : lines) {
    PrintText(line, 0, y);
    y += 10;
  }
  Flip(-1);
  SetBlend(3);
}

// Esc on the keyboard or B on a pad: back to the screen before.
bool BackAsked() {
  return PressCount(kKeyEsc) + PadPressCount(PadButton::kB) > 0;
}

// The hooks a session set are cleared and the other side told, when the program goes on
// without the session.
void EndSession(net::Session& session) {
  // The hooks go first, so that neither can call a session already left. They hold shared pointers
  // to it, and clearing them drops those: the caller must hold its own until this returns.
  SetWaitHook(nullptr);
  SetEndHook(nullptr);
  session.Leave();
}

// The hooks capture the shared pointer by value, so the session outlives the screen that began it
// for as long as a hook is set. The end hook may run after that screen has returned.
std::shared_ptr<net::Session> BeginSession(net::Role role,
                                           std::unique_ptr<net::Transport> transport) {
  auto session = std::make_shared<net::Session>(role, std::move(transport), ORVANDEL_VERSION);
  SetWaitHook([session] { session->Service(0); });
  SetEndHook([session] { session->Leave(); });
  return session;
}

// After a match begun from a screen: its end goes back to the title, any other reason ends
// the program.
std::optional<Leave> AfterNetworkMatch(net::Session& session, const Leave& leave) {
  // Any other reason leaves the hooks in place, since the program's end still has to tell the
  // other side through them.
  if (leave.why != Leave::Why::kNetworkEnded) return leave;
  EndSession(session);
  return std::nullopt;
}

// The text may say more than the choice keeps: a host found on the network is listed with its name
// and version, but its choice.shown is only "address:port", which ParseTypedHost can read again
// from the recent hosts.
struct ListedHost {
  JoinChoice choice;
  std::string text;
};

}  // namespace

std::string DiscoveryBroadcastAddress() {
  if (const char* set = std::getenv("ORVANDEL_DISCOVERY_BROADCAST"); set != nullptr && *set) {
    // Checked by passing it through the settings parser as a discovery_broadcast line, so the
    // variable and the settings obey one rule. A value that fails does not fall back to the
    // settings.
    if (ParseSettings(std::string("discovery_broadcast = ") + set).errors.empty()) return set;
    std::cerr << "orvandel: ORVANDEL_DISCOVERY_BROADCAST is \"" << set
              << "\", not an IPv4 address; no hosts are looked for\n";
    return "";
  }
  if (!CurrentSettings().discoveryBroadcast.empty()) return CurrentSettings().discoveryBroadcast;
  return net::LocalBroadcastAddress();
}

std::optional<JoinChoice> ParseTypedHost(const std::string& text, std::uint16_t defaultPort) {
  // What follows relies on this check: std::stoi throws when no number follows the colon, and the
  // cast to 16 bits would wrap a larger port.
  if (!IsHostAndPort(text)) return std::nullopt;
  // With default port 5000, "den" gives host "den" and port 5000; "den:7000" gives host "den" and
  // port 7000, while shown stays "den:7000".
  JoinChoice choice{text, defaultPort, text};
  if (const std::size_t colon = text.rfind(':'); colon != std::string::npos) {
    choice.host = text.substr(0, colon);
    choice.port = static_cast<std::uint16_t>(std::stoi(text.substr(colon + 1)));
  }
  return choice;
}

std::optional<Leave> RunHostScreen(std::uint16_t port, int delay, float lifeAttempts,
                                   bool openRouterPort) {
  std::string error;
  std::unique_ptr<net::Transport> transport = net::Listen(
      port, net::Encode(net::Refuse{net::RefuseReason::kMatchFull, ORVANDEL_VERSION}), error);
  std::vector<std::string> lines = {"HOST A NETWORK MATCH", ""};
  if (!transport) {
    lines.push_back("CANNOT HOST: " + error);
    lines.push_back("");
    lines.push_back("Key ESC --- back to the title");
    ShowLines(lines);
    // No session or hook exists yet, so going back needs no EndSession. Keys other than Esc and B
    // only wait again.
    for (;;) {
      const KeyOrLeave pressed = AwaitKeyPadOrClose();
      if (const Leave* leave = std::get_if<Leave>(&pressed)) return *leave;
      if (std::get<int>(pressed) == kKeyEsc || PadPressCount(PadButton::kB) > 0)
        return std::nullopt;
    }
  }
  std::cout << "orvandel: hosting a network match on UDP port " << port << std::endl;
  // The router forwards the port, if it will, until this returns: back to the title or
  // the program's end.
  const std::unique_ptr<net::PortMapping> routerPort = net::OpenHostPort(port, openRouterPort);
  const std::vector<std::string> addresses = net::LocalAddresses();
  lines.push_back("GIVE THE OTHER PLAYER THIS ADDRESS AND PORT:");
  for (const std::string& address : addresses)
    lines.push_back("  " + address + ":" + std::to_string(port));
  if (addresses.empty()) lines.push_back("  this machine's name, port " + std::to_string(port));
  // Where the router's address goes in: just after the local ones. With two local addresses the
  // lines so far are the title, a blank, the heading and the two, so this is 5. It must be taken
  // before the closing lines are added.
  const auto externalLineAt = static_cast<std::ptrdiff_t>(lines.size());
  lines.insert(lines.end(),
               {"", "WAITING FOR THE OTHER PLAYER", "", "Key ESC --- back to the title"});
  const std::shared_ptr<net::Session> session =
      BeginSession(net::Role::kHost, std::move(transport));
  ClearKeyState();
  while (!session->Agreed()) {
    if (std::optional<Leave> leave = LeaveRequested()) return leave;
    if (BackAsked()) {
      PlayMenuKeySound();
      EndSession(*session);
      return std::nullopt;
    }
    // A fresh copy each pass: the router's address may come only after some passes, and adding it
    // to `lines` itself would repeat it on every pass.
    std::vector<std::string> shown = lines;
    if (const std::string at = routerPort ? routerPort->joinAddress() : ""; !at.empty())
      shown.insert(shown.begin() + externalLineAt, "  " + at + " (from the internet)");
    ShowLines(shown);
    session->Service(10);
  }
  // The clamps keep both values within a byte and in range: 12 life attempts become 9, a delay of
  // 0 becomes 1. The same values are sent and played, so both sides begin alike.
  const net::Start start{ClockMs(),
                         static_cast<std::uint8_t>(std::clamp(SaturateToInt(lifeAttempts), 1, 9)),
                         static_cast<std::uint8_t>(std::clamp(delay, 1, 32))};
  session->SendStart(start);
  return AfterNetworkMatch(*session, PlayNetworkMatch(*session, start));
}

JoinOutcome ChooseHostToJoin(std::uint16_t port, const std::string& broadcast,
                             const std::string& reason) {
  net::DiscoveryProbe probe;
  std::string typed;
  int marked = 0;
  bool listMarked = false;
  std::uint32_t lastAsked = 0;
  bool asked = false;
  std::string said = reason;
  ClearKeyState();
  for (;;) {
    if (std::optional<Leave> leave = LeaveRequested()) return *leave;
    // The first pass asks at once. An empty broadcast address means no asking, and the list then
    // holds recent hosts only.
    if (!broadcast.empty() && (!asked || ClockMs() - lastAsked >= kAskEveryMs)) {
      probe.Ask(broadcast, port);
      lastAsked = ClockMs();
      asked = true;
    }
    std::vector<ListedHost> listed;
    for (const net::FoundHost& found : probe.Collect(0)) {
      const std::string where = found.address + ":" + std::to_string(found.answer.port);
      listed.push_back({{found.address, found.answer.port, where},
                        found.answer.name + " (" + found.answer.version + ") " + where});
    }
    // Splits the list: entries below this index were found on the network, those from it on are
    // recent hosts. The headings and both drawing loops depend on that order.
    const std::size_t foundCount = listed.size();
    for (const std::string& recent : CurrentSettings().recentHosts)
      if (std::optional<JoinChoice> choice = ParseTypedHost(recent, port))
        listed.push_back({*choice, recent});
    const int count = static_cast<int>(listed.size());

    // Typing, pasting, and the keys of the screen.
    std::string more = TakeTypedText();
    if (IsDown(kKeyControl) && PressCount(kKeyV) > 0) more += ClipboardText();
    // Drops what cannot be part of a host and port, so a pasted " den:7000" with a line break
    // becomes "den:7000". The cast is needed because isalnum is undefined for negative values.
    for (char c : more)
      if ((std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':') &&
          typed.size() < kMostTypedChars)
        typed += c;
    for (int n = PressCount(kKeyBackspace); n > 0 && !typed.empty(); --n) typed.pop_back();
    const int up = PressCount(kKeyUp) + PadPressCount(PadButton::kDpadUp);
    const int down = PressCount(kKeyDown) + PadPressCount(PadButton::kDpadDown);
    if ((up > 0 || down > 0) && count > 0) {
      // The first press marks the first line (down) or the last (up).
      const int from = listMarked ? marked : (down >= up ? -1 : count);
      marked = ((from + down - up) % count + count) % count;
      listMarked = true;
      PlayMenuKeySound();
    }
    if (BackAsked()) {
      PlayMenuKeySound();
      return std::monostate{};
    }
    if (PressCount(kKeyEnter) + PadPressCount(PadButton::kA) > 0) {
      PlayMenuKeySound();
      if (!typed.empty() && !listMarked) {
        if (std::optional<JoinChoice> choice = ParseTypedHost(typed, port)) return *choice;
        said = "'" + typed + "' IS NOT HOST OR HOST:PORT";
      } else if (count > 0) {
        // The list is rebuilt each pass and may have shrunk since the line was marked, hence the
        // clamp. With nothing typed or marked, this takes the first line until the arrows have
        // moved `marked`.
        return listed[static_cast<std::size_t>(std::clamp(marked, 0, count - 1))].choice;
      }
    }
    // Typed text wins over the list: while any stands in the entry, no mark lasts beyond the pass,
    // and Enter joins the typed host.
    if (!typed.empty()) listMarked = false;

    std::vector<std::string> lines = {"JOIN A NETWORK MATCH", ""};
    if (!said.empty()) lines.insert(lines.end(), {said, ""});
    const auto entry = [&](int i) {
      return (listMarked && i == marked ? "> " : "  ") + listed[static_cast<std::size_t>(i)].text;
    };
    lines.push_back("HOSTS ON THE LOCAL NETWORK:");
    if (foundCount == 0) lines.push_back("  none found yet");
    for (int i = 0; i < static_cast<int>(foundCount); ++i) lines.push_back(entry(i));
    if (count > static_cast<int>(foundCount)) lines.push_back("HOSTS JOINED LAST:");
    for (int i = static_cast<int>(foundCount); i < count; ++i) lines.push_back(entry(i));
    lines.insert(lines.end(), {"", "TYPE HOST[:PORT] AND PRESS ENTER: " + typed + "_", "",
                               "Keys Up Down --- choose a host above, Enter --- join it",
                               "Key ESC --- back to the title"});
    ShowLines(lines);
  }
}

std::optional<Leave> RunJoinScreen(std::uint16_t port) {
  std::string reason;
  for (;;) {
    const JoinOutcome outcome = ChooseHostToJoin(port, DiscoveryBroadcastAddress(), reason);
    if (const Leave* leave = std::get_if<Leave>(&outcome)) return *leave;
    if (std::holds_alternative<std::monostate>(outcome)) return std::nullopt;
    const JoinChoice& choice = std::get<JoinChoice>(outcome);
    // A host not started yet is looked for a while, saying so.
    std::unique_ptr<net::Transport> transport;
    std::string error;
    const std::int64_t since = RealMs();
    ClearKeyState();
    while (!transport && RealMs() - since < kLookForHostMs) {
      if (std::optional<Leave> leave = LeaveRequested()) return leave;
      if (BackAsked()) {
        error = "stopped looking for " + choice.shown;
        break;
      }
      ShowLines({"JOIN A NETWORK MATCH", "",
                 "LOOKING FOR THE HOST " + choice.shown + " FOR 30 SECONDS",
                 "(IT MAY NOT HAVE STARTED YET)", "", "Key ESC --- stop looking"});
      transport = net::Connect(choice.host, choice.port, kTryConnectMs, error);
      // Tells a name that does not resolve by the start of net::Connect's message; trying again
      // would not help. The wording matters: if it changed, such a name would be tried for the
      // full 30 seconds.
      if (!transport && error.rfind("cannot find", 0) == 0) break;
    }
    if (!transport) {
      reason = "COULD NOT JOIN: " + error;
      continue;
    }
    // Kept as soon as the connection stands, before the host has agreed, so a host that then
    // refuses is still among the recent ones.
    RememberHost(CurrentSettings(), choice.shown);
    SaveSettings();
    const std::shared_ptr<net::Session> session =
        BeginSession(net::Role::kJoiner, std::move(transport));
    const std::variant<net::Start, Leave> received = AwaitHostStart(*session);
    if (const Leave* leave = std::get_if<Leave>(&received)) {
      // Only these two end the program from here; for other reasons the list comes back, with the
      // host's reason if it gave one.
      if (leave->why == Leave::Why::kClosed || leave->why == Leave::Why::kSignal) return *leave;
      reason = session->ending() != net::Ending::kNone ? "THE HOST: " + session->endingDetail()
                                                       : std::string();
      if (session->ending() == net::Ending::kRefused) SetEndHook(nullptr);
      EndSession(*session);
      continue;
    }
    return AfterNetworkMatch(*session, PlayNetworkMatch(*session, std::get<net::Start>(received)));
  }
}
