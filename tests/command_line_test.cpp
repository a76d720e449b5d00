// The command line: the program's options, the forms a value may take, the errors, and what
// the entry prints and exits with.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using Action = Options::Action;

// Runs one parse from a brace list. Without a second argument it uses the program's own table,
// while a test can pass another table to check the parser's rules apart from the real options.
CommandLineResult Parse(std::vector<std::string_view> args,
                        std::span<const OptionRow> table = ProgramOptions()) {
  return ParseCommandLine(args, table);
}

// Gives the message of a failed parse, or "" when the result holds options. Comparing it with ""
// therefore checks that a line was accepted, and an unexpected error shows its text in the
// failure.
std::string ErrorOf(const CommandLineResult& result) {
  const auto* error = std::get_if<CommandLineError>(&result);
  return error != nullptr ? error->message : "";
}

// Covers the options that only choose an action, and the wording of refusals. An empty line means
// play. The first answering option wins, so "-V" followed by "-h" gives the version.
TEST(CommandLine, TheProgramsOptions) {
  struct Case {
    std::vector<std::string_view> args;
    Action action;
  } valid[] = {
      {{}, Action::kPlay},
      {{"--help"}, Action::kHelp},
      {{"-h"}, Action::kHelp},
      {{"--version"}, Action::kVersion},
      {{"-V"}, Action::kVersion},
      // Answered as soon as read: what follows is not looked at.
      {{"--help", "--no-such-option"}, Action::kHelp},
      {{"-V", "-h"}, Action::kVersion},
      {{"--help", "stray"}, Action::kHelp},
  };
  for (const Case& c : valid) {
    const CommandLineResult result = Parse(c.args);
    // ASSERT rather than EXPECT, because std::get below throws when the variant holds an error;
    // the test stops here with the parser's message instead.
    ASSERT_TRUE(std::holds_alternative<Options>(result))
        << (c.args.empty() ? "(none)" : c.args[0]) << ": " << ErrorOf(result);
    EXPECT_EQ(std::get<Options>(result).action, c.action) << c.args[0];
  }

  // The messages quote different parts of the argument. An unknown long option is quoted whole,
  // value included, as in '--no-such=1', but a known one given a value it does not take is quoted
  // by name alone: '--help'. "-hV" is read as -h with the value "V", not as two short options, so
  // the complaint names -h.
  struct Bad {
    std::vector<std::string_view> args;
    std::string message;
  } invalid[] = {
      {{"--no-such-option"}, "unknown option '--no-such-option'"},
      {{"--no-such=1"}, "unknown option '--no-such=1'"},
      {{"-x"}, "unknown option '-x'"},
      {{"-H"}, "unknown option '-H'"},  // short names are case-sensitive
      {{"--HELP"}, "unknown option '--HELP'"},
      {{"--hel"}, "unknown option '--hel'"},  // no abbreviations
      {{"---help"}, "unknown option '---help'"},
      {{"--=1"}, "unknown option '--=1'"},
      {{"--help=yes"}, "option '--help' takes no value"},
      {{"-hV"}, "option '-h' takes no value"},
      {{"stray"}, "unexpected argument 'stray'"},
      {{"-"}, "unexpected argument '-'"},
      {{"--"}, "unexpected argument '--'"},
      {{""}, "unexpected argument ''"},
      // An error before --help is reported.
      {{"--bogus", "--help"}, "unknown option '--bogus'"},
  };
  for (const Bad& c : invalid) {
    EXPECT_EQ(ErrorOf(Parse(c.args)), c.message) << c.args[0];
  }
}

// A table with an option that takes a value, as the pilot and renderer options do.
struct Picked {
  // The row's handler receives only the Options and the value, and Options has no place for a
  // colour, so accepted values go into this static list. It outlives each parse and has to be
  // cleared between cases.
  static inline std::vector<std::string> values;
};

