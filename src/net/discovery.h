// Finding hosts on the local network. The join screen sends a query to a broadcast address
// on the match's UDP port; a host answers from the port it listens on (the ENet socket
// answers it, enet_transport.cpp) with its name, its version and that port. Answers come
// from anyone and are checked before they are believed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/packet.h"

namespace net {

// The query: these bytes alone.
std::span<const std::uint8_t> DiscoveryQuery();
bool IsDiscoveryQuery(std::span<const std::uint8_t> datagram);

inline constexpr std::size_t kMaxHostNameLength = 32;
// The version's longest, kMaxVersionLength, is the session's (packet.h).

struct DiscoveryAnswer {
  std::string name;     // printable ASCII, at most kMaxHostNameLength
  std::string version;  // printable ASCII, at most kMaxVersionLength
  std::uint16_t port = 0;
  bool operator==(const DiscoveryAnswer&) const = default;
};
// The answer's bytes; a longer name or version is cut, other characters become '?'.
std::vector<std::uint8_t> EncodeDiscoveryAnswer(const DiscoveryAnswer& answer);
// Nothing for anything but a well-formed answer.
std::optional<DiscoveryAnswer> ParseDiscoveryAnswer(std::span<const std::uint8_t> datagram);
// This machine's name, cut and cleaned as an answer carries it.
std::string LocalHostName();

// A host that answered: where it is, and what it said.
struct FoundHost {
  std::string address;  // dotted IPv4
  DiscoveryAnswer answer;
  bool operator==(const FoundHost&) const = default;
};

// The join screen's side: a UDP socket that sends queries and collects answers.
class DiscoveryProbe {
 public:
  DiscoveryProbe();
  ~DiscoveryProbe();
  DiscoveryProbe(const DiscoveryProbe&) = delete;
  DiscoveryProbe& operator=(const DiscoveryProbe&) = delete;

  // Sends the query to broadcastAddress (dotted IPv4) on the port. False when it cannot.
  bool Ask(const std::string& broadcastAddress, std::uint16_t port);
  // Takes the answers that came, waiting at most waitMs for the first; each host once (by
  // address and port), in the order first heard, at most kMostHosts.
  const std::vector<FoundHost>& Collect(int waitMs);
  static constexpr std::size_t kMostHosts = 16;

 private:
  int socket_ = -1;
  std::vector<FoundHost> found_;
};

// The broadcast address of this machine's first network that has one; 255.255.255.255 when
// none does. Tests never use it: they set the address (ORVANDEL_DISCOVERY_BROADCAST).
std::string LocalBroadcastAddress();
// This machine's IPv4 addresses other than loopback, for the host screen.
std::vector<std::string> LocalAddresses();

}  // namespace net
