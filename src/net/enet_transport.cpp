// The transport over ENet: one channel, reliable packets, one peer at a time.
#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>

#include "net/discovery.h"
#include "net/transport.h"

namespace net {
namespace {

constexpr enet_uint32 kGoodbye = 0x4C454654;  // "LEFT": a disconnect the player chose
constexpr int kChannels = 2;                  // 0 reliable and in order, 1 neither
constexpr enet_uint32 kGiveUpMs = 30000;
// Our packets are a few dozen bytes: ENet need not accept or gather more for anyone.
constexpr std::size_t kLargestPacket = 512;
constexpr std::size_t kMostWaitingData = 64 * 1024;

// ENet's own limits are 32 MB per packet and per peer's waiting data: far too trusting.
ENetHost* Limited(ENetHost* host) {
  if (host != nullptr) {
    host->maximumPacketSize = kLargestPacket;
    host->maximumWaitingData = kMostWaitingData;
  }
  return host;
}

bool InitializeOnce() {
  static const bool ok = [] {
    if (enet_initialize() != 0) return false;
    std::atexit(enet_deinitialize);
    return true;
  }();
  return ok;
}

// The listening socket also answers the join screen's query for hosts (discovery.h); every
// other datagram is ENet's.
int ENET_CALLBACK AnswerDiscoveryQuery(ENetHost* host, ENetEvent* /*event*/) {
  if (!IsDiscoveryQuery(std::span(host->receivedData, host->receivedDataLength))) return 0;
  std::vector<std::uint8_t> answer =
      EncodeDiscoveryAnswer({LocalHostName(), ORVANDEL_VERSION, host->address.port});
  ENetBuffer buffer{};
  buffer.data = answer.data();
  buffer.dataLength = answer.size();
  enet_socket_send(host->socket, &host->receivedAddress, &buffer, 1);
  return 1;
}

class EnetTransport : public Transport {
 public:
  EnetTransport(ENetHost* host, std::vector<std::uint8_t> refusal)
      : host_(host), refusal_(std::move(refusal)) {}
  ~EnetTransport() override {
    if (peer_ != nullptr) enet_peer_reset(peer_);
    enet_host_destroy(host_);
  }

  void Send(std::span<const std::uint8_t> bytes) override {
    if (peer_ == nullptr || peer_->state != ENET_PEER_STATE_CONNECTED) return;
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    if (enet_peer_send(peer_, 0, packet) != 0) enet_packet_destroy(packet);
    // Out at once, not at the next service: a frame's inputs would otherwise wait up to a
    // frame on this machine before leaving, on top of the way across.
    enet_host_flush(host_);
  }

  void SendUnreliable(std::span<const std::uint8_t> bytes) override {
    if (peer_ == nullptr || peer_->state != ENET_PEER_STATE_CONNECTED) return;
    ENetPacket* packet =
        enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_UNSEQUENCED);
    if (enet_peer_send(peer_, 1, packet) != 0) enet_packet_destroy(packet);
    enet_host_flush(host_);
  }

  std::optional<TransportEvent> Poll(int waitMs) override {
    if (!pending_.empty()) return Next();
    ENetEvent event;
    int got = enet_host_service(host_, &event, static_cast<enet_uint32>(std::max(waitMs, 0)));
    while (got > 0) {
      Handle(event);
      got = enet_host_check_events(host_, &event);
    }
    enet_host_flush(host_);
    if (pending_.empty()) return std::nullopt;
    return Next();
  }

  void Leave() override {
    if (peer_ == nullptr) return;
    // After what is queued: the last inputs and digest still reach the other side.
    enet_peer_disconnect_later(peer_, kGoodbye);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (peer_ != nullptr && std::chrono::steady_clock::now() < end) {
      ENetEvent event;
      if (enet_host_service(host_, &event, 20) <= 0) continue;
      if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
      if (event.type == ENET_EVENT_TYPE_DISCONNECT && event.peer == peer_) peer_ = nullptr;
    }
    if (peer_ != nullptr) enet_peer_reset(peer_);
    peer_ = nullptr;
  }

  bool Connected() const override { return peer_ != nullptr; }

  bool HeardSinceAsked() override {
    if (peer_ == nullptr || peer_->lastReceiveTime == lastAskedReceiveTime_) return false;
    lastAskedReceiveTime_ = peer_->lastReceiveTime;
    return true;
  }

  int RoundTripMs() const override {
    return peer_ == nullptr ? 0
                            : static_cast<int>(std::min<enet_uint32>(peer_->roundTripTime, 60000));
  }