// Two rows cover both kinds of option: one with a value name, which must be given a value, and one
// with an empty value name, which takes none. The '\0' gives "quiet" no short name, so "-q" is
// unknown. The table is a function static, so a span over it stays valid after the call.
const std::vector<OptionRow>& ValueTable() {
  static const std::vector<OptionRow> table = {
      {'c', "colour", "NAME", "pick a colour",
       [](Options&, std::string_view value) -> std::string {
         // A handler answers with an empty string to accept the value, or with the complaint
         // alone. The parser puts the option in front: "green" gives "'green' is no colour" here
         // and "option '--colour': 'green' is no colour" in the result.
         if (value != "red" && value != "blue") {
           return std::string("'").append(value).append("' is no colour");
         }
         // Reached only by an accepted value, so a refused one leaves the list as it was. Repeated
         // options append in the order given: "-c blue --quiet --colour=red" leaves blue, then
         // red.
         Picked::values.emplace_back(value);
         return {};
       }},
      {'\0', "quiet", "", "say less", [](Options&, std::string_view) { return std::string(); }},
  };
  return table;
}

// A value may follow "=", be the next argument, or be joined to the short name as in "-cred". An
// option that needs a value takes the next argument even when it looks like an option, so
// "--colour --quiet" fails in the handler with '--quiet' as the colour. "--colour=" passes an
// empty value on to the handler, whereas "--colour" at the end of the line has no value at all,
// and the two get different messages.
TEST(CommandLine, OptionsWithValues) {
  struct Case {
    std::vector<std::string_view> args;
    std::vector<std::string> picked;  // empty: an error
    std::string message;
  } cases[] = {
      {{"--colour=red"}, {"red"}, ""},
      {{"--colour", "blue"}, {"blue"}, ""},
      {{"-cred"}, {"red"}, ""},
      {{"-c", "blue", "--quiet", "--colour=red"}, {"blue", "red"}, ""},
      {{"--colour", "--quiet"}, {}, "option '--colour': '--quiet' is no colour"},
      {{"--colour=green"}, {}, "option '--colour': 'green' is no colour"},
      {{"--colour="}, {}, "option '--colour': '' is no colour"},
      {{"--colour"}, {}, "option '--colour' needs a value (NAME)"},
      {{"-c"}, {}, "option '-c' needs a value (NAME)"},
      {{"--quiet=1"}, {}, "option '--quiet' takes no value"},
      {{"-q"}, {}, "unknown option '-q'"},  // no short name
  };
  for (const Case& c : cases) {
    // The list is static, so without this the colours of the earlier cases would still be in it
    // and the comparison below would fail.
    Picked::values.clear();
    const CommandLineResult result = Parse(c.args, ValueTable());
    EXPECT_EQ(ErrorOf(result), c.message) << c.args[0];
    // Only accepted lines are compared with the list; for an error the message is the whole
    // expectation.
    if (c.message.empty()) {
      EXPECT_EQ(Picked::values, c.picked) << c.args[0];
    }
  }
}

