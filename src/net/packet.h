// What two machines in a network match say to each other, byte for byte, and the strict
// reader of it. Every packet starts with its kind; numbers are little-endian. The other
// machine is not trusted: a packet of the wrong size, of an unknown kind, or with a value
// out of range is refused whole, and the caller counts it.
//
//   kind 1 hello    "ORVN", protocol byte, version length (1..32), version text
//   kind 2 start    seed u32, life attempts u8 (1..9), input delay u8 (1..kMaxDelay)
//   kind 3 refuse   reason u8 (1 version differs, 2 a match is on), version length, version
//   kind 4 input    frame u32, actions u8 (7 bits); from the host also the frame values:
//                   time step u16 (0..kMaxTimeStep), detailLevel u32 (4096..65536),
//                   effectLevel f32 (0..1), slow motion u8 (0 or 1)
//   kind 5 digest   frame u32 (the last frame of a stretch of kDigestEvery), digest u64
//   kind 6 alive    nothing else: sent when nothing else was sent for a while
//   kind 7 inputs   first frame u32, received u32 (the other side's frames below it have
//                   come), playing u32 (the frame the sender plays now), lead i8 (how many
//                   frames the sender finds itself ahead when the other's inputs arrive,
//                   averaged), count u8 (0..kMaxInputsPerPacket), then per frame the actions u8
//                   and, from the host, the frame values as in kind 4. Sent without
//                   resending: each packet repeats every frame the other side has not
//                   said it received, so a lost one costs nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "game/pilot_actions.h"

namespace net {

inline constexpr std::uint8_t kProtocol = 1;
inline constexpr int kMaxDelay = 32;
inline constexpr int kMaxTimeStep = 1000;  // ms: a longer host frame is cut to this
inline constexpr int kDigestEvery = 60;
inline constexpr std::size_t kMaxVersionLength = 32;
// Room for every frame a side has given and the other has not acknowledged yet: a round
// trip of 300 ms (19 frames) and the input delay, with a lost acknowledgement or two.
inline constexpr std::size_t kMaxInputsPerPacket = 32;
inline constexpr std::size_t kMaxPacketSize = 512;

enum class Role : std::uint8_t { kHost, kJoiner };

// What the host alone chooses for each frame, so that both machines run the rules alike.
struct FrameValues {
  std::uint16_t frameTime = 16;  // ms, after slow motion
  std::int32_t detailLevel = 16384;
  float effectLevel = 1.0f;
  bool slowMotion = false;
  bool operator==(const FrameValues&) const = default;
};

struct Hello {
  std::string version;
};
struct Start {
  std::uint32_t seed = 0;
  std::uint8_t lifeAttempts = 4;
  std::uint8_t delay = 4;
};
enum class RefuseReason : std::uint8_t { kVersionDiffers = 1, kMatchFull = 2 };
struct Refuse {
  RefuseReason reason = RefuseReason::kVersionDiffers;
  std::string version;  // the refusing side's
};
struct Input {
  std::uint32_t frame = 0;
  PilotActions actions;
  std::optional<FrameValues> values;  // present exactly when the host sends it
};
struct Digest {
  std::uint32_t frame = 0;
  std::uint64_t digest = 0;
};
struct Alive {};
struct Inputs {
  std::uint32_t first = 0;
  std::uint32_t received = 0;
  std::uint32_t playing = 0;
  std::int8_t lead = 0;
  std::vector<PilotActions> actions;
  std::vector<FrameValues> values;  // one per frame from the host; none from the joiner
};

using Message = std::variant<Hello, Start, Refuse, Input, Digest, Alive, Inputs>;

std::vector<std::uint8_t> Encode(const Message& message);

// Reads one packet sent by a machine in role `from`; nothing when the packet is not exactly
// a well-formed message that such a machine may send.
std::optional<Message> Parse(std::span<const std::uint8_t> bytes, Role from);

// Whether the host's frame values are in range.
bool Plausible(const FrameValues& values);

}  // namespace net
