/*
 * Finds hosts on the local network over UDP and holds the wire format of the query and the answer.
 * A DiscoveryProbe sends the query with Ask, and Collect parses the answers that have arrived and
 * adds new hosts to a list that lasts as long as the probe. IsDiscoveryQuery and
 * EncodeDiscoveryAnswer serve the answering side. Socket and lookup failures show up as false, an
 * unchanged list or a fallback value.
 */
#include "net/discovery.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>

namespace net {
namespace {

constexpr std::array<std::uint8_t, 8> kQuery = {'O', 'R', 'V', 'N', 'D', 'L', '?', 1};
constexpr std::array<std::uint8_t, 5> kAnswerMagic = {'O', 'R', 'V', 'N', '!'};

// Cuts the text to the given number of bytes and replaces whatever is not printable ASCII, because
// ParseDiscoveryAnswer refuses an answer with such bytes. Bytes from 0x80 up are caught whether
// char is signed or not: they read as negative or as above 0x7E.
std::string Cleaned(std::string_view text, std::size_t most) {
  std::string out(text.substr(0, most));
  for (char& c : out)
    if (c < 0x20 || c > 0x7E) c = '?';
  return out;
}

std::string DottedAddress(const sockaddr_in& address) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  return text;
}

}  // namespace

std::span<const std::uint8_t> DiscoveryQuery() {
  return kQuery;
}

// The four-iterator form compares lengths too, so a longer datagram that merely starts with the
// query is refused.
bool IsDiscoveryQuery(std::span<const std::uint8_t> datagram) {
  return std::equal(datagram.begin(), datagram.end(), kQuery.begin(), kQuery.end());
}

// The answer: the magic, the port (2 bytes, high first), then the name and the version, each
// a length byte and its characters; nothing after them.
std::vector<std::uint8_t> EncodeDiscoveryAnswer(const DiscoveryAnswer& answer) {
  std::vector<std::uint8_t> bytes(kAnswerMagic.begin(), kAnswerMagic.end());
  bytes.push_back(static_cast<std::uint8_t>(answer.port >> 8));
  bytes.push_back(static_cast<std::uint8_t>(answer.port & 0xFF));
  for (const std::string& text :
       {Cleaned(answer.name, kMaxHostNameLength), Cleaned(answer.version, kMaxVersionLength)}) {
    bytes.push_back(static_cast<std::uint8_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
  }
  return bytes;
}

std::optional<DiscoveryAnswer> ParseDiscoveryAnswer(std::span<const std::uint8_t> datagram) {
  // The 4 stands for two port bytes and two length bytes, so the port can be read below without
  // another check.
  if (datagram.size() < kAnswerMagic.size() + 4 ||
      !std::equal(kAnswerMagic.begin(), kAnswerMagic.end(), datagram.begin()))
    return std::nullopt;
  DiscoveryAnswer answer;
  std::size_t at = kAnswerMagic.size();
  answer.port = static_cast<std::uint16_t>(datagram[at] << 8 | datagram[at + 1]);
  at += 2;
  if (answer.port == 0) return std::nullopt;
  for (auto [text, most] : {std::pair{&answer.name, kMaxHostNameLength},
                            std::pair{&answer.version, kMaxVersionLength}}) {
    if (at >= datagram.size()) return std::nullopt;
    const std::size_t length = datagram[at++];
    // The position is never past the end here, so the subtraction can't wrap, and a length running
    // beyond the datagram is refused before anything is copied.
    if (length > most || length > datagram.size() - at) return std::nullopt;
    text->assign(datagram.begin() + static_cast<std::ptrdiff_t>(at),
                 datagram.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
    if (std::any_of(text->begin(), text->end(), [](char c) { return c < 0x20 || c > 0x7E; }))
      return std::nullopt;
  }
  if (at != datagram.size() || answer.name.empty() || answer.version.empty()) return std::nullopt;
  return answer;
}

std::string LocalHostName() {
  char name[256] = {};
  // The last byte of the buffer is held back and stays zero, so a name cut short is still
  // terminated.
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "orvandel";
  return Cleaned(name, kMaxHostNameLength);
}

DiscoveryProbe::DiscoveryProbe() {
  // Non-blocking, so that the receive loop in Collect ends once the queue is empty. On failure the
  // descriptor stays negative, and Ask and Collect then return without touching the network.
  socket_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (socket_ < 0) return;
  const int on = 1;
  // Without this option the system refuses to send to a broadcast address.
  setsockopt(socket_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
}

DiscoveryProbe::~DiscoveryProbe() {
  if (socket_ >= 0) close(socket_);
}

bool DiscoveryProbe::Ask(const std::string& broadcastAddress, std::uint16_t port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  if (socket_ < 0 || inet_pton(AF_INET, broadcastAddress.c_str(), &to.sin_addr) != 1) return false;
  return sendto(socket_, kQuery.data(), kQuery.size(), 0, reinterpret_cast<sockaddr*>(&to),
                sizeof to) == static_cast<ssize_t>(kQuery.size());
}

const std::vector<FoundHost>& DiscoveryProbe::Collect(int waitMs) {
  if (socket_ < 0) return found_;
  pollfd wait{socket_, POLLIN, 0};
  // A negative time would make poll wait for ever, so it is raised to 0. The wait covers the first
  // datagram; the loop then takes whatever else has arrived.
  if (poll(&wait, 1, std::max(waitMs, 0)) <= 0) return found_;
  for (;;) {
    std::array<std::uint8_t, 512> buffer;
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n = recvfrom(socket_, buffer.data(), buffer.size(), 0,
                               reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n < 0) break;
    const std::optional<DiscoveryAnswer> answer =
        ParseDiscoveryAnswer(std::span(buffer.data(), static_cast<std::size_t>(n)));
    if (!answer || from.sin_family != AF_INET) continue;
    FoundHost host{DottedAddress(from), *answer};
    // Asking repeatedly brings the same host back, recognised by address and port; the name and
    // version of its first answer are kept.
    const bool known = std::any_of(found_.begin(), found_.end(), [&](const FoundHost& h) {
      return h.address == host.address && h.answer.port == host.answer.port;
    });
    if (!known && found_.size() < kMostHosts) found_.push_back(std::move(host));
  }
  return found_;
}

// Uses the first IPv4 interface that is not loopback and can broadcast. If there is none, or the
// lookup fails, the general broadcast address stands.
std::string LocalBroadcastAddress() {
  std::string found = "255.255.255.255";
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return found;
  for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET ||
        (i->ifa_flags & IFF_LOOPBACK) || !(i->ifa_flags & IFF_BROADCAST) ||
        i->ifa_broadaddr == nullptr)
      continue;
    found = DottedAddress(*reinterpret_cast<const sockaddr_in*>(i->ifa_broadaddr));
    break;
  }
  freeifaddrs(list);
  return found;
}

// Lists the IPv4 addresses of interfaces other than loopback; an empty result can also mean that
// the lookup failed.
std::vector<std::string> LocalAddresses() {
  std::vector<std::string> addresses;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return addresses;
  for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET ||
        (i->ifa_flags & IFF_LOOPBACK))
      continue;
    addresses.push_back(DottedAddress(*reinterpret_cast<const sockaddr_in*>(i->ifa_addr)));
  }
  freeifaddrs(list);
  return addresses;
}

}  // namespace net
