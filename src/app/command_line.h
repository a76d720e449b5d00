// The command line. Options are rows of one table: a new option is a row and a field of
// Options. ParseCommandLine is pure (arguments in, options or an error out); the entry calls
// AnswerCommandLine, which prints the help, the version or the error.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/renderer_choice.h"
#include "game/pilot_skill.h"
// A network match: this program hosts it or joins one.
struct NetworkOptions {
  enum class Role { kNone, kHost, kJoin };
  Role role = Role::kNone;
  std::string host;            // the host to join
  std::uint16_t port = 27960;  // UDP
  int delay = 2;               // frames between reading a player's actions and playing them
  bool delayGiven = false;
  bool upnp = true;  // a host asks the router to forward its port (--no-upnp: not)
};

// What the command line asks for. Without options: play, as the program always has.
struct Options {
  enum class Action { kPlay, kHelp, kVersion };
  Action action = Action::kPlay;
  // Which players the computer flies: [0] player 1, [1] player 2.
  std::array<bool, 2> computerPilots{};
  PilotSkill skill = PilotSkill::kNormal;   // --skill
  std::optional<RendererRequest> renderer;  // --renderer; nothing: not given
  NetworkOptions network;
  int volume = 70;                        // --volume, percent
  bool mute = false;                      // --mute: start with the sound off (F8 turns it on)
  std::optional<std::string> replayFile;  // --replay FILE, or a FILE alone: play it again
  bool record = true;                     // --no-record: keep no record of the matches
};

// One option. An option with a valueName takes a value, as "--name=VALUE" or "--name VALUE"
// (short: "-xVALUE" or "-x VALUE"); one without takes none.
struct OptionRow {
  char shortName = '\0';  // '\0': only the long name
  std::string_view longName;
  std::string_view valueName;  // shown in the help; empty: no value
  std::string_view help;       // one line
  // Applies the option, with its value if it takes one; returns why the value is refused,
  // or an empty string.
  std::function<std::string(Options&, std::string_view value)> apply;
  // The value may be left out; then it is "--name=VALUE" or the next argument when that
  // does not start with '-'.
  bool valueOptional = false;
};

// A command line that cannot be followed: one line that says why.
struct CommandLineError {
  std::string message;
};

using CommandLineResult = std::variant<Options, CommandLineError>;

// The program's options.
std::span<const OptionRow> ProgramOptions();

// Reads the arguments after the program name onto `start` (the defaults, or the settings
// kept between runs, which the command line overrides). --help and --version are answered as soon
// as they are read, as GNU programs do: what follows them is not looked at.
CommandLineResult ParseCommandLine(std::span<const std::string_view> args,
                                   std::span<const OptionRow> table = ProgramOptions(),
                                   const Options& start = {});

// The text --help prints: a synopsis, one line per option, where to read more.
std::string UsageText(std::span<const OptionRow> table = ProgramOptions());
// The text --version prints: "orvandel" and the version number.
std::string VersionText();

// Reads argv for the entry, onto the options given. The help and the version go to out, an error to
// err: one line that names the problem, then a second that points at --help. Returns the status to
// exit with at once (0, or 2 for a bad command line), or nothing when the game should start with
// `options`.
std::optional<int> AnswerCommandLine(int argc, const char* const* argv, Options& options,
                                     std::ostream& out, std::ostream& err);
