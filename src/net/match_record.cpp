/*
 * Converts a network match record to replay bytes and to plain text, reads both back, and saves
 * both copies to disk. WriteRecord drives the output: EncodeRecord maps the match and its frames
 * onto the replay structures and hands them to EncodeReplay, RecordText prints the same data, and
 * WriteWhole puts each result in place. DecodeRecord and ParseRecord go the other way and return
 * nothing for input they refuse. The text numbers frames by their position in the vector, so every
 * conversion must keep their order.
 */
#include "net/match_record.h"

#include <unistd.h>

#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <span>
#include <sstream>
#include <system_error>

#include "platform/xdg_directories.h"

namespace net {
namespace {

// ParseRecord demands exactly this first line, so a change to the text layout needs a new one.
constexpr const char* kHeader = "orvandel network match record 1";

// The word goes into the text record, where ParseRecord compares it with "host", and into the file
// name; a change here must be made there too.
const char* RoleName(Role role) {
  return role == Role::kHost ? "host" : "joiner";
}

ReplaySource SourceOf(Role role) {
  return role == Role::kHost ? ReplaySource::kNetworkHost : ReplaySource::kNetworkJoiner;
}

// Writes `bytes` beside `file` and renames it into place, so the file is whole or absent.
bool WriteWhole(const std::filesystem::path& file, std::span<const char> bytes) {
  std::filesystem::path partial = file;
  partial += ".partial";
  std::ofstream out(partial, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  std::error_code ec;
  // Tested after close, because buffered bytes may fail to reach the file only then. A file that
  // never opened ends here as well.
  if (!out) {
    std::filesystem::remove(partial, ec);
    return false;
  }
  std::filesystem::rename(partial, file, ec);
  return !ec;
}

}  // namespace

ReplayFrame ToReplayFrame(const FrameInput& input) {
  return {input.actions, input.values.frameTime, input.values.detailLevel, input.values.effectLevel,
          input.values.slowMotion};
}

FrameInput FromReplayFrame(const ReplayFrame& frame) {
  // A step too large for the 16-bit frameTime is capped before narrowing: 70000 becomes 65535,
  // where a bare cast would give 4464.
  const auto step = static_cast<std::uint16_t>(std::min<std::uint32_t>(frame.step, 65535));
  return {frame.actions, {step, frame.detailLevel, frame.effectLevel, frame.slowMotion}};
}

std::vector<std::uint8_t> EncodeRecord(const MatchRecord& r) {
  ReplayRecord record{{.version = r.version,
                       .source = SourceOf(r.role),
                       .seed = r.start.seed,
                       .lifeAttempts = static_cast<float>(r.start.lifeAttempts),
                       .width = r.width,
                       .height = r.height,
                       .delay = r.start.delay},
                      {}};
  record.frames.reserve(r.frames.size());
  for (const FrameInput& f : r.frames) record.frames.push_back(ToReplayFrame(f));
  return EncodeReplay(record);
}

std::optional<MatchRecord> DecodeRecord(std::span<const std::uint8_t> bytes) {
  auto decoded = DecodeReplay(bytes);
  const ReplayRecord* record = std::get_if<ReplayRecord>(&decoded);
  // The pointer is null when DecodeReplay's variant holds something other than a record. A
  // one-machine record names no network side, so it is turned down too.
  if (record == nullptr || record->start.source == ReplaySource::kOneMachine) return std::nullopt;
  const ReplayStart& s = record->start;
  MatchRecord r;
  r.role = s.source == ReplaySource::kNetworkHost ? Role::kHost : Role::kJoiner;
  r.version = s.version;
  // Clamping comes before the cast because converting an out-of-range float to an integer is
  // undefined: 300.0 becomes 255 and -2.0 becomes 0.
  r.start = Start{s.seed, static_cast<std::uint8_t>(std::clamp(s.lifeAttempts, 0.0f, 255.0f)),
                  static_cast<std::uint8_t>(s.delay)};
  r.width = s.width, r.height = s.height;
  r.frames.reserve(record->frames.size());
  for (const ReplayFrame& f : record->frames) r.frames.push_back(FromReplayFrame(f));
  return r;
}

std::string RecordText(const MatchRecord& r) {
  std::string text = std::string(kHeader) + "\nversion " + r.version + "\nrole " +
                     RoleName(r.role) + "\nseed " + std::to_string(r.start.seed) +
                     "\nlife-attempts " + std::to_string(r.start.lifeAttempts) + "\ndelay " +
                     std::to_string(r.start.delay) + "\nframes " + std::to_string(r.frames.size()) +
                     "\n# frame, actions of ship 1 and 2, time step, detail, effect bits, slow\n";
  char line[96];
  for (std::size_t i = 0; i < r.frames.size(); ++i) {
    const FrameInput& f = r.frames[i];
    // The effect level is printed as its bit pattern, so it reads back exactly and a difference in
    // the last bit shows in a diff: 1.0 is 3f800000. The longest possible line is 56 characters,
    // which fits the buffer.
    std::snprintf(line, sizeof line, "%zu %02x %02x %u %d %08" PRIx32 " %d\n", i, f.actions[0].bits,
                  f.actions[1].bits, unsigned{f.values.frameTime},
                  static_cast<int>(f.values.detailLevel),
                  std::bit_cast<std::uint32_t>(f.values.effectLevel), f.values.slowMotion ? 1 : 0);
    text += line;
  }
  return text;
}

std::optional<MatchRecord> ParseRecord(const std::string& text) {
  std::istringstream in(text);
  std::string line, key, role;
  if (!std::getline(in, line) || line != kHeader) return std::nullopt;
  MatchRecord r;
  unsigned seed = 0, attempts = 0, delay = 0;
  std::size_t count = 0;
  // Keys are checked in the fixed order RecordText writes them; a missing, renamed or moved one
  // refuses the text.
  if (!(in >> key >> r.version) || key != "version" || !(in >> key >> role) || key != "role" ||
      !(in >> key >> seed) || key != "seed" || !(in >> key >> attempts) || key != "life-attempts" ||
      !(in >> key >> delay) || key != "delay" || !(in >> key >> count) || key != "frames")
    return std::nullopt;
  r.role = role == "host" ? Role::kHost : Role::kJoiner;
  r.start = Start{seed, static_cast<std::uint8_t>(attempts), static_cast<std::uint8_t>(delay)};
  // Extraction stopped right after the frame count, so this takes only the rest of that line.
  // Without it the loop below would meet the column comment and refuse the text.
  std::getline(in, line);
  std::getline(in, line);  // the column comment
  while (std::getline(in, line)) {
    std::size_t index = 0;
    unsigned a0 = 0, a1 = 0, step = 0, bits = 0;
    int detail = 0, slow = 0;
    // All seven fields must convert and the index must equal the number of frames read so far, so
    // a gap, a repeat or a blank line refuses the whole text.
    if (std::sscanf(line.c_str(), "%zu %x %x %u %d %x %d", &index, &a0, &a1, &step, &detail, &bits,
                    &slow) != 7 ||
        index != r.frames.size())
      return std::nullopt;
    FrameInput f;
    f.actions[0].bits = static_cast<std::uint8_t>(a0);
    f.actions[1].bits = static_cast<std::uint8_t>(a1);
    f.values = {static_cast<std::uint16_t>(step), detail, std::bit_cast<float>(bits), slow == 1};
    r.frames.push_back(f);
  }
  // The index check cannot notice lines lost from the end; the declared count does, for example
  // 600 declared and 599 read.
  if (r.frames.size() != count) return std::nullopt;
  return r;
}

std::optional<std::filesystem::path> WriteRecord(const MatchRecord& record, std::string& error) {
  const std::optional<std::filesystem::path> dir = StateDirectory();
  if (!dir) return error = "neither XDG_STATE_HOME nor HOME is set", std::nullopt;
  std::error_code ec;
  std::filesystem::create_directories(*dir, ec);
  if (ec) return error = "cannot create " + dir->string() + ": " + ec.message(), std::nullopt;
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
  // The process id keeps two games on one machine apart when they write in the same second with
  // the same role.
  const std::filesystem::path base =
      *dir / (std::string("out-of-step-") + stamp + "-" + RoleName(record.role) + "-" +
              std::to_string(getpid()));
  std::filesystem::path file = base, text = base;
  file += kReplayExtension;
  text += ".txt";
  const std::vector<std::uint8_t> bytes = EncodeRecord(record);
  if (!WriteWhole(file, {reinterpret_cast<const char*>(bytes.data()), bytes.size()}))
    return error = "cannot write " + file.string(), std::nullopt;
  const std::string lines = RecordText(record);
  // The replay file is already in place by now and stays there if the text copy fails, although
  // the caller then gets no path.
  if (!WriteWhole(text, lines)) return error = "cannot write " + text.string(), std::nullopt;
  return file;
}

}  // namespace net
