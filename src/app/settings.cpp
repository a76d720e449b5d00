/*
 * Turns settings into lines of text and back, and keeps the program's one copy of them.
 * ParseSettings finds each name in kRows and hands the value to that row's parse function;
 * FormatSettings walks the same rows to build the text. LoadSettings fills the shared Loaded
 * object with the values and the file they belong to, and SaveSettings writes to that file. Until
 * LoadSettings has run with a path, no file is known and saving does nothing.
 */
#include "app/settings.h"

#include <algorithm>
#include <iostream>
#include <utility>

#include "platform/settings_file.h"
#include "platform/xdg_directories.h"

namespace {

// The carriage return is here so that files with Windows line ends read alike; the newline is not,
// as ParseSettings has already cut the text there.
constexpr std::string_view kSpaces = " \t\r";

// The result is a view into `text`, which must outlive it. For " a b " the first kept index is 1
// and the last 3, which gives the 3 characters from 1.
std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kSpaces);
  // Nothing but blanks: without this return substr would get npos as its start and throw.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpaces) - first + 1);
}

std::string Quoted(std::string_view text) {
  std::string quoted = "'";
  quoted.append(text);
  quoted += '\'';
  return quoted;
}

// A whole number from `low` to `high` written in decimal digits alone.
std::optional<int> WholeNumber(std::string_view text, int low, int high) {
  // At most six digits keep the value below 1000000, so the int cannot overflow. Leading zeros
  // pass: "007" is 7.
  if (text.empty() || text.size() > 6) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < low || value > high) return std::nullopt;
  return value;
}

// Splits at `separator`, trimming each part; an empty text gives no parts.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  text = Trimmed(text);
  while (!text.empty()) {
    const std::size_t end = text.find(separator);
    parts.push_back(Trimmed(text.substr(0, end)));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return parts;
}

template <int kPlayer>
std::string ParseKeys(Settings& s, std::string_view value) {
  const std::vector<std::string_view> parts = Split(value, ' ');
  // Collected here first, so that a refused line leaves the player's keys in `s` as they were.
  std::array<std::uint8_t, 7> keys{};
  std::size_t n = 0;
  for (std::string_view part : parts) {
    if (part.empty()) continue;
    const std::optional<int> code = WholeNumber(part, 1, 255);
    // An eighth code is refused here, before keys[n++] could write past the array.
    if (!code || n == keys.size()) return Quoted(value) + " is not seven key codes from 1 to 255";
    keys[n++] = static_cast<std::uint8_t>(*code);
  }
  if (n != keys.size()) return Quoted(value) + " is not seven key codes from 1 to 255";
  s.keys[kPlayer] = keys;
  return {};
}

template <int kPlayer>
std::optional<std::string> FormatKeys(const Settings& s) {
  // Keys that were set are written even when they equal the usual ones; only an unset player
  // counts as default.
  if (!s.keys[kPlayer]) return std::nullopt;
  std::string text;
  for (std::uint8_t code : *s.keys[kPlayer]) {
    if (!text.empty()) text += ' ';
    text += std::to_string(code);
  }
  return text;
}

std::string ParseVolume(Settings& s, std::string_view value) {
  const std::optional<int> percent = WholeNumber(value, 0, 100);
  if (!percent) return Quoted(value) + " is not a volume from 0 to 100";
  s.volume = *percent;
  return {};
}

std::string ParseMute(Settings& s, std::string_view value) {
  if (value != "yes" && value != "no") return Quoted(value) + " is not yes or no";
  s.mute = value == "yes";
  return {};
}

std::string ParseSkillSetting(Settings& s, std::string_view value) {
  const std::optional<PilotSkill> skill = ParseSkill(value);
  if (!skill) return Quoted(value) + " is not easy, normal or hard";
  s.skill = *skill;
  return {};
}

// These words must be ones ParseRendererRequest takes, or a saved file would be refused at the
// next load.
std::string_view RendererName(RendererRequest request) {
  switch (request) {
    case RendererRequest::kGl:
      return "gl";
    case RendererRequest::kSoftware:
      return "software";
    case RendererRequest::kAuto:
      break;
  }
  return "auto";
}

std::string ParseRenderer(Settings& s, std::string_view value) {
  const std::optional<RendererRequest> request = ParseRendererRequest(value);
  if (!request) return Quoted(value) + " is not " + std::string(kRendererValues);
  s.renderer = *request;
  return {};
}

