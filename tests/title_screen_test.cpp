// Start-up and the title screen's keys.
#include "app/title_screen.h"

#include "headless_fixture.h"
#include "platform/audio_output.h"

namespace {

class TitleTest : public HeadlessTest {
 protected:
  // Runs the title, pressing the given keys one per wait.
  TitleOutcome RunWithKeys(std::initializer_list<int> keys) {
    EXPECT_TRUE(StartUp());
    backend->TapWhenWaiting(keys);
    return RunTitleScreen();
  }
};

TEST_F(TitleTest, StartUpOpensTheNamedStartWindow) {
  backend->SetDesktopSize(1600, 1000);
  ASSERT_TRUE(StartUp());
  EXPECT_EQ(backend->Title(), "ORVANDEL");
  ASSERT_EQ(backend->OpenedModes().size(), 1u);
  EXPECT_EQ(backend->OpenedModes()[0].width, 1024);
  EXPECT_EQ(backend->OpenedModes()[0].depth, 0);
}

TEST_F(TitleTest, LifeAttemptKeys) {
  struct Case {
    std::initializer_list<int> keys;
    float attempts;
  } cases[] = {
      {{13}, 4},
      {{49}, 1},
      {{57}, 9},
      {{53}, 5},
      // Key 0, keypad digits and unknown keys do nothing; the next real choice counts.
      {{48, 96, 97, 105, 65, 50}, 2},
  };
  for (const Case& c : cases) {
    SetUp();
    EXPECT_EQ(RunWithKeys(c.keys), TitleOutcome{c.attempts});
  }
}

TEST_F(TitleTest, ModeKeysReopenTheDisplayAndRedrawTheTitle) {
  backend->SetDesktopSize(1600, 1000);
  EXPECT_EQ(RunWithKeys({87, 70, 83, 87, 13}), TitleOutcome{4.0f});
  const auto& modes = backend->OpenedModes();
  ASSERT_EQ(modes.size(), 5u);
  EXPECT_EQ(modes[1].width, 1440);
  EXPECT_EQ(modes[1].height, 900);
  EXPECT_EQ(modes[2].width, 1600);
  EXPECT_EQ(modes[2].height, 1000);
  EXPECT_EQ(modes[2].depth, 32);
  EXPECT_EQ(modes[3].width, 1024);
  EXPECT_EQ(DisplayWidth(), 1440);        // the match runs in the mode opened last
  EXPECT_EQ(backend->PresentCount(), 5);  // one title per display, plus the start
  // The title's first line is drawn in the new display. Lines are 10 pixels apart in
  // 16-pixel cells, so the empty line at y = 90 shows as rows 96 to 99 left blank.
  bool firstLine = false, emptyLine = true;
  for (int x = 0; x < 400; ++x) {
    for (int y = 0; y < 10; ++y) firstLine |= PixelAt(x, y) != 0;
    for (int y = 96; y < 100; ++y) emptyLine &= PixelAt(x, y) == 0;
  }
  EXPECT_TRUE(firstLine);
  EXPECT_TRUE(emptyLine);
}

// Every key the title takes clicks once, in the middle, whether it does anything or not.
TEST_F(TitleTest, EachKeyTakenClicksInTheMiddle) {
  EXPECT_EQ(RunWithKeys({65, 83, 13}), TitleOutcome{4.0f});
  const std::vector<VoiceStart>& sounds = backend->Sounds();
  ASSERT_EQ(sounds.size(), 3u);
  for (const VoiceStart& v : sounds) {
    EXPECT_EQ(v.effect, SoundEffect::kMenuKey);
    EXPECT_GT(v.left, 0);
    EXPECT_FLOAT_EQ(v.left, v.right);
  }
}

TEST_F(TitleTest, EscLeavesWithoutBuildingTheWorld) {
  EXPECT_EQ(RunWithKeys({27, 13}), TitleOutcome{Leave{Leave::Why::kQuit}});
  EXPECT_EQ(world().scenery.starList.Count(), 0u);
}

TEST_F(TitleTest, NoWindowAtStartOrAfterAModeKeyLeavesAsAFailure) {
  backend->failOpen = [](const DisplayMode&) { return true; };
  EXPECT_FALSE(StartUp());
  // The full-screen mode fails, and so does reopening the window it came from.
  SetUp();
  ASSERT_TRUE(StartUp());
  backend->failOpen = [](const DisplayMode&) { return true; };
  backend->TapWhenWaiting({70, 13});
  EXPECT_EQ(RunTitleScreen(), TitleOutcome{Leave{Leave::Why::kFailed}});
  EXPECT_EQ(world().scenery.starList.Count(), 0u);
}

TEST_F(TitleTest, AKeyHeldBeforeTheTitleIsNotAChoice) {
  ASSERT_TRUE(StartUp());
  backend->Press(51);  // held while the title appears
  backend->onIdle = [](HeadlessBackend& b) {
    b.Release(51);
    b.Tap(55);
    b.onIdle = nullptr;
  };
  EXPECT_EQ(RunTitleScreen(), TitleOutcome{7.0f});
}

TEST_F(TitleTest, TheCloseButtonLeavesAtOnceInAnyMode) {
  // Before the first wait, and after a mode key has reopened the display.
  for (bool reopenFirst : {false, true}) {
    SCOPED_TRACE(reopenFirst ? "after W" : "at start");
    SetUp();
    ASSERT_TRUE(StartUp());
    int waits = 0;
    backend->onIdle = [&waits, reopenFirst](HeadlessBackend& b) {
      if (reopenFirst && waits++ == 0) {
        b.Tap(87);
      } else {
        b.RequestClose();
        b.TapWhenWaiting({13});  // would start the match, were the close ignored
      }
    };
    EXPECT_EQ(RunTitleScreen(), TitleOutcome{Leave{Leave::Why::kClosed}});
    EXPECT_EQ(backend->OpenedModes().size(), reopenFirst ? 2u : 1u);
    EXPECT_EQ(world().scenery.starList.Count(), 0u);
  }
}

TEST_F(TitleTest, MatchDrawingSettings) {
  ASSERT_TRUE(StartUp());
  ApplyMatchDrawingSettings();
  EXPECT_TRUE(backend->PointerShown());
  SetColor(255, 255, 255);
  SetAlpha(0.5f);
  Plot(3, 3);  // blended, so half white over black
  EXPECT_EQ(PixelAt(3, 3), 0x808080u);
}

}  // namespace
