#include "app/network_program.h"

#include <iostream>
#include <memory>
#include <variant>

#include "app/key_binding.h"
#include "app/match_recording.h"
#include "app/match_start.h"
#include "app/network_match.h"
#include "app/panel.h"
#include "app/title_screen.h"
#include "app/world.h"
#include "net/port_mapping.h"
#include "net/session.h"
#include "net/transport.h"
#include "platform/platform.h"

namespace {

// A joiner keeps trying this long (its host may start a moment after it), then says why
// it gives up. A name that does not resolve fails at once.
constexpr int kConnectTimeoutMs = 10000;

std::unique_ptr<net::Transport> OpenTransport(const NetworkOptions& o, std::string& error) {
  if (o.role == NetworkOptions::Role::kHost) {
    auto transport = net::Listen(
        o.port, net::Encode(net::Refuse{net::RefuseReason::kMatchFull, ORVANDEL_VERSION}), error);
    if (transport)
      std::cout << "orvandel: hosting a network match on UDP port " << o.port << std::endl;
    return transport;
  }
  std::cout << "orvandel: joining the match of " << o.host << ", UDP port " << o.port
            << " (trying for " << kConnectTimeoutMs / 1000 << " seconds)" << std::endl;
  return net::Connect(o.host, o.port, kConnectTimeoutMs, error);
}

}  // namespace

Leave PlayOverNetwork(const NetworkOptions& o, const std::function<void()>& windowOpened) {
  std::string error;
  std::unique_ptr<net::Transport> transport = OpenTransport(o, error);
  if (!transport) {
    std::cerr << "orvandel: " << error << "\n";
    return Leave{Leave::Why::kFailed};
  }
  const bool host = o.role == NetworkOptions::Role::kHost;
  // While the program hosts (until it ends), the router is asked to forward the port.
  const std::unique_ptr<net::PortMapping> routerPort =
      host ? net::OpenHostPort(o.port, o.upnp) : nullptr;
  // The hooks share the session: the end hook tells the other side when the program ends,
  // which happens after this returns.
  const auto session = std::make_shared<net::Session>(host ? net::Role::kHost : net::Role::kJoiner,
                                                      std::move(transport), ORVANDEL_VERSION);
  SetWaitHook([session] { session->Service(0); });
  SetEndHook([session] { session->Leave(); });
  if (!StartUp()) return Leave{Leave::Why::kFailed};
  windowOpened();
  net::Start start;
  if (host) {
    // A host started from the command line plays a network match: the title's other modes
    // are not for it.
    TitleOutcome chosen;
    do chosen = RunTitleScreen();
    while (std::holds_alternative<TitleMode>(chosen));
    if (const Leave* leave = std::get_if<Leave>(&chosen)) return *leave;
    if (const std::optional<Leave> leave = AwaitOtherPlayer(*session)) return *leave;
    start = {ClockMs(), static_cast<std::uint8_t>(std::get<float>(chosen)),
             static_cast<std::uint8_t>(o.delay)};
    session->SendStart(start);
  } else {
    const std::variant<net::Start, Leave> received = AwaitHostStart(*session);
    if (const Leave* leave = std::get_if<Leave>(&received)) {
      // A host that refused this program has closed the connection itself.
      if (session->ending() == net::Ending::kRefused) SetEndHook(nullptr);
      return *leave;
    }
    start = std::get<net::Start>(received);
  }
  return PlayNetworkMatch(*session, start,
                          o.delayGiven ? std::optional<int>(o.delay) : std::nullopt);
}

Leave PlayNetworkMatch(net::Session& session, const net::Start& start,
                       std::optional<int> fixedDelay) {
  StartMatch({.seed = start.seed, .lifeAttempts = static_cast<float>(start.lifeAttempts)});
  UseKeptKeys();
  ShowShipFlown(session.role() == net::Role::kHost ? 1 : 2);
  session.FixDelay(fixedDelay.has_value());
  session.BeginMatch(start);
  if (fixedDelay) session.SetDelay(*fixedDelay);
  // Each side records the match as it settles: only frames whose input both sides know.
  BeginRecording({.version = ORVANDEL_VERSION,
                  .source = session.role() == net::Role::kHost ? ReplaySource::kNetworkHost
                                                               : ReplaySource::kNetworkJoiner,
                  .seed = start.seed,
                  .lifeAttempts = static_cast<float>(start.lifeAttempts),
                  .width = world().scenery.screenWidth,
                  .height = world().scenery.screenHeight,
                  .delay = start.delay});
  NetworkMatch match(session);
  for (;;)
    if (PassOutcome pass = match.RunPass(); !pass) {
      EndRecording();
      return *pass.leave;
    }
}
