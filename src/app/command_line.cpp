/*
 * Turns the program's arguments into an Options value or a one-line error. AnswerCommandLine
 * passes argv to ParseCommandLine, which finds each option's row in the table and calls its apply
 * function; that checks the value and writes it into a working copy of the options. An empty
 * string from a handler means accepted, other text is the reason for refusal. Once the arguments
 * are read, CheckTogether looks for options that clash. An error discards the working copy, so a
 * handler may leave it half changed, and the caller's options are replaced only on success.
 */
#include "app/command_line.h"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <ostream>

#ifndef ORVANDEL_VERSION
#error "ORVANDEL_VERSION is set by the build"
#endif

namespace {

constexpr std::string_view kProgram = "orvandel";
// What follows the one line about a bad command line, as GNU programs say it.
constexpr std::string_view kTryHelp = "Try 'orvandel --help' for more information.\n";

// Help and version end the reading through the action: the loop in ParseCommandLine runs only
// while it is kPlay.
std::string Ends(Options::Action action, Options& options) {
  options.action = action;
  return {};
}

// Texts are joined by appending: GCC 12 warns (-Wrestrict, at -O3) about "text" + string.
std::string Concat(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (std::string_view part : parts) text.append(part);
  return text;
}

std::string Quoted(std::string_view text) {
  return Concat({"'", text, "'"});
}

// "1", "2", "1,2" or "2,1": the players the computer flies.
std::string SeatComputer(Options& options, std::string_view value) {
  // Filled apart from the options, so a later --computer replaces an earlier one instead of adding
  // to it. For "2,1" the first item is "2", then the rest is "1", as long as its item, and both
  // seats are taken. "1," leaves an empty rest, whose item is neither 1 nor 2, and is refused.
  std::array<bool, 2> seats{};
  std::string_view rest = value;
  for (;;) {
    const std::string_view item = rest.substr(0, rest.find(','));
    if (item != "1" && item != "2") break;
    bool& seat = seats[item == "1" ? 0 : 1];
    if (seat) break;  // the same player twice
    seat = true;
    if (item.size() == rest.size()) {
      options.computerPilots = seats;
      return {};
    }
    rest.remove_prefix(item.size() + 1);
  }
  return Concat({Quoted(value), " is not 1, 2 or 1,2"});
}

// A UDP port, 1 to 65535.
std::optional<std::uint16_t> PortNumber(std::string_view text) {
  // Five digits at most keep the value within 99999, so the sum below cannot overflow. Leading
  // zeros count as digits: "00080" is port 80, "000080" is refused.
  if (text.empty() || text.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value < 1 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

std::string ChooseRole(Options& options, NetworkOptions::Role role) {
  // Giving the same role twice is accepted; only a change from one role to the other is refused.
  if (options.network.role != NetworkOptions::Role::kNone && options.network.role != role)
    return "a program either hosts a match or joins one";
  options.network.role = role;
  return {};
}

std::string Host(Options& options, std::string_view value) {
  if (std::string refused = ChooseRole(options, NetworkOptions::Role::kHost); !refused.empty())
    return refused;
  // Without a value the port stays as it is, 27960 by default; "--host=" does the same.
  if (value.empty()) return {};
  const std::optional<std::uint16_t> port = PortNumber(value);
  if (!port) return Concat({Quoted(value), " is not a port number (1 to 65535)"});
  options.network.port = *port;
  return {};
}

// "HOST" or "HOST:PORT"; HOST is a name or an IPv4 address.
std::string Join(Options& options, std::string_view value) {
  if (std::string refused = ChooseRole(options, NetworkOptions::Role::kJoin); !refused.empty())
    return refused;
  std::string_view host = value;
  // The last colon splits off the port, so "box:4000" gives host "box" and port 4000. A colon left
  // in the host is refused below: "::1" splits into ":" and port 1 and fails there, so an IPv6
  // address is not taken.
  if (const std::size_t colon = value.rfind(':'); colon != std::string_view::npos) {
    const std::optional<std::uint16_t> port = PortNumber(value.substr(colon + 1));
    if (!port) return Concat({Quoted(value), " does not end in a port number (1 to 65535)"});
    options.network.port = *port;
    host = value.substr(0, colon);
  }
  if (host.empty() || host.find(':') != std::string_view::npos)
    return Concat({Quoted(value), " is not HOST or HOST:PORT"});
  options.network.host = std::string(host);
  return {};
}

std::string Delay(Options& options, std::string_view value) {
  // PortNumber already refuses 0, signs and empty text, which leaves only the upper limit to
  // check.
  const std::optional<std::uint16_t> frames = PortNumber(value);
  if (!frames || *frames > 32)
    return Concat({Quoted(value), " is not a number of frames from 1 to 32"});
  options.network.delay = *frames;
  // The delay alone cannot show whether 2 was asked for or is the default, and CheckTogether needs
  // to know.
  options.network.delayGiven = true;
  return {};
}

// A percentage, 0 to 100.
std::string Volume(Options& options, std::string_view value) {
  int percent = 0;
  for (char c : value) {
    // Stopping once percent passes 100 keeps a long run of digits from overflowing the int: it
    // gets no higher than 1009. The test after the loop refuses whatever stopped it early.
    if (c < '0' || c > '9' || percent > 100) break;
    percent = percent * 10 + (c - '0');
  }
  if (value.empty() || value.size() > 3 ||
      value.find_first_not_of("0123456789") != std::string_view::npos || percent > 100)
    return Concat({Quoted(value), " is not a volume from 0 to 100"});
  options.volume = percent;
  return {};
}

std::string ReplayFile(Options& options, std::string_view value) {
  if (value.empty()) return "a record's file name is empty";
  if (options.replayFile) return "one record is played at a time";
  options.replayFile = std::string(value);
  return {};
}

// What no single option can tell: options that do not go together.
std::string CheckTogether(const Options& o) {
  // Runs after the last argument, so the order of the options does not matter.
  const bool network = o.network.role != NetworkOptions::Role::kNone;
  if (network && (o.computerPilots[0] || o.computerPilots[1]))
    return "option '--computer' cannot be used in a network match";
  if (!network && o.network.delayGiven)
    return "option '--delay' is for a network match (--host or --join)";
  if (o.replayFile && (network || o.computerPilots[0] || o.computerPilots[1]))
    return "a record is played as it was recorded: no other match options";
  return {};
}

const std::vector<OptionRow>& Table() {
  // Built on the first call and kept until the program ends, so the spans ProgramOptions hands out
  // stay valid. The help lists the rows in this order.
  static const std::vector<OptionRow> table = {
      {'h', "help", "", "show this help and exit",
       [](Options& o, std::string_view) { return Ends(Options::Action::kHelp, o); }},
      {'V', "version", "", "show the version and exit",
       [](Options& o, std::string_view) { return Ends(Options::Action::kVersion, o); }},
      {'c', "computer", "PLAYERS", "the computer flies player 1, 2, or both (1,2)", SeatComputer},
      {'\0', "skill", "LEVEL", "the computer's skill: easy, normal (default), hard",
       [](Options& o, std::string_view value) {
         const std::optional<PilotSkill> skill = ParseSkill(value);
         if (skill) o.skill = *skill;
         return skill ? std::string() : Concat({Quoted(value), " is not easy, normal or hard"});
       }},
      {'\0', "renderer", "HOW", "frames by gl, software or auto (the default)",
       [](Options& o, std::string_view value) {
         o.renderer = ParseRendererRequest(value);
         return o.renderer ? std::string() : Concat({Quoted(value), " is not ", kRendererValues});
       }},
      {'\0', "host", "PORT", "host a network match on a UDP port (default 27960)", Host, true},
      {'\0', "join", "HOST[:PORT]", "join the network match that HOST hosts", Join},
      {'\0', "delay", "FRAMES", "a fixed network input delay (default: by round trip)", Delay},
      {'\0', "no-upnp", "", "a host does not ask the router to open its port",
       [](Options& o, std::string_view) {
         o.network.upnp = false;
         return std::string();
       }},
      {'\0', "volume", "N", "sound volume from 0 to 100 (default 70)", Volume},
      {'\0', "mute", "", "start with the sound off (F8 turns it on)",
       [](Options& o, std::string_view) {
         o.mute = true;
         return std::string();
       }},
      {'\0', "replay", "FILE", "play a recorded match again",
       [](Options& o, std::string_view value) { return ReplayFile(o, value); }},
      {'\0', "no-record", "", "keep no record of the matches played",
       [](Options& o, std::string_view) {
         o.record = false;
         return std::string();
       }},
  };
  return table;
}

// The option's name as a user would write it.
std::string NameOf(const OptionRow& row, bool asShort) {
  return asShort ? Concat({"-", std::string_view(&row.shortName, 1)})
                 : Concat({"--", row.longName});
}

}  // namespace

std::span<const OptionRow> ProgramOptions() {
  return Table();
}

CommandLineResult ParseCommandLine(std::span<const std::string_view> args,
                                   std::span<const OptionRow> table, const Options& start) {
  Options options = start;
  for (std::size_t i = 0; i < args.size() && options.action == Options::Action::kPlay; ++i) {
    const std::string_view arg = args[i];
    // A record's file alone is played, as a file manager opens it.
    constexpr std::string_view kRecordSuffix = ".orvandel-replay";
    // Only the first record is taken this way. A second one, or one after --replay, falls through
    // to the check below and is an unexpected argument.
    if (arg.size() > kRecordSuffix.size() && arg[0] != '-' && arg.ends_with(kRecordSuffix) &&
        !options.replayFile) {
      options.replayFile = std::string(arg);
      continue;
    }
    // Past this check arg has at least one character after its dash, which arg[1] and name[0] rely
    // on.
    if (arg.size() < 2 || arg[0] != '-' || arg == "--") {
      return CommandLineError{Concat({"unexpected argument ", Quoted(arg)})};
    }
    const bool isShort = arg[1] != '-';
    std::string_view name, value;
    bool hasValue = false;
    if (isShort) {
      name = arg.substr(1, 1);
      // Everything after the letter is the value: "-c1,2" gives "1,2". Short options therefore
      // cannot be bundled; "-hV" is -h with the value "V" and is refused.
      if (arg.size() > 2) value = arg.substr(2), hasValue = true;
    } else {
      name = arg.substr(2);
      // Only the first '=' splits, so a value may hold more of them. "--volume=" has an empty
      // value, which differs from none: the next argument is then not taken.
      if (const std::size_t eq = name.find('='); eq != std::string_view::npos) {
        value = name.substr(eq + 1), name = name.substr(0, eq), hasValue = true;
      }
    }
    const auto row = std::find_if(table.begin(), table.end(), [&](const OptionRow& r) {
      return isShort ? r.shortName != '\0' && name[0] == r.shortName : name == r.longName;
    });
    if (row == table.end()) {
      return CommandLineError{
          Concat({"unknown option ", Quoted(isShort ? arg.substr(0, 2) : arg)})};
    }
    const std::string shown = Quoted(NameOf(*row, isShort));
    if (row->valueName.empty() && hasValue) {
      return CommandLineError{Concat({"option ", shown, " takes no value"})};
    }
    if (!row->valueName.empty() && !hasValue && row->valueOptional) {
      // An optional value is taken from the next argument only if that cannot be an option:
      // "--host 4000" takes 4000, while "--host --delay 3" leaves --delay for the next round.
      if (i + 1 < args.size() && !args[i + 1].empty() && args[i + 1][0] != '-') value = args[++i];
    } else if (!row->valueName.empty() && !hasValue) {
      if (i + 1 == args.size()) {
        return CommandLineError{
            Concat({"option ", shown, " needs a value (", row->valueName, ")"})};
      }
      // A required value is taken even if it starts with '-', so "--volume -5" reaches Volume and
      // is refused there.
      value = args[++i];
    }
    if (std::string refused = row->apply(options, value); !refused.empty()) {
      return CommandLineError{Concat({"option ", shown, ": ", refused})};
    }
  }
  // Help and version are answered even when the options before them clash.
  if (options.action == Options::Action::kPlay) {
    if (std::string refused = CheckTogether(options); !refused.empty())
      return CommandLineError{refused};
  }
  return options;
}

std::string UsageText(std::span<const OptionRow> table) {
  std::vector<std::string> names;
  std::size_t width = 0;
  for (const OptionRow& row : table) {
    std::string name = row.shortName != '\0' ? Concat({NameOf(row, true), ", "}) : "    ";
    name += NameOf(row, false);
    if (!row.valueName.empty())
      name += row.valueOptional ? Concat({"[=", row.valueName, "]"}) : Concat({"=", row.valueName});
    width = std::max(width, name.size());
    names.push_back(std::move(name));
  }
  std::string text = Concat({"Usage: ", kProgram,
                             " [OPTION]...\n"
                             "A two-player space dogfight for one keyboard. Without options it "
                             "opens\nits window on the title screen.\n\n"});
  for (std::size_t i = 0; i < table.size(); ++i) {
    // Names are padded to the longest plus two. In the program's table the longest has 22
    // characters, as "-c, --computer=PLAYERS" does, so "-h, --help" with 10 gets 14 blanks.
    text += Concat(
        {"  ", names[i], std::string(width - names[i].size() + 2, ' '), table[i].help, "\n"});
  }
  text +=
      "\nA network match: one player runs 'orvandel --host', the other\n"
      "'orvandel --join HOST' (UDP port 27960 unless given); each side has its delay.\n"
      "\nThe keys and the rules of play: man 6 orvandel\n";
  return text;
}

std::string VersionText() {
  return Concat({kProgram, " ", ORVANDEL_VERSION, "\n"});
}

std::optional<int> AnswerCommandLine(int argc, const char* const* argv, Options& options,
                                     std::ostream& out, std::ostream& err) {
  std::vector<std::string_view> args;
  // The views point into argv; the options that come out hold strings of their own.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  Options start = options;
  // Another action left over from the caller would stop the parser before the first argument.
  start.action = Options::Action::kPlay;
  CommandLineResult result = ParseCommandLine(args, ProgramOptions(), start);
  if (const auto* error = std::get_if<CommandLineError>(&result)) {
    err << kProgram << ": " << error->message << "\n" << kTryHelp;
    return 2;
  }
  options = std::get<Options>(result);
  switch (options.action) {
    case Options::Action::kHelp:
      out << UsageText();
      return 0;
    case Options::Action::kVersion:
      out << VersionText();
      return 0;
    case Options::Action::kPlay:
      break;
  }
  return std::nullopt;
}
