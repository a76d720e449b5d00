// The player's side of sound: the volume options, the volume keys on any screen, the
// panel's volume line, and the voices a frame's events start, as the backend records them.
#include <string>
#include <variant>
#include <vector>

#include "app/command_line.h"
#include "app/panel.h"
#include "headless_fixture.h"
#include "platform/audio_output.h"
#include "platform/key_codes.h"

namespace {

// Checks the sound controls at four points: parsed options, key handling, drawn panel pixels and
// the voices handed to the backend. The option test is a plain table over ParseCommandLine. The
// others share a headless fixture whose audio output writes the volume it is given into a fixture
// member, so a key tap can be followed from the backend through to the output. Volume and mute are
// state outside the fixture and carry over from step to step, so SetUp puts them back to the
// default before each test.
TEST(SoundOptions, VolumeAndMute) {
  struct Case {
    std::vector<std::string_view> args;
    int volume;
    bool mute;
    std::string error;
  } cases[] = {
      {{}, 70, false, ""},
      {{"--volume=0"}, 0, false, ""},
      {{"--volume", "100"}, 100, false, ""},
      {{"--volume=35", "--mute"}, 35, true, ""},
      {{"--mute"}, 70, true, ""},
      {{"--volume=101"}, 0, false, "option '--volume': '101' is not a volume from 0 to 100"},
      {{"--volume=-1"}, 0, false, "option '--volume': '-1' is not a volume from 0 to 100"},
      {{"--volume=7x"}, 0, false, "option '--volume': '7x' is not a volume from 0 to 100"},
      {{"--volume="}, 0, false, "option '--volume': '' is not a volume from 0 to 100"},
      {{"--volume=0100"}, 0, false, "option '--volume': '0100' is not a volume from 0 to 100"},
      {{"--volume"}, 0, false, "option '--volume' needs a value (N)"},
      {{"--mute=1"}, 0, false, "option '--mute' takes no value"},
  };
  for (const Case& c : cases) {
    const CommandLineResult result = ParseCommandLine(c.args);
    const std::string shown = c.args.empty() ? "(none)" : std::string(c.args[0]);
    // An empty error marks a row that must parse. In the other rows the volume and mute columns
    // are fillers and are not compared.
    if (c.error.empty()) {
      ASSERT_TRUE(std::holds_alternative<Options>(result)) << shown;
      EXPECT_EQ(std::get<Options>(result).volume, c.volume) << shown;
      EXPECT_EQ(std::get<Options>(result).mute, c.mute) << shown;
    } else {
      ASSERT_TRUE(std::holds_alternative<CommandLineError>(result)) << shown;
      EXPECT_EQ(std::get<CommandLineError>(result).message, c.error) << shown;
    }
  }
  const std::string usage = UsageText();
  EXPECT_NE(usage.find("--volume=N"), std::string::npos);
  EXPECT_NE(usage.find("--mute"), std::string::npos);
}

// An output that keeps the last volume the game set.
struct VolumeProbe : AudioOutput {
  // Points into the fixture and is not owned, so the float must outlive this output.
  float* volume;
  explicit VolumeProbe(float* volume) : volume(volume) {}
  void SetVolume(float v) override { *volume = v; }
};

class SoundControlsTest : public HeadlessTest {
 protected:
  // The volume is set before the probe is installed. The probe must then be told the current
  // volume on installation, because the first check in the key test comes before any key is
  // tapped.
  void SetUp() override {
    HeadlessTest::SetUp();
    SetSoundVolume(kDefaultVolumePercent, false);
    UseAudio(std::make_unique<VolumeProbe>(&deviceVolume));
  }
  void TearDown() override { UseAudio(nullptr); }
  // Starts outside the range 0 to 1, so an output that was never told a volume shows up.
  float deviceVolume = -1;
};

TEST_F(SoundControlsTest, TheVolumeKeysStepMuteAndAreNotSeenByTheGame) {
  // The rows build on each other from 70%. F9 and F10 step by 10 and F8 toggles mute. Stepping
  // down while muted changes 70 to 60 but stays silent, and the next F8 brings back 60, not 70.
  struct Step {
    int key;
    int percent;
    bool muted;
    const char* line;
  } steps[] = {
      {kKeyF9, 60, false, "VOLUME 60%"},    {kKeyF10, 70, false, "VOLUME 70%"},
      {kKeyF8, 70, true, "SOUND OFF"},      {kKeyF9, 60, true, "SOUND OFF"},
      {kKeyF8, 60, false, "VOLUME 60%"},    {kKeyF10, 70, false, "VOLUME 70%"},
      {kKeyF10, 80, false, "VOLUME 80%"},   {kKeyF10, 90, false, "VOLUME 90%"},
      {kKeyF10, 100, false, "VOLUME 100%"}, {kKeyF10, 100, false, "VOLUME 100%"},
  };
  EXPECT_FLOAT_EQ(deviceVolume, 0.49f);
  for (const Step& s : steps) {
    backend->Tap(s.key);
    EXPECT_EQ(PressCount(s.key), 0) << s.line;  // taken before the game sees it
    EXPECT_EQ(SoundVolumePercent(), s.percent) << s.line;
    EXPECT_EQ(SoundMuted(), s.muted) << s.line;
    EXPECT_EQ(VolumeLine(ClockMs()).value_or(""), s.line);
    // The output gets the square of the share: 60% gives 0.6 * 0.6 = 0.36, and the default 70%
    // gives the 0.49 checked above.
    const float share = static_cast<float>(s.percent) / 100;
    EXPECT_FLOAT_EQ(deviceVolume, s.muted ? 0 : share * share) << s.line;
  }
  // Twelve steps down from 100% would reach -20, so this also checks that the volume stops at 0.
  for (int i = 0; i < 12; ++i) backend->Tap(kKeyF9);
  EXPECT_EQ(PressCount(kKeyF9), 0);
  EXPECT_EQ(SoundVolumePercent(), 0);
  EXPECT_EQ(deviceVolume, 0);
  // Other keys still reach the game.
  backend->Tap(kKeyF12);
  EXPECT_EQ(PressCount(kKeyF12), 1);
}

TEST_F(SoundControlsTest, ThePanelShowsTheVolumeForTwoSecondsAfterAChange) {
  MakeWorld();
  const World& w = world();
  const Box line{0, w.scenery.screenHeight - 60, 120, 16};
  // Clears the whole screen before drawing, so white pixels left from an earlier call are not
  // counted.
  auto whiteInLine = [&] {
    SetViewport(0, 0, w.scenery.screenWidth, w.scenery.screenHeight);
    Cls();
    DrawPanel(w);
    return CountColour(line, kWhite);
  };
  EXPECT_EQ(whiteInLine(), 0);  // a volume from the command line shows nothing
  backend->Tap(kKeyF9);
  // The result is dropped. The call lets the tap be taken in before the panel is drawn, as in the
  // key test.
  PressCount(kKeyF9);
  EXPECT_GT(whiteInLine(), 20);
  // Tests both sides of the limit: the line still shows one millisecond before kVolumeLineMs and
  // is gone exactly at it.
  backend->AdvanceClock(kVolumeLineMs - 1);
  EXPECT_GT(whiteInLine(), 20);
  backend->AdvanceClock(1);
  EXPECT_EQ(whiteInLine(), 0);
  // The line sits in the panel, below the views.
  EXPECT_GE(line.y, w.scenery.viewHeight + 40);
}

TEST_F(SoundControlsTest, PlayedEventsAreRecordedOnTheirPlayersSide) {
  Listeners ships;
  ships.x[1] = 2000;
  ships.present[0] = ships.present[1] = true;
  const std::vector<SoundEvent> events = {{SoundEffect::kLaser, 0, 10, 0, 1},
                                          {SoundEffect::kLaser, 1, 1990, 0, 1}};
  PlaySounds(events, ships);
  const std::vector<VoiceStart>& played = backend->Sounds();
  ASSERT_EQ(played.size(), 2u);
  // The first laser is 10 pixels from ship 0 and the second 10 pixels from ship 1, so each must
  // lean clearly to its own side.
  EXPECT_GT(played[0].left, 4 * played[0].right);
  EXPECT_GT(played[1].right, 4 * played[1].left);
}

}  // namespace