  // The joiner's one connection attempt.
  void Expect(ENetPeer* peer) { peer_ = peer, connecting_ = true; }

 private:
  TransportEvent Next() {
    TransportEvent e = std::move(pending_.front());
    pending_.pop_front();
    return e;
  }

  void Handle(ENetEvent& event) {
    switch (event.type) {
      case ENET_EVENT_TYPE_CONNECT:
        if (peer_ == nullptr || (connecting_ && event.peer == peer_)) {
          peer_ = event.peer, connecting_ = false;
          // A packet lost twice after a stall can wait seconds for ENet's next resend; the
          // session, not ENet, decides when the other player has gone silent.
          enet_peer_timeout(peer_, 0, kGiveUpMs, kGiveUpMs);
          // ENet drops packets that are not resent when the round trip grows past its usual
          // spread, down to every one of them: a side held up for a moment would then hear
          // no inputs for many frames. They are a few dozen bytes a frame, so nothing is
          // dropped (the throttle never slows, which the other end is told too).
          enet_peer_throttle_configure(peer_, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                                       ENET_PEER_PACKET_THROTTLE_SCALE, 0);
          pending_.push_back({TransportEvent::kConnected, {}});
        } else {
          // A match is on: say so and send the newcomer away.
          ENetPacket* packet =
              enet_packet_create(refusal_.data(), refusal_.size(), ENET_PACKET_FLAG_RELIABLE);
          if (enet_peer_send(event.peer, 0, packet) != 0) enet_packet_destroy(packet);
          enet_peer_disconnect_later(event.peer, 0);
        }
        break;
      case ENET_EVENT_TYPE_RECEIVE:
        if (event.peer == peer_ && !connecting_)
          pending_.push_back(
              {TransportEvent::kReceived,
               std::vector<std::uint8_t>(event.packet->data,
                                         event.packet->data + event.packet->dataLength)});
        enet_packet_destroy(event.packet);
        break;
      case ENET_EVENT_TYPE_DISCONNECT:
        if (event.peer == peer_) {
          peer_ = nullptr, connecting_ = false;
          pending_.push_back(
              {event.data == kGoodbye ? TransportEvent::kLeft : TransportEvent::kLost, {}});
        }
        break;
      case ENET_EVENT_TYPE_NONE:
        break;
    }
  }

  ENetHost* host_;
  ENetPeer* peer_ = nullptr;
  bool connecting_ = false;
  std::vector<std::uint8_t> refusal_;
  std::deque<TransportEvent> pending_;
  enet_uint32 lastAskedReceiveTime_ = 0;
};

}  // namespace

std::unique_ptr<Transport> Listen(std::uint16_t port, std::vector<std::uint8_t> refusal,
                                  std::string& error) {
  if (!InitializeOnce()) return error = "the network library could not start", nullptr;
  ENetAddress address{};
  address.host = ENET_HOST_ANY;
  address.port = port;
  // Room for a second peer, so a second joiner can be told the match is on.
  ENetHost* host = Limited(enet_host_create(&address, 2, kChannels, 0, 0));
  if (host == nullptr) {
    error = "cannot listen on UDP port " + std::to_string(port) + " (is it in use?)";
    return nullptr;
  }
  host->intercept = AnswerDiscoveryQuery;
  return std::make_unique<EnetTransport>(host, std::move(refusal));
}

std::unique_ptr<Transport> Connect(const std::string& hostName, std::uint16_t port, int timeoutMs,
                                   std::string& error) {
  if (!InitializeOnce()) return error = "the network library could not start", nullptr;
  ENetAddress address{};
  address.port = port;
  const std::string where = hostName + ":" + std::to_string(port);
  if (enet_address_set_host(&address, hostName.c_str()) != 0) {
    error = "cannot find the host " + hostName;
    return nullptr;
  }
  ENetHost* host = Limited(enet_host_create(nullptr, 1, kChannels, 0, 0));
  if (host == nullptr) return error = "cannot open a UDP socket", nullptr;
  auto transport = std::make_unique<EnetTransport>(host, std::vector<std::uint8_t>{});
  ENetPeer* peer = enet_host_connect(host, &address, kChannels, 0);
  if (peer == nullptr) return error = "cannot connect to " + where, nullptr;
  transport->Expect(peer);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    std::optional<TransportEvent> e = transport->Poll(50);
    if (!e) continue;
    if (e->kind == TransportEvent::kConnected) return transport;
    break;
  }
  error = "no answer from " + where;
  return nullptr;
}

}  // namespace net
