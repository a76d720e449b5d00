/*
 * Turns messages into packet bytes and checks received bytes strictly on the way back. Encode
 * visits the message variant and fills a Writer; Parse checks size and kind, lets ParseBody read
 * the fields through a Reader, and then insists that nothing is left over. ReadFrame and
 * WriteFrame hold the per-frame layout shared by the single and the batched input packets, so the
 * two must change together. The sender's role decides which kinds are allowed and whether frame
 * values are expected, since the packet itself does not say.
 */
#include "net/packet.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace net {
namespace {

// These values are the first byte on the wire. Parse accepts the range from kHello to kInputs, so
// they must stay contiguous, and a new last kind must move that upper bound.
enum Kind : std::uint8_t {
  kHello = 1,
  kStart = 2,
  kRefuse = 3,
  kInput = 4,
  kDigest = 5,
  kAlive = 6,
  kInputs = 7,
};

constexpr char kMagic[4] = {'O', 'R', 'V', 'N'};
// One bit per action: with 7 actions this is 0x7F, so a byte of 0x80 is refused.
constexpr std::uint8_t kActionMask = (1u << kPilotActionCount) - 1;

// Builds one packet, kind byte first. Take moves the bytes out, so it comes last.
class Writer {
 public:
  explicit Writer(Kind kind) { bytes_.push_back(kind); }
  void U8(std::uint8_t v) { bytes_.push_back(v); }
  void U16(std::uint16_t v) { Le(v, 2); }
  void U32(std::uint32_t v) { Le(v, 4); }
  void U64(std::uint64_t v) { Le(v, 8); }
  // Cuts the text to fit its length byte's allowed range. An empty text is written as length 0,
  // which Reader::Text refuses, so a version must not be empty.
  void Text(const std::string& text) {
    const std::size_t n = std::min(text.size(), kMaxVersionLength);
    U8(static_cast<std::uint8_t>(n));
    bytes_.insert(bytes_.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
  }
  std::vector<std::uint8_t> Take() { return std::move(bytes_); }

 private:
  // Lowest byte first whatever the machine's own order: 0x1234 in two bytes goes out as 34 12.
  void Le(std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  std::vector<std::uint8_t> bytes_;
};

// Reads fields in order; any read past the end, or bytes left over at the end, fails.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool ok() const { return ok_; }
  bool AtEnd() const { return ok_ && at_ == bytes_.size(); }
  std::uint8_t U8() { return static_cast<std::uint8_t>(Le(1)); }
  std::uint16_t U16() { return static_cast<std::uint16_t>(Le(2)); }
  std::uint32_t U32() { return static_cast<std::uint32_t>(Le(4)); }
  std::uint64_t U64() { return Le(8); }
  // A bad text returns nothing but leaves ok_ as it was, so callers must check the result itself.
  std::optional<std::string> Text() {
    const std::size_t n = U8();
    if (!ok_ || n == 0 || n > kMaxVersionLength || bytes_.size() - at_ < n) return std::nullopt;
    std::string text(reinterpret_cast<const char*>(bytes_.data() + at_), n);
    at_ += n;
    for (char c : text)
      if (c < 0x20 || c > 0x7E) return std::nullopt;  // printable ASCII only: it is shown
    return text;
  }

 private:
  // Failure sticks: after one short read every later number is 0 and at_ stays put. Callers can
  // therefore read several fields and check once. The subtraction cannot wrap, because at_
  // advances only after a length check.
  std::uint64_t Le(std::size_t n) {
    if (!ok_ || bytes_.size() - at_ < n) {
      ok_ = false;
      return 0;
    }
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v |= std::uint64_t{bytes_[at_ + i]} << (8 * i);
    at_ += n;
    return v;
  }
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

// One frame's actions, and from the host its values.
bool ReadFrame(Reader& in, Role from, PilotActions& actions, std::optional<FrameValues>& values) {
  const std::uint8_t bits = in.U8();
  if ((bits & ~kActionMask) != 0) return false;
  actions.bits = bits;
  if (from == Role::kHost) {
    FrameValues v;
    v.frameTime = in.U16();
    // A value above the signed range turns negative here and then fails the lower bound in
    // Plausible.
    v.detailLevel = static_cast<std::int32_t>(in.U32());
    v.effectLevel = std::bit_cast<float>(in.U32());
    const std::uint8_t slow = in.U8();
    if (slow > 1 || !Plausible(v)) return false;
    v.slowMotion = slow == 1;
    values = v;
  }
  // Catches a missing action byte, which was read as 0 and passed the mask.
  return in.ok();
}

// Values are written whenever they are present, with no flag to announce them. Setting them for a
// joiner, or leaving them out for the host, gives a packet the other side cannot read properly.
void WriteFrame(Writer& w, PilotActions actions, const std::optional<FrameValues>& values) {
  w.U8(actions.bits);
  if (values) {
    w.U16(values->frameTime);
    w.U32(static_cast<std::uint32_t>(values->detailLevel));
    w.U32(std::bit_cast<std::uint32_t>(values->effectLevel));
    w.U8(values->slowMotion ? 1 : 0);
  }
}

// Checks roles and ranges but not in every case whether the bytes ran out; Parse does that
// afterwards with AtEnd.
std::optional<Message> ParseBody(Kind kind, Reader& in, Role from) {
  switch (kind) {
    case kHello: {
      char magic[4];
      for (char& c : magic) c = static_cast<char>(in.U8());
      if (std::memcmp(magic, kMagic, 4) != 0 || in.U8() != kProtocol) return std::nullopt;
      std::optional<std::string> version = in.Text();
      if (!version) return std::nullopt;
      return Hello{*version};
    }
    case kStart: {
      if (from != Role::kHost) return std::nullopt;
      // Braces guarantee that the reads run left to right; as function arguments they could run in
      // any order and mix up the fields.
      Start s{in.U32(), in.U8(), in.U8()};
      if (s.lifeAttempts < 1 || s.lifeAttempts > 9 || s.delay < 1 || s.delay > kMaxDelay)
        return std::nullopt;
      return s;
    }
    case kRefuse: {
      if (from != Role::kHost) return std::nullopt;
      const std::uint8_t reason = in.U8();
      if (reason != 1 && reason != 2) return std::nullopt;
      std::optional<std::string> version = in.Text();
      if (!version) return std::nullopt;
      return Refuse{static_cast<RefuseReason>(reason), *version};
    }
    case kInput: {
      Input input;
      input.frame = in.U32();
      if (!ReadFrame(in, from, input.actions, input.values)) return std::nullopt;
      return input;
    }
    case kInputs: {
      Inputs inputs;
      inputs.first = in.U32();
      inputs.received = in.U32();
      inputs.playing = in.U32();
      inputs.lead = static_cast<std::int8_t>(in.U8());
      const std::size_t count = in.U8();
      // Keeps first + count from wrapping: with 3 frames, first may be at most 4294967292. The
      // count is bounded before the loop, so a packet cannot ask for more work than that.
      if (count > kMaxInputsPerPacket || inputs.first > UINT32_MAX - count) return std::nullopt;
      for (std::size_t i = 0; i < count; ++i) {
        PilotActions actions;
        std::optional<FrameValues> values;
        if (!ReadFrame(in, from, actions, values)) return std::nullopt;
        inputs.actions.push_back(actions);
        if (values) inputs.values.push_back(*values);
      }
      return inputs;
    }
    case kDigest: {
      Digest d{in.U32(), in.U64()};
      // Frames count from 0, so a stretch of 60 ends at frame 59, the next at 119; a digest for
      // frame 60 is refused.
      if ((d.frame + 1) % kDigestEvery != 0) return std::nullopt;
      return d;
    }
    case kAlive:
      return Alive{};
  }
  return std::nullopt;
}

}  // namespace

// Used on values read from a packet, and open to callers who want the same limits before sending.
bool Plausible(const FrameValues& v) {
  return v.frameTime <= kMaxTimeStep && v.detailLevel >= 4096 && v.detailLevel <= 65536 &&
         v.effectLevel >= 0.0f && v.effectLevel <= 1.0f;  // false for NaN
}

std::vector<std::uint8_t> Encode(const Message& message) {
  // One overload for each alternative of Message; std::visit does not compile if a new message
  // type lacks one.
  struct Visit {
    std::vector<std::uint8_t> operator()(const Hello& h) const {
      Writer w(kHello);
      for (char c : kMagic) w.U8(static_cast<std::uint8_t>(c));
      w.U8(kProtocol);
      w.Text(h.version);
      return w.Take();
    }
    std::vector<std::uint8_t> operator()(const Start& s) const {
      Writer w(kStart);
      w.U32(s.seed), w.U8(s.lifeAttempts), w.U8(s.delay);
      return w.Take();
    }
    std::vector<std::uint8_t> operator()(const Refuse& r) const {
      Writer w(kRefuse);
      w.U8(static_cast<std::uint8_t>(r.reason));
      w.Text(r.version);
      return w.Take();
    }
    std::vector<std::uint8_t> operator()(const Input& i) const {
      Writer w(kInput);
      w.U32(i.frame);
      WriteFrame(w, i.actions, i.values);
      return w.Take();
    }
    std::vector<std::uint8_t> operator()(const Inputs& i) const {
      Writer w(kInputs);
      // At the limit of 32 frames a host packet takes 15 bytes of header and 12 per frame, 399 in
      // all, under kMaxPacketSize. Frames past the limit are left out, and the count says how many
      // were written.
      const std::size_t count = std::min(i.actions.size(), kMaxInputsPerPacket);
      w.U32(i.first), w.U32(i.received), w.U32(i.playing);
      // The signed lead travels as its two's complement byte: -3 goes out as 253 and is cast back
      // to -3.
      w.U8(static_cast<std::uint8_t>(i.lead)), w.U8(static_cast<std::uint8_t>(count));
      for (std::size_t f = 0; f < count; ++f)
        WriteFrame(w, i.actions[f],
                   f < i.values.size() ? std::optional(i.values[f]) : std::nullopt);
      return w.Take();
    }
    std::vector<std::uint8_t> operator()(const Digest& d) const {
      Writer w(kDigest);
      w.U32(d.frame), w.U64(d.digest);
      return w.Take();
    }
    std::vector<std::uint8_t> operator()(const Alive&) const { return Writer(kAlive).Take(); }
  };
  return std::visit(Visit{}, message);
}

std::optional<Message> Parse(std::span<const std::uint8_t> bytes, Role from) {
  if (bytes.empty() || bytes.size() > kMaxPacketSize) return std::nullopt;
  // Skipping the kind byte relies on the empty check above.
  Reader in(bytes.subspan(1));
  const auto kind = static_cast<Kind>(bytes[0]);
  if (kind < kHello || kind > kInputs) return std::nullopt;
  std::optional<Message> message = ParseBody(kind, in, from);
  // AtEnd is false both after a short read and when bytes remain, so a valid message with one
  // extra byte is refused too.
  if (!message || !in.AtEnd()) return std::nullopt;
  return message;
}

}  // namespace net
