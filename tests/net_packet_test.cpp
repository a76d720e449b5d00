// The network packets: every message survives its own encoding, and the reader refuses
// whatever a well-behaved other side could not have sent: wrong sizes, unknown kinds, values
// out of range, messages of the other role, and a seeded stream of random and mutated bytes.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "net/packet.h"

namespace {

using net::Role;
using Bytes = std::vector<std::uint8_t>;

// Builds an input in the host's form, the one that carries frame values; the reader refuses a
// joiner's input with values and a host's without.
net::Input HostInput(std::uint32_t frame, std::uint8_t bits, net::FrameValues v) {
  net::Input in{frame, {}, v};
  in.actions.bits = bits;
  return in;
}

// Compares encodings rather than messages: a field that Parse lost or changed shows up as
// different bytes when the result is encoded again.
TEST(NetPacket, EveryMessageReadsBackAsItWasWritten) {
  const net::FrameValues values{37, 65536, 0.25f, true};
  // The role is the side the packet is said to come from, and validity depends on it. Some entries
  // sit on an edge, such as 9 life attempts, where 10 is refused.
  const std::vector<std::pair<net::Message, Role>> cases = {
      {net::Hello{"1.0"}, Role::kJoiner},
      {net::Hello{std::string(32, 'v')}, Role::kHost},
      {net::Start{0xDEADBEEF, 9, 32}, Role::kHost},
      {net::Refuse{net::RefuseReason::kMatchFull, "1.0"}, Role::kHost},
      {HostInput(123456, 0x7F, values), Role::kHost},
      {net::Input{7, {0x15}, std::nullopt}, Role::kJoiner},
      {net::Digest{59, 0x0123456789ABCDEFull}, Role::kJoiner},
      {net::Alive{}, Role::kHost},
      {net::Inputs{40, 38, 37, -5, {{1}, {0x7F}}, {values, values}}, Role::kHost},
      {net::Inputs{40, 38, 30, 127, std::vector<PilotActions>(net::kMaxInputsPerPacket, {3}), {}},
       Role::kJoiner},
      {net::Inputs{9, 12, 11, 0, {}, {}}, Role::kJoiner},
  };
  for (const auto& [message, from] : cases) {
    const Bytes bytes = net::Encode(message);
    ASSERT_LE(bytes.size(), net::kMaxPacketSize);
    const std::optional<net::Message> read = net::Parse(bytes, from);
    ASSERT_TRUE(read.has_value()) << "kind " << int{bytes[0]};
    EXPECT_EQ(net::Encode(*read), bytes);
    // Every shorter prefix is refused, and so is one byte more.
    for (std::size_t n = 0; n < bytes.size(); ++n)
      EXPECT_FALSE(net::Parse({bytes.data(), n}, from))
          << "kind " << int{bytes[0]} << " cut to " << n;
    Bytes longer = bytes;
    longer.push_back(0);
    EXPECT_FALSE(net::Parse(longer, from)) << "kind " << int{bytes[0]} << " with a byte more";
  }
}

TEST(NetPacket, MalformedPacketsAreRefused) {
  const net::FrameValues ok{16, 16384, 1.0f, false};
  // Encode writes the out-of-range values used below as they are given, so Parse is what must
  // refuse them.
  auto hostInput = [&](net::FrameValues v) { return net::Encode(HostInput(10, 1, v)); };
  // Takes the packet by value, so hello, start and digest stay intact for the next case. It
  // reaches bytes that the message types could not produce, such as a slow motion byte of 2 from a
  // bool.
  auto withByte = [](Bytes b, std::size_t at, std::uint8_t value) {
    b[at] = value;
    return b;
  };
  // Byte 0 is the kind, 1 to 4 the magic, 5 the protocol, 6 the version's length and 7 its first
  // character. With "1.0" the length is 3, so writing 4 there points one byte past the end.
  const Bytes hello = net::Encode(net::Hello{"1.0"});
  // Byte 5 holds the life attempts, refused at 0 and at 10; byte 6 holds the delay, refused at 0
  // and above kMaxDelay.
  const Bytes start = net::Encode(net::Start{1, 4, 4});
  // Byte 1 is the low byte of the frame number: changing it turns frame 59, which the round trip
  // accepts, into 60, which ends no stretch.
  const Bytes digest = net::Encode(net::Digest{59, 1});
  // In the inputs cases, byte 14 is the number of frames; a packet starting at UINT32_MAX with two
  // frames is refused because the second would have no number left.
  struct Case {
    const char* what;
    Bytes bytes;
    Role from;
  } cases[] = {
      {"empty", {}, Role::kHost},
      {"unknown kind 0", {0}, Role::kHost},
      {"unknown kind 8", {8}, Role::kHost},
      {"inputs of more frames than a packet holds",
       withByte(net::Encode(net::Inputs{1, 1, 1, 0, {{1}}, {}}), 14, net::kMaxInputsPerPacket + 1),
       Role::kJoiner},
      {"inputs with an eighth action bit", net::Encode(net::Inputs{1, 1, 1, 0, {{1}, {0x80}}, {}}),
       Role::kJoiner},
      {"host inputs without frame values", net::Encode(net::Inputs{1, 1, 1, 0, {{1}}, {}}),
       Role::kHost},
      {"inputs past the last frame number",
       net::Encode(net::Inputs{UINT32_MAX, 1, 1, 0, {{1}, {1}}, {}}), Role::kJoiner},
      {"unknown kind 255", {255, 0, 0, 0}, Role::kHost},
      {"oversized", Bytes(net::kMaxPacketSize + 1, 6), Role::kHost},
      {"hello with a wrong magic", withByte(hello, 1, 'X'), Role::kJoiner},
      {"hello of another protocol", withByte(hello, 5, net::kProtocol + 1), Role::kJoiner},
      {"hello with an empty version", {1, 'O', 'R', 'V', 'N', net::kProtocol, 0}, Role::kJoiner},
      {"hello whose version length runs past the end", withByte(hello, 6, 4), Role::kJoiner},
      {"hello with a control character", withByte(hello, 7, '\n'), Role::kJoiner},
      {"start from the joiner", start, Role::kJoiner},
      {"start with 0 life attempts", withByte(start, 5, 0), Role::kHost},
      {"start with 10 life attempts", withByte(start, 5, 10), Role::kHost},
      {"start with no delay", withByte(start, 6, 0), Role::kHost},
      {"start with too long a delay", withByte(start, 6, net::kMaxDelay + 1), Role::kHost},
      {"refuse from the joiner", net::Encode(net::Refuse{net::RefuseReason::kMatchFull, "1"}),
       Role::kJoiner},
      {"refuse for no known reason",
       withByte(net::Encode(net::Refuse{net::RefuseReason::kMatchFull, "1"}), 1, 9), Role::kHost},
      {"an eighth action bit", net::Encode(net::Input{3, {0x80}, std::nullopt}), Role::kJoiner},
      {"joiner input with frame values", hostInput(ok), Role::kJoiner},
      {"host input without frame values", net::Encode(net::Input{3, {1}, std::nullopt}),
       Role::kHost},
      {"a time step over the limit", hostInput({net::kMaxTimeStep + 1, 16384, 1, false}),
       Role::kHost},
      {"detail below its range", hostInput({16, 4095, 1, false}), Role::kHost},
      {"detail above its range", hostInput({16, 65537, 1, false}), Role::kHost},
      {"a negative detail", hostInput({16, -1, 1, false}), Role::kHost},
      {"effect level above 1", hostInput({16, 16384, 1.0001f, false}), Role::kHost},
      {"effect level below 0", hostInput({16, 16384, -0.0001f, false}), Role::kHost},
      {"effect level NaN", hostInput({16, 16384, std::numeric_limits<float>::quiet_NaN(), false}),
       Role::kHost},
      {"effect level infinite",
       hostInput({16, 16384, std::numeric_limits<float>::infinity(), false}), Role::kHost},
      {"slow motion 2", withByte(hostInput(ok), 16, 2), Role::kHost},
      {"a digest of a frame that ends no stretch", withByte(digest, 1, 60), Role::kHost},
      {"alive with a byte more", {6, 0}, Role::kHost},
  };
  for (const Case& c : cases) EXPECT_FALSE(net::Parse(c.bytes, c.from)) << c.what;
  // The edges of the ranges are accepted.
  for (net::FrameValues v : {net::FrameValues{0, 4096, 0.0f, false},
                             net::FrameValues{net::kMaxTimeStep, 65536, 1.0f, true}})
    EXPECT_TRUE(net::Parse(hostInput(v), Role::kHost));
}

// A seeded stream of random packets, and of valid packets with random bytes changed, cut or
// added: the reader never faults (the sanitizers watch), and whatever it accepts is a
// message that writes back to exactly the bytes it was read from, with values in range.
TEST(NetPacket, RandomAndMutatedBytesNeverFaultAndNeverPassUnchecked) {
  // A fixed seed gives the same packets on each run, so the number printed on failure finds the
  // packet again.
  std::mt19937 rng(20261217);
  const std::vector<Bytes> seeds = {
      net::Encode(net::Hello{"1.0"}),
      net::Encode(net::Start{5, 4, 4}),
      net::Encode(net::Refuse{net::RefuseReason::kVersionDiffers, "0.9"}),
      net::Encode(HostInput(99, 0x2A, {16, 20000, 0.5f, false})),
      net::Encode(net::Input{99, {0x2A}, std::nullopt}),
      net::Encode(net::Digest{119, 42}),
      net::Encode(net::Alive{}),
  };
  int accepted = 0;
  for (int i = 0; i < 200000; ++i) {
    Bytes bytes;
    // One packet in four is pure noise of 0 to 79 bytes; the rest start from a valid packet, since
    // an edited one can get further into the reader.
    if (i % 4 == 0) {
      bytes.resize(rng() % 80);
      for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    } else {
      bytes = seeds[rng() % seeds.size()];
      // One to three edits, which may cancel out: a byte added and then cut leaves the packet
      // valid.
      for (int edits = 1 + static_cast<int>(rng() % 3); edits > 0; --edits) {
        switch (rng() % 3) {
          case 0:
            // A cut can leave nothing, and rng() % 0 would be undefined, hence the empty checks
            // here and in the next case.
            if (!bytes.empty())
              bytes[rng() % bytes.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
            break;
          case 1:
            if (!bytes.empty()) bytes.resize(rng() % bytes.size());
            break;
          default:
            bytes.push_back(static_cast<std::uint8_t>(rng()));
        }
      }
    }
    // Drawn apart from the packet, so intact messages also arrive from the wrong side.
    const Role from = rng() % 2 ? Role::kHost : Role::kJoiner;
    const std::optional<net::Message> m = net::Parse(bytes, from);
    if (!m) continue;
    ++accepted;
    // Byte equality means the reader may not quietly normalise: a slow motion byte of 2 read as
    // true would be written back as 1 and fail here.
    ASSERT_EQ(net::Encode(*m), bytes) << "packet " << i;
    if (const auto* in = std::get_if<net::Input>(&*m)) {
      EXPECT_EQ(in->values.has_value(), from == Role::kHost);
      EXPECT_LT(in->actions.bits, 0x80);
      if (in->values) {
        EXPECT_TRUE(net::Plausible(*in->values));
      }
    }
  }
  // Some mutations keep a packet valid (a changed frame number or action bit).
  EXPECT_GT(accepted, 1000);
}

}  // namespace