// Four numbers from 0 to 255 with dots between.
bool IsIpv4Address(std::string_view text) {
  const std::vector<std::string_view> parts = Split(text, '.');
  return parts.size() == 4 && std::all_of(parts.begin(), parts.end(), [](std::string_view p) {
           return p.size() <= 3 && WholeNumber(p, 0, 255).has_value();
         });
}

std::string ParseBroadcast(Settings& s, std::string_view value) {
  if (!IsIpv4Address(value)) return Quoted(value) + " is not an IPv4 address";
  s.discoveryBroadcast = std::string(value);
  return {};
}

std::string ParseRecentHosts(Settings& s, std::string_view value) {
  std::vector<std::string> hosts;
  // An empty value gives no parts and so clears the list; an empty part between two commas fails
  // IsHostAndPort and refuses the whole line.
  for (std::string_view host : Split(value, ',')) {
    // A sixth host refuses the line as well, rather than being cut off. The message spells out the
    // 5, so it has to follow kRecentHostCount.
    if (!IsHostAndPort(host) || hosts.size() == kRecentHostCount)
      return Quoted(value) + " is not up to 5 HOST[:PORT] separated by commas";
    hosts.emplace_back(host);
  }
  s.recentHosts = std::move(hosts);
  return {};
}

std::optional<std::string> FormatRecentHosts(const Settings& s) {
  if (s.recentHosts.empty()) return std::nullopt;
  std::string text;
  for (const std::string& host : s.recentHosts) {
    if (!text.empty()) text += ", ";
    text += host;
  }
  return text;
}

// The order here is the order of the lines in the written file. Renaming a row makes ParseSettings
// report the old name in existing files as unknown. The defaults named in the help texts are plain
// words, to be kept in step with Settings by hand.
constexpr SettingRow kRows[] = {
    {"player1_keys", "the seven key codes of player 1, in the key-binding screens' order",
     ParseKeys<0>, FormatKeys<0>},
    {"player2_keys", "the seven key codes of player 2", ParseKeys<1>, FormatKeys<1>},
    {"volume", "sound volume from 0 to 100 (70)", ParseVolume,
     [](const Settings& s) -> std::optional<std::string> {
       if (s.volume == Settings{}.volume) return std::nullopt;
       return std::to_string(s.volume);
     }},
    {"mute", "yes: start with the sound off (no)", ParseMute,
     [](const Settings& s) -> std::optional<std::string> {
       if (!s.mute) return std::nullopt;
       return "yes";
     }},
    {"skill", "how well the computer flies: easy, normal or hard (normal)", ParseSkillSetting,
     [](const Settings& s) -> std::optional<std::string> {
       if (s.skill == PilotSkill::kNormal) return std::nullopt;
       return std::string(SkillName(s.skill));
     }},
    {"renderer", "gl, software or auto (auto); taken at the next start", ParseRenderer,
     [](const Settings& s) -> std::optional<std::string> {
       if (s.renderer == RendererRequest::kAuto) return std::nullopt;
       return std::string(RendererName(s.renderer));
     }},
    {"discovery_broadcast", "where the join screen asks for hosts (the local network's broadcast)",
     ParseBroadcast,
     [](const Settings& s) -> std::optional<std::string> {
       if (s.discoveryBroadcast.empty()) return std::nullopt;
       return s.discoveryBroadcast;
     }},
    {"recent_hosts", "the hosts joined last, HOST[:PORT] separated by commas", ParseRecentHosts,
     FormatRecentHosts},
};

struct Loaded {
  Settings settings;
  std::optional<std::filesystem::path> file;
};

// Built on the first call, so it is ready whatever order other files' globals are set up in.
Loaded& Current() {
  static Loaded loaded;
  return loaded;
}

}  // namespace

bool IsHostAndPort(std::string_view text) {
  std::string_view host = text;
  // The last colon counts: "a:b:80" gives port 80 and host "a:b", which the character check then
  // refuses. "host:" fails on its empty port.
  if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    if (!WholeNumber(text.substr(colon + 1), 1, 65535)) return false;
    host = text.substr(0, colon);
  }
  return !host.empty() && host.size() <= 253 &&
         host.find_first_not_of(
             "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-") ==
             std::string_view::npos;
}

std::span<const SettingRow> SettingTable() {
  return kRows;
}