// The value is one of four exact texts: "1", "2", "1,2" or "2,1". Near misses such as "1,1", "1,",
// "12" and " 2" are refused whole, with no trimming and no partial reading. A repeated option
// replaces the earlier choice instead of adding to it: 1 and then 2 leaves only player 2 to the
// computer.
TEST(CommandLine, TheComputerFliesTheChosenPlayers) {
  using Seats = std::array<bool, 2>;
  struct Case {
    std::vector<std::string_view> args;
    // Index 0 is player 1 and index 1 is player 2, so "--computer 2" gives {false, true}. Rows
    // that expect an error leave it empty and it is not compared.
    Seats seats;
    std::string error;
  } cases[] = {
      {{}, {false, false}, ""},
      {{"--computer", "2"}, {false, true}, ""},
      {{"--computer=1"}, {true, false}, ""},
      {{"-c1,2"}, {true, true}, ""},
      {{"-c", "2,1"}, {true, true}, ""},
      {{"--computer=1", "--computer=2"}, {false, true}, ""},  // the last one counts
      {{"--computer=3"}, {}, "option '--computer': '3' is not 1, 2 or 1,2"},
      {{"--computer=0"}, {}, "option '--computer': '0' is not 1, 2 or 1,2"},
      {{"--computer=1,1"}, {}, "option '--computer': '1,1' is not 1, 2 or 1,2"},
      {{"--computer=1,"}, {}, "option '--computer': '1,' is not 1, 2 or 1,2"},
      {{"--computer=,2"}, {}, "option '--computer': ',2' is not 1, 2 or 1,2"},
      {{"--computer=1,2,1"}, {}, "option '--computer': '1,2,1' is not 1, 2 or 1,2"},
      {{"--computer=12"}, {}, "option '--computer': '12' is not 1, 2 or 1,2"},
      {{"--computer= 2"}, {}, "option '--computer': ' 2' is not 1, 2 or 1,2"},
      {{"--computer="}, {}, "option '--computer': '' is not 1, 2 or 1,2"},
      {{"--computer"}, {}, "option '--computer' needs a value (PLAYERS)"},
  };
  for (const Case& c : cases) {
    const CommandLineResult result = Parse(c.args);
    // The first row has no arguments, so args[0] may not be read for the label without this check.
    const std::string shown = c.args.empty() ? "(none)" : std::string(c.args[0]);
    if (c.error.empty()) {
      ASSERT_TRUE(std::holds_alternative<Options>(result)) << shown;
      EXPECT_EQ(std::get<Options>(result).computerPilots, c.seats) << shown;
    } else {
      EXPECT_EQ(ErrorOf(result), c.error) << shown;
    }
  }
}

// Level names are matched exactly, so "Hard" is refused although "hard" is accepted. With no
// option the skill is normal, and of two options the later one counts.
TEST(CommandLine, TheSkillOption) {
  struct Case {
    std::vector<std::string_view> args;
    // Rows that expect an error write {} here. The value is never compared, since the check below
    // runs only when the parse gave options.
    PilotSkill skill;
    std::string error;
  } cases[] = {
      {{}, PilotSkill::kNormal, ""},
      {{"--skill=easy"}, PilotSkill::kEasy, ""},
      {{"--skill", "hard"}, PilotSkill::kHard, ""},
      {{"--skill=hard", "--skill=normal"}, PilotSkill::kNormal, ""},
      {{"--skill=Hard"}, {}, "option '--skill': 'Hard' is not easy, normal or hard"},
      {{"--skill=expert"}, {}, "option '--skill': 'expert' is not easy, normal or hard"},
      {{"--skill="}, {}, "option '--skill': '' is not easy, normal or hard"},
      {{"--skill"}, {}, "option '--skill' needs a value (LEVEL)"},
  };
  for (const Case& c : cases) {
    const std::string shown = c.args.empty() ? "(none)" : std::string(c.args[0]);
    const CommandLineResult result = Parse(c.args);
    EXPECT_EQ(ErrorOf(result), c.error) << shown;
    if (const auto* options = std::get_if<Options>(&result)) {
      EXPECT_EQ(options->skill, c.skill) << shown;
    }
  }
  // The newline at each end makes this match a whole line of the usage, and the six leading spaces
  // are the room a short name would take. A changed default, description or column breaks it.
  EXPECT_NE(UsageText().find("\n      --skill=LEVEL       the computer's skill: easy, normal "
                             "(default), hard\n"),
            std::string::npos)
      << UsageText();
}

