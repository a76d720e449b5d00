#include "app/network_program.h"

#include <iostream>
#include <memory>

#include "app/match_start.h"
#include "app/network_match.h"
#include "app/title_screen.h"
#include "net/session.h"
#include "net/transport.h"
#include "platform/backend.h"
#include "platform/platform.h"

namespace {

constexpr int kConnectTimeoutMs = 5000;

std::unique_ptr<net::Transport> OpenTransport(const NetworkOptions& o, std::string& error) {
  if (o.role == NetworkOptions::Role::kHost) {
    auto transport = net::Listen(
        o.port, net::Encode(net::Refuse{net::RefuseReason::kMatchFull, ORVANDEL_VERSION}), error);
    if (transport)
      std::cout << "orvandel: hosting a network match on UDP port " << o.port << std::endl;
    return transport;
  }
  std::cout << "orvandel: joining the match of " << o.host << ", UDP port " << o.port << std::endl;
  return net::Connect(o.host, o.port, kConnectTimeoutMs, error);
}

}  // namespace

int PlayOverNetwork(const NetworkOptions& o, std::string_view openedLine) {
  std::string error;
  std::unique_ptr<net::Transport> transport = OpenTransport(o, error);
  if (!transport) {
    std::cerr << "orvandel: " << error << "\n";
    return 1;
  }
  const bool host = o.role == NetworkOptions::Role::kHost;
  net::Session session(host ? net::Role::kHost : net::Role::kJoiner, std::move(transport),
                       ORVANDEL_VERSION);
  SetWaitHook([&session] { session.Service(0); });
  SetEndHook([&session] { session.Leave(); });
  StartUp();
  std::cout << openedLine << std::endl;
  net::Start start;
  if (host) {
    const float attempts = RunTitleScreen();
    if (!AwaitOtherPlayer(session)) EndProgram();
    start = {ClockMs(), static_cast<std::uint8_t>(attempts), static_cast<std::uint8_t>(o.delay)};
    session.SendStart(start);
  } else {
    const std::optional<net::Start> received = AwaitHostStart(session);
    if (!received) {
      if (session.ending() != net::Ending::kRefused) EndProgram();
      SetEndHook(nullptr);
      CurrentBackend().Exit(1);
    }
    start = *received;
  }
  StartMatch({.seed = start.seed, .lifeAttempts = static_cast<float>(start.lifeAttempts)});
  session.BeginMatch(start);
  NetworkMatch match(session);
  while (match.RunPass()) {
  }
  EndProgram();
}
