/*
 * Packs a match into a compact byte record and unpacks it again, in memory or through files. A
 * header holds the start of the match, and each frame after it is stored as its difference from
 * the frame before. Encoder and reader therefore each keep a last frame, and the two must stay
 * equal from the first entry on, so frames have to be read in order from the beginning.
 * ReplayWriter appends entries to a file as they come, while ReadReplayFile fetches a whole file
 * for ReplayReader to parse.
 */
#include "game/replay_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include "game/match.h"

namespace {

constexpr char kMagic[8] = {'O', 'R', 'V', 'N', 'D', 'R', 'E', 'C'};
// Header cuts longer versions to this length, and Open refuses a record that claims more.
constexpr std::size_t kMaxVersionLength = 32;
constexpr int kMinSide = 64, kMaxSide = 16384;
constexpr int kMaxDelay = 32;
constexpr float kMaxLifeAttempts = 99;

// The low two bits hold one of four step cases, and the higher bits are independent flags. A tag
// of 5 is a step up plus new actions for the first seat.
enum Tag : std::uint8_t {
  kStepSame = 0,
  kStepUp = 1,
  kStepDown = 2,
  kStepGiven = 3,
  kStepBits = 3,
  kActions1 = 1 << 2,
  kActions2 = 1 << 3,
  kDetail = 1 << 4,
  kEffect = 1 << 5,
  kSlowToggle = 1 << 6,
  kReserved = 1 << 7,
};
// Seven actions give 0x7F, so the top bit of an actions byte must be clear.
constexpr std::uint8_t kActionMask = (1u << kPilotActionCount) - 1;

// Writes the low n bytes of v, lowest first, whatever the machine's own order: 0x1234 in two bytes
// becomes 34 12.
void Le(std::vector<std::uint8_t>& out, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Seven bits a byte, low first; the top bit says another byte follows.
void Varint(std::vector<std::uint8_t>& out, std::uint32_t v) {
  // For example, 300 becomes AC 02: the low seven bits 2C with the top bit set, then the remaining
  // 2.
  for (; v >= 0x80; v >>= 7) out.push_back(static_cast<std::uint8_t>(v | 0x80));
  out.push_back(static_cast<std::uint8_t>(v));
}
// A signed difference folded so that small ones of either sign take one byte.
std::uint32_t Zigzag(std::int32_t v) {
  // Maps 0, -1, 1, -2 to 0, 1, 2, 3, so changes from -64 to 63 stay below 0x80 and fit one Varint
  // byte.
  return (static_cast<std::uint32_t>(v) << 1) ^ static_cast<std::uint32_t>(v >> 31);
}
std::int32_t Unzigzag(std::uint32_t v) {
  return static_cast<std::int32_t>(v >> 1) ^ -static_cast<std::int32_t>(v & 1);
}

// Reads fields in order; a read past the end fails and leaves the position where it was.
class Fields {
 public:
  // The start position must not lie beyond the end, or the subtraction in the length checks would
  // wrap round.
  Fields(std::span<const std::uint8_t> bytes, std::size_t at) : bytes_(bytes), at_(at) {}
  bool ok() const { return ok_; }
  std::size_t at() const { return at_; }
  std::uint8_t U8() { return static_cast<std::uint8_t>(Le(1)); }
  std::uint16_t U16() { return static_cast<std::uint16_t>(Le(2)); }
  std::uint32_t U32() { return static_cast<std::uint32_t>(Le(4)); }
  float F32() { return std::bit_cast<float>(U32()); }
  // At most five bytes, and no bits beyond 32.
  std::uint32_t Varint() {
    // Gathered in 64 bits because the fifth byte is shifted by 28 and can reach past bit 31; the
    // test below must still see those bits.
    std::uint64_t v = 0;
    for (int shift = 0; ok_ && shift < 35; shift += 7) {
      const std::uint8_t b = U8();
      v |= std::uint64_t{b & 0x7Fu} << shift;
      if (!(b & 0x80)) {
        if (v > 0xFFFFFFFFu) bad_ = true;
        return static_cast<std::uint32_t>(v);
      }
    }
    // Five bytes that all announce another one are malformed. Input that ran out has cleared ok_
    // instead, which keeps the two failures apart.
    if (ok_) bad_ = true;
    return 0;
  }
  // A value that no writer makes, as against bytes that end too soon.
  bool bad() const { return bad_; }
  bool Bytes(std::size_t n, const std::uint8_t*& data) {
    if (!ok_ || bytes_.size() - at_ < n) return ok_ = false;
    data = bytes_.data() + at_;
    at_ += n;
    return true;
  }

 private:
  std::uint64_t Le(std::size_t n) {
    // Failure is sticky: after one short read all later ones give 0, so callers may read a run of
    // fields and test ok() once.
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
  std::size_t at_;
  bool ok_ = true;
  bool bad_ = false;
};

bool PlausibleDetail(std::int64_t detail) {
  return detail >= kDetailMin && detail <= kDetailMax;
}
bool PlausibleEffect(float effect) {
  return effect >= 0.0f && effect <= 1.0f;  // false for NaN
}

}  // namespace

// The field order here is the one Open reads. The version takes n bytes and everything else 27, so
// the first frame entry starts at byte 27 + n.
std::vector<std::uint8_t> ReplayEncoder::Header(const ReplayStart& s) {
  std::vector<std::uint8_t> out(std::begin(kMagic), std::end(kMagic));
  Le(out, kReplayFormat, 2);
  const std::size_t n = std::min(s.version.size(), kMaxVersionLength);
  out.push_back(static_cast<std::uint8_t>(n));
  out.insert(out.end(), s.version.begin(), s.version.begin() + static_cast<std::ptrdiff_t>(n));
  out.push_back(static_cast<std::uint8_t>(s.source));
  Le(out, s.seed, 4);
  Le(out, std::bit_cast<std::uint32_t>(s.lifeAttempts), 4);
  // Clamping keeps the size within the range Open accepts and makes it fit 16 bits.
  Le(out, static_cast<std::uint16_t>(std::clamp(s.width, kMinSide, kMaxSide)), 2);
  Le(out, static_cast<std::uint16_t>(std::clamp(s.height, kMinSide, kMaxSide)), 2);
  out.push_back(
      static_cast<std::uint8_t>((s.computerPilots[0] ? 1 : 0) | (s.computerPilots[1] ? 2 : 0)));
  out.push_back(static_cast<std::uint8_t>(s.skill));
  out.push_back(static_cast<std::uint8_t>(std::clamp(s.delay, 0, kMaxDelay)));
  return out;
}

void ReplayEncoder::Frame(const ReplayFrame& f, std::vector<std::uint8_t>& out) {
  // The tag comes first but is known only after all fields are compared, so its place is held by
  // index; a pointer could dangle when the vector grows.
  const std::size_t tagAt = out.size();
  out.push_back(0);
  std::uint8_t tag = kStepSame;
  // Going from step 41 to 42 or 40 costs nothing beyond the tag, while 41 to 50 adds the number
  // itself. A frame equal to the last is a single zero byte.
  if (f.step == last_.step + 1)
    tag = kStepUp;
  else if (f.step + 1 == last_.step)
    tag = kStepDown;
  else if (f.step != last_.step) {
    tag = kStepGiven;
    Varint(out, f.step);
  }
  for (int seat = 0; seat < 2; ++seat) {
    // Next reads the fields in this same order: step, actions of both seats, detail, effect.
    // Changing it on one side alone breaks the format.
    const std::uint8_t bits = f.actions[seat].bits & kActionMask;
    if (bits == (last_.actions[seat].bits & kActionMask)) continue;
    tag |= seat == 0 ? kActions1 : kActions2;
    out.push_back(bits);
  }
  if (f.detailLevel != last_.detailLevel) {
    tag |= kDetail;
    // Taken in 64 bits, since the difference of two 32-bit levels can overflow 32.
    const std::int64_t change = std::int64_t{f.detailLevel} - last_.detailLevel;
    Varint(out, Zigzag(static_cast<std::int32_t>(
                    std::clamp<std::int64_t>(change, INT32_MIN + 1, INT32_MAX))));
  }
  // Compares bit patterns rather than values, so 0.0 and -0.0 count as different and an unchanged
  // NaN does not count as a change.
  if (std::bit_cast<std::uint32_t>(f.effectLevel) !=
      std::bit_cast<std::uint32_t>(last_.effectLevel)) {
    tag |= kEffect;
    Le(out, std::bit_cast<std::uint32_t>(f.effectLevel), 4);
  }
  // Only the flip is stored; the reader inverts its own last state.
  if (f.slowMotion != last_.slowMotion) tag |= kSlowToggle;
  out[tagAt] = tag;
  last_ = f;
  for (PilotActions& a : last_.actions) a.bits &= kActionMask;
}

// Gives a reader placed at the first frame entry, or a message saying why the bytes are refused.
// Frames are not looked at here.
std::variant<ReplayReader, std::string> ReplayReader::Open(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > kReplayMaxBytes) return std::string("the file is too large to be a record");
  if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
    return std::string("not an ORVANDEL match record");
  ReplayReader reader(bytes);
  Fields in(bytes, sizeof kMagic);
  const std::uint16_t format = in.U16();
  if (!in.ok()) return std::string("the record ends inside its header");
  if (format != kReplayFormat)
    return "a record of format " + std::to_string(format) + "; this program reads format " +
           std::to_string(kReplayFormat);
  ReplayStart& s = reader.start_;
  const std::size_t versionLength = in.U8();
  const std::uint8_t* version = nullptr;
  // ok() is asked first because a missing length byte reads as 0 and would be reported as a bad
  // version instead of a short header.
  if (in.ok() && (versionLength == 0 || versionLength > kMaxVersionLength))
    return std::string("the record's version is not readable");
  if (in.Bytes(versionLength, version)) {
    s.version.assign(reinterpret_cast<const char*>(version), versionLength);
    for (char c : s.version)
      if (c < 0x20 || c > 0x7E) return std::string("the record's version is not readable");
  }
  const std::uint8_t source = in.U8();
  s.seed = in.U32();
  s.lifeAttempts = in.F32();
  s.width = in.U16();
  s.height = in.U16();
  const std::uint8_t seats = in.U8();
  const std::uint8_t skill = in.U8();
  s.delay = in.U8();
  if (!in.ok()) return std::string("the record ends inside its header");
  // Checked before the casts below, so the enums only receive numbers from 0 to 2. The negated
  // comparison also turns away a NaN.
  if (source > 2 || !(s.lifeAttempts >= 0 && s.lifeAttempts <= kMaxLifeAttempts) ||
      s.width < kMinSide || s.width > kMaxSide || s.height < kMinSide || s.height > kMaxSide ||
      seats > 3 || skill > 2 || s.delay > kMaxDelay)
    return std::string("the record's start is out of range");
  s.source = static_cast<ReplaySource>(source);
  s.computerPilots = {(seats & 1) != 0, (seats & 2) != 0};
  s.skill = static_cast<PilotSkill>(skill);
  reader.at_ = in.at();
  return reader;
}

// Yields nothing at the end, at a cut-off frame and at a damaged one; only the last sets damage_.
// Changes are made to a copy, so last_ moves on only after a whole frame has passed the checks.
std::optional<ReplayFrame> ReplayReader::Next() {
  if (!damage_.empty() || at_ >= bytes_.size()) return std::nullopt;
  Fields in(bytes_, at_);
  const std::uint8_t tag = in.U8();
  ReplayFrame f = last_;
  if (tag & kReserved) {
    damage_ = "an unknown frame entry at byte " + std::to_string(at_);
    return std::nullopt;
  }
  switch (tag & kStepBits) {
    case kStepUp:
      ++f.step;
      break;
    case kStepDown:
      // A step down from 0 wraps round and is caught by the INT32_MAX test below.
      --f.step;
      break;
    case kStepGiven:
      f.step = in.Varint();
      break;
    default:
      break;
  }
  if (tag & kActions1) f.actions[0].bits = in.U8();
  if (tag & kActions2) f.actions[1].bits = in.U8();
  if (tag & kDetail)
    f.detailLevel = static_cast<std::int32_t>(std::clamp<std::int64_t>(
        std::int64_t{f.detailLevel} + Unzigzag(in.Varint()), INT32_MIN, INT32_MAX));
  if (tag & kEffect) f.effectLevel = in.F32();
  if (tag & kSlowToggle) f.slowMotion = !f.slowMotion;
  // Must come before the range test, because fields missing at the end read as 0 and could pass
  // for real values or damage.
  if (!in.ok()) {
    at_ = bytes_.size();  // cut short inside this frame: the frames before are the record
    return std::nullopt;
  }
  if (in.bad() || (f.actions[0].bits | f.actions[1].bits) & ~kActionMask ||
      !PlausibleDetail(f.detailLevel) || !PlausibleEffect(f.effectLevel) ||
      f.step > static_cast<std::uint32_t>(INT32_MAX)) {
    // at_ has not advanced yet, so the message names the byte of this frame's tag.
    damage_ = "a frame out of range at byte " + std::to_string(at_);
    return std::nullopt;
  }
  at_ = in.at();
  last_ = f;
  return f;
}

std::vector<std::uint8_t> EncodeReplay(const ReplayRecord& record) {
  std::vector<std::uint8_t> out = ReplayEncoder::Header(record.start);
  ReplayEncoder encoder;
  for (const ReplayFrame& f : record.frames) encoder.Frame(f, out);
  return out;
}

// A record cut short still gives its whole frames, but a damaged one gives only the message and
// drops the frames already read.
std::variant<ReplayRecord, std::string> DecodeReplay(std::span<const std::uint8_t> bytes) {
  auto opened = ReplayReader::Open(bytes);
  if (auto* error = std::get_if<std::string>(&opened)) return *error;
  ReplayReader& reader = std::get<ReplayReader>(opened);
  ReplayRecord record{reader.start(), {}};
  while (std::optional<ReplayFrame> f = reader.Next()) record.frames.push_back(*f);
  if (!reader.damage().empty()) return reader.damage();
  return record;
}

std::variant<std::vector<std::uint8_t>, std::string> ReadReplayFile(
    const std::filesystem::path& file) {
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string(std::strerror(errno));
  struct stat st {};
  std::string error;
  std::vector<std::uint8_t> bytes;
  if (fstat(fd, &st) != 0)
    error = std::strerror(errno);
  else if (!S_ISREG(st.st_mode))
    error = "not a file";
  else if (static_cast<std::uint64_t>(st.st_size) > kReplayMaxBytes)
    error = "the file is too large to be a record";
  else {
    // Read up to one byte more than the limit: a file that grew meanwhile is still bounded.
    bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t got = 0;
    // A read may return fewer bytes than asked, so this goes on until end of file or a full
    // buffer. A 100-byte file gets a buffer of 101, and the spare byte lets the last read report
    // the end.
    while (got < bytes.size() && got <= kReplayMaxBytes) {
      const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = std::strerror(errno);
        break;
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    // Trims the spare byte, and more if the file shrank after fstat.
    bytes.resize(got);
  }
  // The error text was taken before this call, which may itself change errno.
  close(fd);
  if (!error.empty()) return error;
  return bytes;
}

std::unique_ptr<ReplayWriter> ReplayWriter::Create(const std::filesystem::path& file,
                                                   const ReplayStart& start, std::string& error) {
  // O_EXCL makes creation fail when the file already exists, so an earlier record is not
  // overwritten.
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "cannot create " + file.string() + ": " + std::strerror(errno);
    return nullptr;
  }
  // From here the writer owns the descriptor: its destructor closes it, unless a failed Write
  // already has.
  std::unique_ptr<ReplayWriter> writer(new ReplayWriter(fd, file));
  // A frame entry takes at most 17 bytes: tag 1, step 5, actions 2, detail 5, effect 4.
  writer->buffer_.reserve(64);
  if (!writer->Write(ReplayEncoder::Header(start))) {
    error = writer->error_;
    return nullptr;
  }
  return writer;
}

ReplayWriter::~ReplayWriter() {
  if (fd_ >= 0) close(fd_);
}

// After a failed write this does nothing. Each entry builds on the one before, so frames added
// after a gap would decode wrongly.
void ReplayWriter::Append(const ReplayFrame& frame) {
  if (fd_ < 0) return;
  buffer_.clear();
  encoder_.Frame(frame, buffer_);
  Write(buffer_);
}

bool ReplayWriter::Write(std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as an I/O error, or the loop could repeat forever without
    // progress.
    if (n <= 0) {
      error_ = "cannot write " + file_.string() + ": " + std::strerror(n < 0 ? errno : EIO);
      close(fd_);
      // Marks the writer as closed, which silences Append and keeps the destructor from closing
      // the descriptor twice.
      fd_ = -1;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}