// --host takes its port only when one is given; --join a host with or without a port.
TEST(CommandLine, NetworkMatchOptions) {
  using Role = NetworkOptions::Role;
  // The defaults are port 27960 and delay 2, and they hold even when no match is asked for. Ports
  // run from 1 to 65535 and delays from 1 to 32, with both ends tried and the values just outside
  // refused. "--host --delay 8" leaves --delay as an option of its own, while "--host x" takes x
  // as the port and fails. More than one colon, or nothing before the colon, is refused as a host.
  struct Case {
    std::vector<std::string_view> args;
    Role role;
    std::string host;
    // "--delay=32 --host=65535" is valid although the delay comes first, and "--delay=4" alone is
    // not. Whether a delay belongs to a network match can therefore be judged only after the whole
    // line is read, unlike its range, which is wrong whatever follows.
    int port, delay;
    std::string error;
  } cases[] = {
      {{}, Role::kNone, "", 27960, 2, ""},
      {{"--host"}, Role::kHost, "", 27960, 2, ""},
      {{"--host", "28000"}, Role::kHost, "", 28000, 2, ""},
      {{"--host=1"}, Role::kHost, "", 1, 2, ""},
      {{"--host", "--delay", "8"}, Role::kHost, "", 27960, 8, ""},
      {{"--delay=32", "--host=65535"}, Role::kHost, "", 65535, 32, ""},
      {{"--join", "gamebox"}, Role::kJoin, "gamebox", 27960, 2, ""},
      {{"--join=10.0.0.7:28001"}, Role::kJoin, "10.0.0.7", 28001, 2, ""},
      {{"--join", "localhost:1"}, Role::kJoin, "localhost", 1, 2, ""},
      {{"--join=game-box.example.org:65535"}, Role::kJoin, "game-box.example.org", 65535, 2, ""},
      {{"--join=10.0.0.7"}, Role::kJoin, "10.0.0.7", 27960, 2, ""},
      {{"--join=box:0"},
       {},
       "",
       0,
       0,
       "option '--join': 'box:0' does not end in a port number (1 to 65535)"},
      {{"--join=box:65536"},
       {},
       "",
       0,
       0,
       "option '--join': 'box:65536' does not end in a port number (1 to 65535)"},
      {{"--join=box:x"},
       {},
       "",
       0,
       0,
       "option '--join': 'box:x' does not end in a port number (1 to 65535)"},
      {{"--host=0"}, {}, "", 0, 0, "option '--host': '0' is not a port number (1 to 65535)"},
      {{"--host=65536"},
       {},
       "",
       0,
       0,
       "option '--host': '65536' is not a port number (1 to 65535)"},
      {{"--host", "x"}, {}, "", 0, 0, "option '--host': 'x' is not a port number (1 to 65535)"},
      {{"--join"}, {}, "", 0, 0, "option '--join' needs a value (HOST[:PORT])"},
      {{"--join=box:"},
       {},
       "",
       0,
       0,
       "option '--join': 'box:' does not end in a port number (1 to 65535)"},
      {{"--join=:27960"}, {}, "", 0, 0, "option '--join': ':27960' is not HOST or HOST:PORT"},
      {{"--join=::1"}, {}, "", 0, 0, "option '--join': '::1' is not HOST or HOST:PORT"},
      {{"--join=a:b:1"}, {}, "", 0, 0, "option '--join': 'a:b:1' is not HOST or HOST:PORT"},
      {{"--host", "--join=box"},
       {},
       "",
       0,
       0,
       "option '--join': a program either hosts a match or joins one"},
      {{"--delay=0", "--host"},
       {},
       "",
       0,
       0,
       "option '--delay': '0' is not a number of frames from 1 to 32"},
      {{"--host", "--delay=33"},
       {},
       "",
       0,
       0,
       "option '--delay': '33' is not a number of frames from 1 to 32"},
      {{"--delay=4"}, {}, "", 0, 0, "option '--delay' is for a network match (--host or --join)"},
      {{"--host", "--computer=2"},
       {},
       "",
       0,
       0,
       "option '--computer' cannot be used in a network match"},
  };
  for (const Case& c : cases) {
    const CommandLineResult result = Parse(c.args);
    std::string shown;
    // Many rows begin with the same "--host", so the label joins all the arguments to tell which
    // row failed.
    for (std::string_view a : c.args) shown += std::string(a) + " ";
    if (c.error.empty()) {
      ASSERT_TRUE(std::holds_alternative<Options>(result)) << shown << ErrorOf(result);
      // A reference into result, which lives to the end of this pass of the loop. The assertion
      // above has made sure that std::get finds Options.
      const NetworkOptions& n = std::get<Options>(result).network;
      EXPECT_EQ(n.role, c.role) << shown;
      EXPECT_EQ(n.host, c.host) << shown;
      EXPECT_EQ(n.port, c.port) << shown;
      EXPECT_EQ(n.delay, c.delay) << shown;
    } else {
      EXPECT_EQ(ErrorOf(result), c.error) << shown;
    }
  }
}

