// The wire between the two machines: reliable, ordered packets to the one other player.
// The session sees only this interface; ENet carries it in the program, and tests may put
// a shim that delays, reorders or drops datagrams under ENet.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace net {

inline constexpr std::uint16_t kDefaultPort = 27960;

struct TransportEvent {
  enum Kind {
    kConnected,  // the other player is connected
    kReceived,   // a packet from the other player
    kLeft,       // the other player said goodbye
    kLost,       // the connection broke off without a goodbye
  };
  Kind kind = kReceived;
  std::vector<std::uint8_t> bytes;
};

class Transport {
 public:
  virtual ~Transport() = default;
  // Sends to the other player, reliably and in order; nothing when no one is connected.
  virtual void Send(std::span<const std::uint8_t> bytes) = 0;
  // Sends once, with no resend and no order: it may be lost, come late or come twice. For
  // what is repeated until the other side has it, where waiting for a resend would stall.
  virtual void SendUnreliable(std::span<const std::uint8_t> bytes) { Send(bytes); }
  // The next event, waiting at most waitMs for one.
  virtual std::optional<TransportEvent> Poll(int waitMs) = 0;
  // Says goodbye to the other player and gives the goodbye a moment to leave.
  virtual void Leave() = 0;
  virtual bool Connected() const = 0;
  // Whether anything at all came from the other player since the last call: a packet still
  // held back behind a lost one, a resent copy or an acknowledgement shows the player is
  // there before the packet itself can be handed on.
  virtual bool HeardSinceAsked() { return false; }
  // The round trip to the other player as measured so far, in ms; 0 when not known.
  virtual int RoundTripMs() const { return 0; }
};

// Waits for one player on a UDP port of every local address. While a match is on, a second
// player who connects is sent `refusal` and sent away. Nothing and a reason on failure.
std::unique_ptr<Transport> Listen(std::uint16_t port, std::vector<std::uint8_t> refusal,
                                  std::string& error);
// Connects to a host, waiting at most timeoutMs. Nothing and a reason on failure.
std::unique_ptr<Transport> Connect(const std::string& host, std::uint16_t port, int timeoutMs,
                                   std::string& error);

}  // namespace net
