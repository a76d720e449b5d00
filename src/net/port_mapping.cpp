#include "net/port_mapping.h"

#include <arpa/inet.h>
#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <miniupnpc/upnperrors.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <system_error>
#include <thread>

namespace net {

struct PortMapping::Shared {
  Request request;
  Say say;
  std::mutex mutex;
  std::condition_variable changed;
  State state = State::kAsking;
  std::string joinAddress;
  bool stopping = false;  // the owner is being destroyed: remove the mapping, say nothing
  bool finished = false;  // the thread touches nothing of the router any more
};

namespace {

constexpr const char* kProtocol = "UDP";
constexpr const char* kDescription = "ORVANDEL";
// UPnP's "OnlyPermanentLeasesSupported".
constexpr int kOnlyPermanentLeases = 725;
constexpr std::size_t kMostUrlChars = 1024;
constexpr std::size_t kMostErrorChars = 120;

// A C string that came from the router, cut at its end or at `most` characters.
std::string Bounded(const char* text, std::size_t most) {
  return text != nullptr ? std::string(text, strnlen(text, most)) : std::string();
}

bool IsDottedIpv4(const std::string& text) {
  in_addr address{};
  return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

// An address that the internet cannot reach: private, shared (carrier-grade NAT), link-local,
// loopback or "this network". A router with one is behind another router.
bool IsUnreachableFromInternet(const std::string& dottedIpv4) {
  in_addr address{};
  if (inet_pton(AF_INET, dottedIpv4.c_str(), &address) != 1) return true;
  const std::uint32_t a = ntohl(address.s_addr);
  const auto in = [a](std::uint32_t network, int bits) {
    return (a >> (32 - bits)) == (network >> (32 - bits));
  };
  return in(0x0A000000, 8) || in(0xAC100000, 12) || in(0xC0A80000, 16) || in(0x64400000, 10) ||
         in(0xA9FE0000, 16) || in(0x7F000000, 8) || in(0x00000000, 8);
}

// A miniupnpc result code as words: the UPnP error's name when the router gave one.
std::string Explain(int code) {
  std::string words = Bounded(strupnperror(code), kMostErrorChars);
  if (words.empty()) words = "error";
  return words + " (" + std::to_string(code) + ")";
}

// The router the request reaches: its WAN connection's control URL and service type, and
// this machine's address as the router sees it.
struct Router {
  UPNPUrls urls{};
  IGDdatas data{};
  std::string controlUrl, serviceType, lanAddress;
  Router() = default;
  Router(const Router&) = delete;
  Router& operator=(const Router&) = delete;
  ~Router() { FreeUPNPUrls(&urls); }
};

// Finds the router; an empty string, or why none was found.
std::string FindRouter(const std::string& descriptionUrl, Router& router) {
  char lanAddress[64] = {};
  const int lanSize = static_cast<int>(sizeof lanAddress) - 1;  // the last byte stays 0
  if (descriptionUrl.empty()) {
    int error = 0;
    UPNPDev* devices =
        upnpDiscover(kRouterDiscoveryMs, nullptr, nullptr, UPNP_LOCAL_PORT_ANY, 0, 2, &error);
    if (devices == nullptr) return "no router answered";
    const int found = UPNP_GetValidIGD(devices, &router.urls, &router.data, lanAddress, lanSize);
    freeUPNPDevlist(devices);
    if (found == 0) return "no router answered as an internet gateway";
    if (found == 2) return "the router says it is not connected to the internet";
    if (found != 1) return "the device that answered is not an internet gateway";
  } else if (UPNP_GetIGDFromUrl(descriptionUrl.c_str(), &router.urls, &router.data, lanAddress,
                                lanSize) == 0) {
    return "no router answered at " + descriptionUrl;
  }
  router.controlUrl = Bounded(router.urls.controlURL, kMostUrlChars);
  router.serviceType = Bounded(router.data.first.servicetype, sizeof router.data.first.servicetype);
  router.lanAddress = Bounded(lanAddress, sizeof lanAddress);
  if (router.controlUrl.empty() || router.serviceType.empty())
    return "the router's description has no internet connection service";
  if (!IsDottedIpv4(router.lanAddress))
    return "this machine's address toward the router is unknown";
  return {};
}

// The router's external address, or nothing when it gives none that is an IPv4 address.
std::string ExternalAddress(const Router& router) {
  char address[64] = {};  // miniupnpc writes at most 16 bytes
  if (UPNP_GetExternalIPAddress(router.controlUrl.c_str(), router.serviceType.c_str(), address) !=
      0)
    return {};
  std::string text = Bounded(address, sizeof address - 1);
  return IsDottedIpv4(text) ? text : std::string();
}

// Says how it went, unless the owner is going away (it no longer listens).
void Report(PortMapping::Shared& shared, PortMapping::State state, const std::string& line,
            const std::string& joinAddress = {}) {
  std::lock_guard lock(shared.mutex);
  shared.state = state;
  shared.joinAddress = joinAddress;
  if (!shared.stopping && shared.say) shared.say(state, line);
}

void Ask(const std::shared_ptr<PortMapping::Shared>& shared) {
  const std::string port = std::to_string(shared->request.port);
  const std::string failed = "orvandel: UDP port " + port + " not opened on the router: ";
  Router router;
  if (std::string why = FindRouter(shared->request.descriptionUrl, router); !why.empty()) {
    Report(*shared, PortMapping::State::kFailed, failed + why);
    return;
  }
  const auto add = [&](const std::string& lease) {
    return UPNP_AddPortMapping(router.controlUrl.c_str(), router.serviceType.c_str(), port.c_str(),
                               port.c_str(), router.lanAddress.c_str(), kDescription, kProtocol,
                               nullptr, lease.c_str());
  };
  {
    std::lock_guard lock(shared->mutex);
    if (shared->stopping) return;
  }
  int result = add(std::to_string(kPortMappingLeaseSeconds));
  if (result == kOnlyPermanentLeases) result = add("0");
  if (result != UPNPCOMMAND_SUCCESS) {
    Report(*shared, PortMapping::State::kFailed, failed + "the router refused: " + Explain(result));
    return;
  }
  const std::string external = ExternalAddress(router);
  if (external.empty())
    Report(*shared, PortMapping::State::kMapped,
           "orvandel: the router forwards UDP port " + port +
               " to this machine but gives no external address");
  else if (IsUnreachableFromInternet(external))
    Report(*shared, PortMapping::State::kMapped,
           "orvandel: the router forwards UDP port " + port + " to this machine but its address " +
               external + " is not on the internet: another router stands in between");
  else
    Report(*shared, PortMapping::State::kMapped,
           "orvandel: players can join at " + external + ":" + port, external + ":" + port);
  // The mapping stays until its owner goes.
  {
    std::unique_lock lock(shared->mutex);
    shared->changed.wait(lock, [&] { return shared->stopping; });
  }
  UPNP_DeletePortMapping(router.controlUrl.c_str(), router.serviceType.c_str(), port.c_str(),
                         kProtocol, nullptr);
}

void SayOnConsole(PortMapping::State state, std::string_view line) {
  // One write per line, so that a line from this thread is never cut by another.
  const std::string text = std::string(line) + "\n";
  std::FILE* stream = state == PortMapping::State::kMapped ? stdout : stderr;
  std::fputs(text.c_str(), stream);
  std::fflush(stream);
}

}  // namespace

PortMapping::PortMapping(Request request, Say say) : shared_(std::make_shared<Shared>()) {
  shared_->request = std::move(request);
  shared_->say = say ? std::move(say) : Say(SayOnConsole);
  // The thread starts with the termination signals blocked, so that they reach the main
  // thread, which ends the program; and with SIGPIPE blocked, so that a router closing its
  // connection makes a write fail instead of ending the program.
  sigset_t blocked, previous;
  sigemptyset(&blocked);
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE}) sigaddset(&blocked, signal);
  pthread_sigmask(SIG_BLOCK, &blocked, &previous);
  try {
    thread_ = std::thread([shared = shared_] {
      Ask(shared);
      std::lock_guard lock(shared->mutex);
      shared->finished = true;
      shared->changed.notify_all();
    });
  } catch (const std::system_error& error) {
    shared_->finished = true;
    Report(*shared_, State::kFailed,
           "orvandel: UDP port " + std::to_string(shared_->request.port) +
               " not opened on the router: no thread to ask it (" + error.what() + ")");
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

PortMapping::~PortMapping() {
  std::unique_lock lock(shared_->mutex);
  shared_->stopping = true;
  shared_->changed.notify_all();
  const bool finished =
      shared_->changed.wait_for(lock, std::chrono::milliseconds(kPortMappingRemovalWaitMs),
                                [&] { return shared_->finished; });
  lock.unlock();
  // A thread still waiting for a router that stopped answering holds what it uses; it ends
  // when the router's connection times out, or with the program.
  if (!thread_.joinable()) return;
  if (finished)
    thread_.join();
  else
    thread_.detach();
}

PortMapping::State PortMapping::state() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->state;
}

std::string PortMapping::joinAddress() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->joinAddress;
}

std::unique_ptr<PortMapping> OpenHostPort(std::uint16_t port, bool allowed) {
  if (!allowed) return nullptr;
  const char* url = std::getenv("ORVANDEL_UPNP_URL");
  if (url != nullptr && (*url == '\0' || std::strlen(url) > kMostUrlChars)) {
    std::cerr << "orvandel: ORVANDEL_UPNP_URL is empty or too long; UDP port " << port
              << " not opened on the router\n";
    return nullptr;
  }
  return std::make_unique<PortMapping>(PortMapping::Request{port, url != nullptr ? url : ""});
}

}  // namespace net