// Checks that the usage text is built from the table it is given, first with the small table,
// where the layout is easy to follow, then with the program's own.
TEST(CommandLine, TheUsageListsEveryOptionAligned) {
  const std::string usage = UsageText(ValueTable());
  // rfind with position 0 can match only at the very start, so this tests that the text begins
  // with the usage line and does not merely contain it.
  EXPECT_EQ(usage.rfind("Usage: orvandel [OPTION]...\n", 0), 0u) << usage;
  // The descriptions start two spaces after the longest option text in the table. "--colour=NAME"
  // has 13 characters, so the column is 15 wide here and "--quiet", with 7, is followed by 8
  // spaces. In the program's table "--computer=PLAYERS" has 18, which makes the column 20 wide; a
  // longer option would move every description, and the lines expected below with it.
  EXPECT_NE(usage.find("\n  -c, --colour=NAME  pick a colour\n"), std::string::npos) << usage;
  EXPECT_NE(usage.find("\n      --quiet        say less\n"), std::string::npos) << usage;
  const std::string program = UsageText();
  for (const char* line :
       {"\n  -h, --help              show this help and exit\n",
        "\n  -V, --version           show the version and exit\n",
        "\n  -c, --computer=PLAYERS  the computer flies player 1, 2, or both "
        "(1,2)\n",
        "\n      --host[=PORT]       host a network match on a UDP port (default "
        "27960)\n",
        "\n      --join=HOST[:PORT]  join the network match that HOST hosts\n",
        "\n      --delay=FRAMES      a fixed network input delay (default: by round "
        "trip)\n"})
    EXPECT_NE(program.find(line), std::string::npos) << program;
  // Walks the text line by line: end is the next newline and start moves to the character after
  // it. The difference leaves the newline out, so a line may hold 79 characters and still fit an
  // 80-column terminal.
  for (std::size_t start = 0, end; (end = program.find('\n', start)) != std::string::npos;
       start = end + 1) {
    EXPECT_LE(end - start, 79u) << program.substr(start, end - start);
  }
}

TEST(CommandLine, TheRendererOption) {
  struct Case {
    std::vector<std::string_view> args;
    // Empty when the option was not given, which stays distinct from an explicit "auto". Code that
    // reads the options can thus tell no wish from a wish for kAuto. Names are exact here too:
    // "GL" and "opengl" are refused.
    std::optional<RendererRequest> renderer;
    std::string message;
  } cases[] = {
      {{}, std::nullopt, ""},
      {{"--renderer=gl"}, RendererRequest::kGl, ""},
      {{"--renderer", "software"}, RendererRequest::kSoftware, ""},
      {{"--renderer=auto"}, RendererRequest::kAuto, ""},
      {{"--renderer=gl", "--renderer=software"}, RendererRequest::kSoftware, ""},
      {{"--renderer=GL"}, {}, "option '--renderer': 'GL' is not gl, software or auto"},
      {{"--renderer=opengl"}, {}, "option '--renderer': 'opengl' is not gl, software or auto"},
      {{"--renderer="}, {}, "option '--renderer': '' is not gl, software or auto"},
      {{"--renderer"}, {}, "option '--renderer' needs a value (HOW)"},
  };
  for (const Case& c : cases) {
    const std::string shown = c.args.empty() ? "(none)" : std::string(c.args[0]);
    const CommandLineResult result = Parse(c.args);
    EXPECT_EQ(ErrorOf(result), c.message) << shown;
    // On an error the variant holds no Options, so the renderer is compared only for accepted
    // lines; the message check above covers both kinds.
    if (const auto* options = std::get_if<Options>(&result)) {
      EXPECT_EQ(options->renderer, c.renderer) << shown;
    }
  }
  EXPECT_NE(UsageText().find("--renderer=HOW"), std::string::npos) << UsageText();
}