ParsedSettings ParseSettings(std::string_view text) {
  ParsedSettings parsed;
  std::vector<std::string_view> seen;
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = Trimmed(text.substr(0, end));
    // The view moves on before the line is judged, so each `continue` below goes to the next line
    // instead of looping on this one.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Blank and comment lines are counted too, so the number matches what an editor shows.
    ++number;
    if (line.empty() || line[0] == '#') continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      parsed.errors.push_back({number, "not a line of the form name = value"});
      continue;
    }
    const std::string_view name = Trimmed(line.substr(0, eq));
    const std::string_view value = Trimmed(line.substr(eq + 1));
    const auto row = std::find_if(std::begin(kRows), std::end(kRows),
                                  [&](const SettingRow& r) { return r.name == name; });
    if (row == std::end(kRows)) {
      parsed.errors.push_back({number, "unknown setting " + Quoted(name)});
      continue;
    }
    if (std::find(seen.begin(), seen.end(), row->name) != seen.end()) {
      parsed.errors.push_back({number, Quoted(name) + " is set twice; the first counts"});
      continue;
    }
    // Noted before the value is parsed: after "volume = 900" a second volume line is still a
    // duplicate, and the default stays.
    seen.push_back(row->name);
    if (std::string refused = row->parse(parsed.values, value); !refused.empty())
      parsed.errors.push_back({number, Quoted(name) + ": " + refused});
  }
  return parsed;
}

std::string FormatSettings(const Settings& settings) {
  std::string text = "# ORVANDEL's settings, written by the game; name = value per line.\n";
  for (const SettingRow& row : kRows)
    if (const std::optional<std::string> value = row.format(settings))
      text.append(row.name).append(" = ").append(*value).append("\n");
  return text;
}

void RememberHost(Settings& settings, std::string_view host) {
  std::vector<std::string>& hosts = settings.recentHosts;
  // Any earlier entry goes first, so joining B again in A, B, C gives B, A, C, and the list grows
  // only for a new host.
  hosts.erase(std::remove(hosts.begin(), hosts.end(), host), hosts.end());
  hosts.insert(hosts.begin(), std::string(host));
  if (hosts.size() > kRecentHostCount) hosts.resize(kRecentHostCount);
}

Settings& CurrentSettings() {
  return Current().settings;
}

std::optional<std::filesystem::path> SettingsFilePath() {
  const std::optional<std::filesystem::path> dir = ConfigDirectory();
  if (!dir) return std::nullopt;
  return *dir / "settings.conf";
}

void LoadSettings(const std::optional<std::filesystem::path>& file) {
  Loaded& loaded = Current();
  // Starts from the defaults even on a second call. The path is noted before reading, so a file
  // that does not exist yet is still where later saves go.
  loaded = Loaded{Settings{}, file};
  if (!file) return;
  const std::string name = file->string();
  FileText read = ReadSmallTextFile(*file);
  if (const FileUnreadable* bad = std::get_if<FileUnreadable>(&read)) {
    // Kept aside so that the next save does not replace what the player may want back.
    const std::string aside = SetFileAside(*file, ".bad", false);
    std::cerr << "orvandel: " << name << ": cannot be read (" << bad->reason << "); "
              << (aside.empty() ? "moved to settings.conf.bad; " : "settings will not be saved; ")
              << "the defaults hold\n";
    // The unreadable file is still in its place, so the path is dropped and SaveSettings leaves it
    // alone.
    if (!aside.empty()) loaded.file.reset();
    return;
  }
  const std::string* text = std::get_if<std::string>(&read);
  if (text == nullptr) return;  // no file: the defaults
  ParsedSettings parsed = ParseSettings(*text);
  loaded.settings = std::move(parsed.values);
  if (parsed.errors.empty()) return;
  const SettingsError& first = parsed.errors.front();
  const std::string kept = SetFileAside(*file, ".bad", true);
  std::cerr << name << ':' << first.line << ": " << first.message;
  if (parsed.errors.size() > 1) std::cerr << " (and " << parsed.errors.size() - 1 << " more)";
  std::cerr << "; the defaults hold for bad lines"
            << (kept.empty() ? ", the file is kept as settings.conf.bad"
                             : ", settings will not be saved")
            << '\n';
  // No copy could be kept, so saving stops for this run: a save would lose the refused lines, as
  // FormatSettings writes only what the settings hold.
  if (!kept.empty()) loaded.file.reset();
}

void SaveSettings() {
  const Loaded& loaded = Current();
  if (!loaded.file) return;
  // The whole file is rewritten from the settings, so comments a player added by hand are lost. A
  // failure leaves the path set, and the next save tries again.
  if (std::string failed = WriteFileAtomically(*loaded.file, FormatSettings(loaded.settings));
      !failed.empty())
    std::cerr << "orvandel: " << loaded.file->string() << ": cannot be written (" << failed
              << ")\n";
}
