// The settings kept between runs: the text's rules, the file's reading and writing, and the
// command line over the file.
#include "app/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/command_line.h"
#include "platform/settings_file.h"

namespace {

namespace fs = std::filesystem;

TEST(SettingsText, LinesTable) {
  Settings keys;
  // Index 1 belongs to the second player: the player2_keys line in the table is expected to fill
  // it and to leave index 0 at its default.
  keys.keys[1] = std::array<std::uint8_t, 7>{38, 40, 37, 39, 66, 78, 77};
  Settings loud;
  loud.volume = 100;
  loud.mute = true;
  Settings hard;
  hard.skill = PilotSkill::kHard;
  hard.renderer = RendererRequest::kSoftware;
  hard.discoveryBroadcast = "127.255.255.255";
  hard.recentHosts = {"example.org:27961", "10.0.0.2"};
  // A row gives the text, the settings it must produce and the lines reported as wrong, counted
  // from 1 and in file order. The rejected rows mark the limits: six or eight keys instead of
  // seven, key codes 0 and 256, six recent hosts, and port 0.
  struct Case {
    const char* text;
    Settings values;
    std::vector<int> errorLines;
  } cases[] = {
      // Good lines, blank lines, comments and spaces around the parts.
      {"", {}, {}},
      {"# nothing\n\n   \n", {}, {}},
      {"player2_keys = 38 40 37 39 66 78 77\n", keys, {}},
      {"volume=100\r\n mute = yes \n", loud, {}},
      {"skill = hard\nrenderer = software\ndiscovery_broadcast = 127.255.255.255\n"
       "recent_hosts = example.org:27961, 10.0.0.2",
       hard,
       {}},
      // Bad lines count for nothing, and the good ones around them still count.
      {"volume = 100\nthis is no setting\nmute = yes\n", loud, {2}},
      {"colour = red\nvolume = 100\nmute = yes\n", loud, {1}},
      // Missing values and values out of range.
      {"volume =\nvolume = 101\n", {}, {1, 2}},
      {"volume = -1\nmute = maybe\nskill = expert\nrenderer = vulkan\n", {}, {1, 2, 3, 4}},
      {"player2_keys = 38 40 37 39 66 78\nplayer1_keys = 0 1 2 3 4 5 6\n", {}, {1, 2}},
      {"player1_keys = 1 2 3 4 5 6 7 8\nplayer2_keys = 1 2 3 4 5 6 256\n", {}, {1, 2}},
      {"discovery_broadcast = 255.255.255\nrecent_hosts = a, b, c, d, e, f\n", {}, {1, 2}},
      {"recent_hosts = bad host\nrecent_hosts = x:0\n", {}, {1, 2}},
      // A second line for a setting: the first counts.
      {"volume = 100\nmute = yes\nvolume = 10\n", loud, {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Parsing does not stop at a bad line, so one call yields both the usable values and the list
    // of errors.
    const ParsedSettings parsed = ParseSettings(c.text);
    EXPECT_EQ(parsed.values, c.values);
    std::vector<int> lines;
    for (const SettingsError& e : parsed.errors) lines.push_back(e.line);
    EXPECT_EQ(lines, c.errorLines);
    // What is written reads back as the same values.
    EXPECT_EQ(ParseSettings(FormatSettings(parsed.values)).values, parsed.values);
    // The round trip starts from the parsed values, not from the row's text, so even a row full of
    // bad lines must format to text without errors.
    EXPECT_TRUE(ParseSettings(FormatSettings(parsed.values)).errors.empty());
  }
}

// The one newline belongs to a comment line that starts with '#'. Settings still at their defaults
// are left out of the text, and reading it gives the defaults again.
TEST(SettingsText, DefaultsWriteNoSetting) {
  const std::string text = FormatSettings({});
  EXPECT_EQ(text.front(), '#');
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

TEST(SettingsText, RecentHostsKeepTheLastFiveOnce) {
  Settings s;
  // After "f" the list is f, e, d, c, b, with "a" pushed out as the sixth. The second "c" is moved
  // to the front instead of being added again, which gives c, f, e, d, b.
  for (const char* host : {"a", "b", "c", "d", "e", "f", "c"}) RememberHost(s, host);
  EXPECT_EQ(s.recentHosts, (std::vector<std::string>{"c", "f", "e", "d", "b"}));
}

// Gives a test its own directory, named after the process id and the test, so test processes
// running side by side do not touch each other's files. The settings file itself is not created; a
// test that needs one writes it.
class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("orvandel-settings-" + std::to_string(getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a directory left by an earlier run that broke off may still be
    // there.
    fs::remove_all(dir);
    fs::create_directories(dir);
    file = dir / "settings.conf";
  }
  void TearDown() override {
    // A test may have taken away the permissions, so they are given back before the tree is
    // removed.
    fs::permissions(dir, fs::perms::owner_all);
    if (fs::exists(file)) fs::permissions(file, fs::perms::owner_all);
    fs::remove_all(dir);
    // CurrentSettings outlives the fixture, so the settings are loaded again without a path once
    // this test's directory is gone.
    LoadSettings(std::nullopt);
  }
  // The temporary stream is closed at the end of the statement, so the text is in the file before
  // the next call looks at it.
  void Write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
  std::string Read(const fs::path& path) {
    std::stringstream s;
    // A missing file and an empty one both come back as an empty string; a test that must tell
    // them apart has to ask fs::exists.
    s << std::ifstream(path).rdbuf();
    return s.str();
  }
  // Loads the settings file and returns what went to stderr.
  std::string Load() {
    ::testing::internal::CaptureStderr();
    LoadSettings(file);
    return ::testing::internal::GetCapturedStderr();
  }
  fs::path dir, file;
};

TEST_F(SettingsFileTest, NoFileIsTheDefaultsSilently) {
  EXPECT_EQ(Load(), "");
  EXPECT_EQ(CurrentSettings(), Settings{});
  // Loading must not create the file; that is left to a save.
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(SettingsFileTest, ABadLineIsNamedOnceAndTheFileKeptAside) {
  Write(file, "volume = 30\nvolume = 900\nsound = loud\n");
  const std::string said = Load();
  EXPECT_NE(said.find(file.string() + ":2:"), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_EQ(CurrentSettings().volume, 30);
  EXPECT_EQ(Read(dir / "settings.conf.bad"), "volume = 30\nvolume = 900\nsound = loud\n");
  // The next save keeps the good line and leaves the bad file alone.
  CurrentSettings().mute = true;
  // The save replaces the settings file with formatted text, so the two bad lines survive only in
  // the copy set aside.
  SaveSettings();
  EXPECT_EQ(ParseSettings(Read(file)).values.volume, 30);
  EXPECT_TRUE(ParseSettings(Read(file)).values.mute);
  EXPECT_EQ(Read(dir / "settings.conf.bad"), "volume = 30\nvolume = 900\nsound = loud\n");
}

TEST_F(SettingsFileTest, AFileThatCannotBeReadGivesTheDefaultsAndOneLine) {
  struct Case {
    const char* what;
    // Puts an unreadable thing in the place of the settings file. The directory is given a child
    // so that it is not empty, which a plain remove would refuse to delete.
    std::function<void(const fs::path&)> make;
  } cases[] = {
      {"a directory", [](const fs::path& f) { fs::create_directories(f / "inside"); }},
      {"no permission",
       [this](const fs::path& f) {
         // The text has to be written first, since the file cannot be opened for writing once its
         // permissions are gone.
         Write(f, "volume = 30\n");
         fs::permissions(f, fs::perms::none);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Making a std::string of the literal compares the characters; two const char pointers would
    // be compared by address.
    if (c.what == std::string("no permission") && geteuid() == 0) continue;  // root reads it
    // The case before leaves a newly saved file and its .bad entry, which may be a directory.
    // Without the removal, the later check for the .bad entry could pass on the old one.
    fs::remove_all(file);
    fs::remove_all(dir / "settings.conf.bad");
    c.make(file);
    const std::string said = Load();
    EXPECT_NE(said.find(file.string()), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(CurrentSettings(), Settings{});
    // Moved aside, not lost; a save then writes a new file.
    EXPECT_TRUE(fs::exists(dir / "settings.conf.bad"));
    CurrentSettings().volume = 20;
    SaveSettings();
    EXPECT_EQ(ParseSettings(Read(file)).values.volume, 20);
  }
}

TEST_F(SettingsFileTest, AWriteThatFailsLeavesTheOldFileWhole) {
  Write(file, "volume = 30\n");
  // The temporary file cannot be made: a directory holds its name.
  fs::create_directories(dir / "settings.conf.tmp" / "x");
  // The result is an error text, and an empty string means success.
  EXPECT_NE(WriteFileAtomically(file, "volume = 90\n"), "");
  EXPECT_EQ(Read(file), "volume = 30\n");
  // With the obstacle gone the same call must succeed, which shows that the directory was the
  // cause of the failure, and must leave no temporary file behind.
  fs::remove_all(dir / "settings.conf.tmp");
  EXPECT_EQ(WriteFileAtomically(file, "volume = 90\n"), "");
  EXPECT_EQ(Read(file), "volume = 90\n");
  EXPECT_FALSE(fs::exists(dir / "settings.conf.tmp"));
  // The directories on the way are made.
  EXPECT_EQ(WriteFileAtomically(dir / "a" / "b" / "settings.conf", "x"), "");
  EXPECT_EQ(Read(dir / "a" / "b" / "settings.conf"), "x");
}

TEST_F(SettingsFileTest, AFileTooLargeIsNotRead) {
  // One byte over the limit is the smallest size that must be refused.
  Write(file, std::string(kMaxSettingsFileBytes + 1, '#'));
  EXPECT_TRUE(std::holds_alternative<FileUnreadable>(ReadSmallTextFile(file)));
}

// Parsing begins with the options passed in as start and changes those that the arguments name:
// volume goes from 30 to 80, while mute and skill keep their starting values.
TEST(SettingsCommandLine, AnOptionGivenWinsOverTheSettings) {
  Options start;
  start.volume = 30;
  start.mute = true;
  start.skill = PilotSkill::kHard;
  const std::string_view args[] = {"--volume=80"};
  const CommandLineResult result = ParseCommandLine(args, ProgramOptions(), start);
  // This has to be an ASSERT, because std::get throws if the result holds something other than
  // Options.
  ASSERT_TRUE(std::holds_alternative<Options>(result));
  const Options& o = std::get<Options>(result);
  EXPECT_EQ(o.volume, 80);
  EXPECT_TRUE(o.mute);
  EXPECT_EQ(o.skill, PilotSkill::kHard);
}

}  // namespace