// AnswerCommandLine returns no status when the program should go on and play, and 0 when the line
// asked only for text, which goes to out and leaves err empty. An argument count of 0 is treated
// like a bare program name.
TEST(CommandLine, WhatTheEntryPrintsAndExitsWith) {
  struct Case {
    std::vector<const char*> argv;
    std::optional<int> status;
    std::string out, err;
  } cases[] = {
      {{"orvandel"}, std::nullopt, "", ""},
      {{"orvandel", "--help"}, 0, UsageText(), ""},
      {{"orvandel", "-V"}, 0, "orvandel " ORVANDEL_VERSION "\n", ""},
      {{}, std::nullopt, "", ""},  // no program name at all
  };
  for (const Case& c : cases) {
    std::ostringstream out, err;
    Options options;
    // Starts from an action that no row expects to keep, so the kPlay check below passes only if
    // the call really wrote the parsed options and did not leave the default in place.
    options.action = Action::kVersion;
    const auto status =
        AnswerCommandLine(static_cast<int>(c.argv.size()), c.argv.data(), options, out, err);
    const std::string shown = c.argv.size() > 1 ? c.argv[1] : "(none)";
    EXPECT_EQ(status, c.status) << shown;
    EXPECT_EQ(out.str(), c.out) << shown;
    EXPECT_EQ(err.str(), c.err) << shown;
    if (!status) {
      EXPECT_EQ(options.action, Action::kPlay) << shown;
    }
  }
}

// A command line that cannot be followed: status 2, nothing on stdout, and on stderr exactly
// the line that names the problem and the one that points at --help.
TEST(CommandLine, ABadCommandLineGetsTwoLines) {
  // The hint is the same for every problem, so err is compared as one exact text: "orvandel: ",
  // the parser's message, a newline, then this line. Nothing else may be printed, not even the
  // usage.
  const std::string tryHelp = "Try 'orvandel --help' for more information.\n";
  // Of two options that exclude each other the later one is named: "--join=box --host" blames
  // '--host'. In "--bogus --help" the error comes first, so the help is not shown.
  struct Case {
    std::vector<const char*> argv;
    std::string problem;
  } cases[] = {
      {{"orvandel", "--fullscreen"}, "unknown option '--fullscreen'"},
      {{"orvandel", "3"}, "unexpected argument '3'"},
      {{"orvandel", "-x"}, "unknown option '-x'"},
      {{"orvandel", "--help=yes"}, "option '--help' takes no value"},
      {{"orvandel", "--renderer=vulkan"},
       "option '--renderer': 'vulkan' is not gl, software or auto"},
      {{"orvandel", "--computer"}, "option '--computer' needs a value (PLAYERS)"},
      {{"orvandel", "--host=0"}, "option '--host': '0' is not a port number (1 to 65535)"},
      {{"orvandel", "--join=box", "--host"},
       "option '--host': a program either hosts a match or joins one"},
      {{"orvandel", "--delay=4"}, "option '--delay' is for a network match (--host or --join)"},
      {{"orvandel", "--bogus", "--help"}, "unknown option '--bogus'"},
  };
  for (const Case& c : cases) {
    std::ostringstream out, err;
    Options options;
    const auto status =
        AnswerCommandLine(static_cast<int>(c.argv.size()), c.argv.data(), options, out, err);
    EXPECT_EQ(status, 2) << c.argv[1];
    EXPECT_EQ(out.str(), "") << c.argv[1];
    EXPECT_EQ(err.str(), std::string("orvandel: ").append(c.problem).append("\n").append(tryHelp))
        << c.argv[1];
  }
  // The full text stays with --help.
  std::ostringstream out, err;
  Options options;
  const char* help[] = {"orvandel", "--help"};
  // Help that was asked for is a success: status 0, with the text on out, where it can be piped,
  // and nothing on err.
  EXPECT_EQ(AnswerCommandLine(2, help, options, out, err), 0);
  EXPECT_EQ(out.str(), UsageText());
  EXPECT_EQ(err.str(), "");
}

}  // namespace

