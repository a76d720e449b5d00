// Opening the host's UDP port on the router through UPnP IGD (miniupnpc), so that a player
// outside the local network can join. A PortMapping asks on a thread of its own: whoever
// creates it (the host screen, the --host program) never waits for the router. Its life is
// the hosting: destroying it removes the mapping, waiting a bounded time for the router.
//
// What comes back from the router is untrusted: miniupnpc parses it, and what is taken from
// it is copied within bounds and checked (the external address must be a dotted IPv4).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace net {

// How long destroying a mapping waits for the router to remove it; a router that stopped
// answering is left to its lease.
inline constexpr int kPortMappingRemovalWaitMs = 2000;
// How long discovery (with no router URL) waits for routers to answer.
inline constexpr int kRouterDiscoveryMs = 2000;
// The lease asked for: a program that dies without removing its mapping leaves it this long
// (routers that take only permanent mappings get one, removed at the end as any other).
inline constexpr int kPortMappingLeaseSeconds = 4 * 3600;

class PortMapping {
 public:
  enum class State { kAsking, kMapped, kFailed };

  // Where to ask: a router's IGD description URL, or an empty string to look for routers on
  // the local network (SSDP multicast to 239.255.255.250).
  struct Request {
    std::uint16_t port = 0;  // external and internal, UDP
    std::string descriptionUrl;
  };

  // Called once, on the mapping's thread, with the one line that says how it went: the
  // address to join at, or why no mapping was made. Never called once the PortMapping is
  // being destroyed.
  using Say = std::function<void(State, std::string_view line)>;

  // Starts asking and returns at once. `say` by default prints a mapping on stdout and a
  // failure on stderr.
  explicit PortMapping(Request request, Say say = {});
  // Removes the mapping made, if any; waits at most kPortMappingRemovalWaitMs for it.
  ~PortMapping();
  PortMapping(const PortMapping&) = delete;
  PortMapping& operator=(const PortMapping&) = delete;

  State state() const;
  // "203.0.113.5:27960" once mapped and the router told its external address; else empty.
  std::string joinAddress() const;

  struct Shared;  // what the owner and the asking thread share

 private:
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

// The mapping a host asks for on `port`: none when `allowed` is false (--no-upnp). The
// router is the one ORVANDEL_UPNP_URL names when that is set (tests point it at a fake router
// on loopback; set but empty, no router is asked), else the one discovery finds.
std::unique_ptr<PortMapping> OpenHostPort(std::uint16_t port, bool allowed);

}  // namespace net
