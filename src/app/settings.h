// What the player chose and the program keeps between runs: keys, sound, the computer's
// skill, the renderer, the hosts joined last. Settings are rows of one table, like the
// command line's options; ParseSettings and FormatSettings are pure (text in, values and
// per-line errors out; values in, text out). The file is read and written by
// platform/settings_file.h; LoadSettings and SaveSettings join the two for the program.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/renderer_choice.h"
#include "game/pilot_skill.h"

inline constexpr std::size_t kRecentHostCount = 5;

struct Settings {
  // A player's seven keys in the key-binding screens' order; nothing: the usual ones.
  std::array<std::optional<std::array<std::uint8_t, 7>>, 2> keys{};
  int volume = 70;  // percent
  bool mute = false;
  PilotSkill skill = PilotSkill::kNormal;
  RendererRequest renderer = RendererRequest::kAuto;
  // Where the join screen sends its query for hosts; empty: the local network's broadcast.
  std::string discoveryBroadcast;
  // HOST or HOST:PORT, the last joined first.
  std::vector<std::string> recentHosts;
  bool operator==(const Settings&) const = default;
};

// One setting: a name in the file, how its text becomes a value and back.
struct SettingRow {
  std::string_view name;
  std::string_view help;  // what the value is, for messages and the manual
  // Sets the value from its text; returns why the text is refused, or an empty string.
  std::string (*parse)(Settings&, std::string_view value);
  // The value as text; nothing when it is the default and need not be written.
  std::optional<std::string> (*format)(const Settings&);
};

std::span<const SettingRow> SettingTable();

// A line that could not be taken; its setting keeps its default.
struct SettingsError {
  int line = 0;  // from 1
  std::string message;
  bool operator==(const SettingsError&) const = default;
};

struct ParsedSettings {
  Settings values;
  std::vector<SettingsError> errors;
};

// Reads "name = value" lines; blank lines and lines starting with '#' are skipped. An
// unknown name, a line without '=', a value out of range and a second line for a name
// already read are errors; every other line counts.
ParsedSettings ParseSettings(std::string_view text);
// Every setting that differs from its default, one "name = value" line each, after a line
// that says what the file is.
std::string FormatSettings(const Settings& settings);

// HOST or HOST:PORT: a name or IPv4 address of letters, digits, dots and dashes, and a port
// from 1 to 65535.
bool IsHostAndPort(std::string_view text);
// Puts `host` first among the recent hosts, once, keeping at most kRecentHostCount.
void RememberHost(Settings& settings, std::string_view host);

// The program's settings, read once at start (LoadSettings) and written on every change.
// Without a config directory (no HOME) they are kept for the run only.
Settings& CurrentSettings();
// Reads the settings file into CurrentSettings. A file that cannot be read or holds a bad
// line gives one line on stderr naming the file (and line); the good lines are kept and the
// file is kept as settings.conf.bad. No file: the defaults, silently.
void LoadSettings(const std::optional<std::filesystem::path>& file);
// Writes CurrentSettings to the file LoadSettings read (atomically); a failure gives one
// line on stderr. Nothing when no file was given.
void SaveSettings();
// $XDG_CONFIG_HOME/orvandel/settings.conf or ~/.config/orvandel/settings.conf.
std::optional<std::filesystem::path> SettingsFilePath();