namespace {

// A record to play, by option or as a file alone (as a file manager opens it), and the
// recording turned off.
TEST(CommandLine, RecordsAndReplays) {
  // A lone argument counts as a record only by its ending, .orvandel-replay, and the path before
  // it may hold directories. With --replay the name is taken as given, so "a.bin" is accepted.
  // Playing a record leaves the record flag true; only --no-record clears it.
  struct Case {
    std::vector<std::string_view> args;
    std::optional<std::string> replay;
    bool record;
  } valid[] = {
      {{}, std::nullopt, true},
      {{"--no-record"}, std::nullopt, false},
      {{"--replay", "a.bin"}, "a.bin", true},
      {{"--replay=/x/a b.orvandel-replay"}, "/x/a b.orvandel-replay", true},
      {{"/home/me/Downloads/match.orvandel-replay"},
       "/home/me/Downloads/match.orvandel-replay",
       true},
      {{"--mute", "m.orvandel-replay"}, "m.orvandel-replay", true},
  };
  for (const Case& c : valid) {
    const CommandLineResult result = Parse(c.args);
    ASSERT_TRUE(std::holds_alternative<Options>(result)) << ErrorOf(result);
    EXPECT_EQ(std::get<Options>(result).replayFile, c.replay);
    EXPECT_EQ(std::get<Options>(result).record, c.record);
  }
  // The ending alone, with no name before it, is not a record. A second lone file is an unexpected
  // argument, while a second --replay has a message of its own. A record combined with match
  // options is refused for the line as a whole, so that message names no option.
  struct Bad {
    std::vector<std::string_view> args;
    std::string message;
  } invalid[] = {
      {{"match.txt"}, "unexpected argument 'match.txt'"},
      {{".orvandel-replay"}, "unexpected argument '.orvandel-replay'"},
      {{"a.orvandel-replay", "b.orvandel-replay"}, "unexpected argument 'b.orvandel-replay'"},
      {{"--replay=a", "--replay=b"}, "option '--replay': one record is played at a time"},
      {{"--replay="}, "option '--replay': a record's file name is empty"},
      {{"--replay=a", "--computer=2"},
       "a record is played as it was recorded: no other match options"},
      {{"--replay=a", "--host"}, "a record is played as it was recorded: no other match options"},
  };
  for (const Bad& c : invalid) EXPECT_EQ(ErrorOf(Parse(c.args)), c.message) << c.args[0];
}

// A host asks the router to open its port unless told not to, from the title as with --host.
TEST(CommandLine, NoUpnpKeepsTheRouterOutOfIt) {
  // The flag is true without any option and does not depend on --host, so --no-upnp is accepted
  // alone, where --delay without a match is an error.
  struct Case {
    std::vector<std::string_view> args;
    bool upnp;
  } cases[] = {
      {{}, true}, {{"--host"}, true}, {{"--no-upnp"}, false}, {{"--host", "--no-upnp"}, false}};
  for (const Case& c : cases) {
    const CommandLineResult result = Parse(c.args);
    ASSERT_TRUE(std::holds_alternative<Options>(result)) << ErrorOf(result);
    // The label is the number of arguments, since the first row has no argument to show.
    EXPECT_EQ(std::get<Options>(result).network.upnp, c.upnp) << c.args.size();
  }
  EXPECT_EQ(ErrorOf(Parse({"--no-upnp=1"})), "option '--no-upnp' takes no value");
  EXPECT_NE(UsageText().find(
                "\n      --no-upnp           a host does not ask the router to open its port\n"),
            std::string::npos);
}

}  // namespace
