// The host and join screens, reached from the title. The host screen shows where this
// machine can be reached and waits for the other player; the join screen lists the hosts
// found on the local network and those joined last, and takes a typed HOST[:PORT].
// A match begun from them comes back to the title when it ends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "net/discovery.h"
#include "platform/platform.h"

// Where the join screen asks for hosts: ORVANDEL_DISCOVERY_BROADCAST when set, else the
// settings' discovery_broadcast, else the local network's broadcast address.
std::string DiscoveryBroadcastAddress();

// Hosts a match on the port with the life attempts given: the host screen until the other
// player comes (Esc or B go back to the title), then the match. Nothing when the program
// goes back to the title; else the reason to leave. With `openRouterPort`, the router is
// asked to forward the port while this hosts.
[[nodiscard]] std::optional<Leave> RunHostScreen(std::uint16_t port, int delay, float lifeAttempts,
                                                 bool openRouterPort);

// What the join screen chose: a host to join, or a reason to leave; nothing: back.
struct JoinChoice {
  std::string host;
  std::uint16_t port = 0;
  std::string shown;  // as typed or listed, for the recent hosts
};
using JoinOutcome = std::variant<std::monostate, JoinChoice, Leave>;
// The join screen alone: lists, text, marker; `reason` is shown (why the last try failed).
// Asks for hosts on `port` at `broadcast` about every second.
[[nodiscard]] JoinOutcome ChooseHostToJoin(std::uint16_t port, const std::string& broadcast,
                                           const std::string& reason);
// The join screen and what follows: trying the host for up to 30 s, waiting for its start,
// the match. Nothing when the program goes back to the title; else the reason to leave.
[[nodiscard]] std::optional<Leave> RunJoinScreen(std::uint16_t port);

// Reads HOST or HOST:PORT as typed; nothing when it is neither.
std::optional<JoinChoice> ParseTypedHost(const std::string& text, std::uint16_t defaultPort);
