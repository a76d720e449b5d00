#include "net/match_record.h"

#include <unistd.h>

#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/xdg_directories.h"

namespace net {
namespace {

constexpr const char* kHeader = "orvandel network match record 1";

const char* RoleName(Role role) {
  return role == Role::kHost ? "host" : "joiner";
}

}  // namespace

std::string RecordText(const MatchRecord& r) {
  std::string text = std::string(kHeader) + "\nversion " + r.version + "\nrole " +
                     RoleName(r.role) + "\nseed " + std::to_string(r.start.seed) +
                     "\nlife-attempts " + std::to_string(r.start.lifeAttempts) + "\ndelay " +
                     std::to_string(r.start.delay) + "\nframes " + std::to_string(r.frames.size()) +
                     "\n# frame, actions of ship 1 and 2, time step, detail, effect bits, slow\n";
  char line[96];
  for (std::size_t i = 0; i < r.frames.size(); ++i) {
    const FrameInput& f = r.frames[i];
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
  if (!(in >> key >> r.version) || key != "version" || !(in >> key >> role) || key != "role" ||
      !(in >> key >> seed) || key != "seed" || !(in >> key >> attempts) || key != "life-attempts" ||
      !(in >> key >> delay) || key != "delay" || !(in >> key >> count) || key != "frames")
    return std::nullopt;
  r.role = role == "host" ? Role::kHost : Role::kJoiner;
  r.start = Start{seed, static_cast<std::uint8_t>(attempts), static_cast<std::uint8_t>(delay)};
  std::getline(in, line);
  std::getline(in, line);  // the column comment
  while (std::getline(in, line)) {
    std::size_t index = 0;
    unsigned a0 = 0, a1 = 0, step = 0, bits = 0;
    int detail = 0, slow = 0;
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
  const std::filesystem::path file =
      *dir / (std::string("out-of-step-") + stamp + "-" + RoleName(record.role) + "-" +
              std::to_string(getpid()) + ".txt");
  // Written beside its place and renamed into it, so the file is whole or absent.
  std::filesystem::path partial = file;
  partial += ".partial";
  std::ofstream out(partial);
  out << RecordText(record);
  out.close();
  if (!out) {
    std::filesystem::remove(partial, ec);
    return error = "cannot write " + file.string(), std::nullopt;
  }
  std::filesystem::rename(partial, file, ec);
  if (ec) return error = "cannot write " + file.string() + ": " + ec.message(), std::nullopt;
  return file;
}

}  // namespace net
