// Pacing, the adaptive detail budget, the game clock, slow motion, statistics and the
// control keys of the frame loop.
#include "app/frame_loop.h"

#include <functional>
#include <vector>

#include "headless_fixture.h"
#include "platform/key_codes.h"

namespace {

class FrameLoopTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    backend->SetClock(100000);
    MakeWorld();
  }
  // Runs one pass whose work took `workMs` of clock time before pacing.
  PassOutcome PassTaking(std::uint32_t workMs) {
    world().readouts.lastFrameTime = ClockMs() - workMs;
    return RunFramePass();
  }
};

TEST_F(FrameLoopTest, ShortFramesRaiseDetailAndSleepTheRestOfThePeriod) {
  World& w = world();
  std::uint32_t before = ClockMs();
  ASSERT_TRUE(PassTaking(10));
  EXPECT_EQ(w.match.detailLevel, 16384 + 6 * 64);
  EXPECT_EQ(ClockMs() - before, 6u);
  EXPECT_EQ(w.match.frameTime, 16);
  EXPECT_EQ(w.match.gameTime, 16);
}

TEST_F(FrameLoopTest, SlowFramesLowerDetailWithinItsBounds) {
  World& w = world();
  ASSERT_TRUE(PassTaking(30));
  EXPECT_EQ(w.match.detailLevel, 16384 - 10 * 64);
  EXPECT_EQ(w.match.frameTime, 30);
  PassTaking(10000000);  // a huge stall
  EXPECT_EQ(w.match.detailLevel, kDetailMin);
  for (int i = 0; i < 400; ++i) PassTaking(0);
  EXPECT_EQ(w.match.detailLevel, kDetailMax);
  PassTaking(20);  // 20 ms is not slow
  EXPECT_EQ(w.match.detailLevel, kDetailMax);
}

TEST_F(FrameLoopTest, SlowMotionScalesTheFrameTimeAndToggleIsExact) {
  World& w = world();
  backend->Tap(123);
  PassTaking(16);
  EXPECT_EQ(w.match.timeScale, 0.125f);
  EXPECT_EQ(w.match.frameTime, 2);
  PassTaking(40);
  EXPECT_EQ(w.match.frameTime, 5);
  backend->Tap(123);
  PassTaking(16);
  EXPECT_EQ(w.match.timeScale, 1.0f);
  EXPECT_EQ(w.match.frameTime, 16);
  EXPECT_EQ(w.match.gameTime, 2 + 5 + 16);
}

TEST_F(FrameLoopTest, StatisticsArePublishedOncePerWholeSecond) {
  World& w = world();
  backend->SetClock(100500);
  PassTaking(0);  // the first pass publishes the zeros it starts with
  EXPECT_EQ(w.readouts.shownFrameCount, 0);
  EXPECT_EQ(w.readouts.shownFrameTimeMax, 0);
  EXPECT_EQ(w.readouts.nextSecond, 101000u);
  while (ClockMs() + 16 <= 101000) PassTaking(0);
  EXPECT_EQ(w.readouts.shownFrameCount, 0);  // not yet published
  PassTaking(4);
  EXPECT_GT(w.readouts.shownFrameCount, 20);
  EXPECT_EQ(w.readouts.shownFrameTimeMin, 16);
  EXPECT_EQ(w.readouts.shownFrameTimeMax, 16);
}

TEST_F(FrameLoopTest, StatisticsKeepWorkingAcrossAClockWrap) {
  World& w = world();
  backend->SetClock(0xFFFFFF00u);
  for (int i = 0; i < 200; ++i) PassTaking(0);  // about 3 s, past the wrap
  EXPECT_LT(ClockMs(), 0x10000u);
  EXPECT_GT(w.readouts.shownFrameCount, 50);
  EXPECT_EQ(w.readouts.shownFrameTimeMax, 16);
}

TEST_F(FrameLoopTest, KeypadPlusAndMinusMoveTheEffectLevelWithinBounds) {
  World& w = world();
  backend->Press(109);
  PassTaking(0);
  EXPECT_FLOAT_EQ(w.match.effectLevel, 1.0f - 0.016f);
  for (int i = 0; i < 100; ++i) PassTaking(0);
  EXPECT_EQ(w.match.effectLevel, 0.0f);
  backend->Press(107);  // both held: they cancel
  PassTaking(0);
  EXPECT_EQ(w.match.effectLevel, 0.0f);
  backend->Release(109);
  for (int i = 0; i < 100; ++i) PassTaking(0);
  EXPECT_EQ(w.match.effectLevel, 1.0f);
}

TEST_F(FrameLoopTest, TabTogglesHelpOncePerPass) {
  backend->Tap(9);
  backend->Tap(9);
  PassTaking(0);
  EXPECT_TRUE(world().readouts.showHelp);
  PassTaking(0);
  EXPECT_TRUE(world().readouts.showHelp);
}

TEST_F(FrameLoopTest, TheKeyBindingExcursionEntersTheNextStepInFull) {
  backend->Tap(112);
  backend->onIdle = [](HeadlessBackend& b) {  // each prompt takes a second
    b.AdvanceClock(1000);
    b.Tap(b.PresentCount() % 2 ? 65 : 66);
  };
  int prompts = 0;
  backend->onPresent = [&](HeadlessBackend& b) {
    if (++prompts == 8) b.onIdle = [](HeadlessBackend& x) { x.Tap(114); };  // F3
  };
  PassTaking(0);
  EXPECT_EQ(world().match.frameTime, 7000);
  EXPECT_FALSE(world().readouts.defaultKeys);
}

TEST_F(FrameLoopTest, EscTheCloseButtonOrTheKeyBindingScreensEndTheLoopWithTheirReason) {
  const Leave quit{Leave::Why::kQuit}, closed{Leave::Why::kClosed};
  struct Case {
    const char* what;
    void (*request)(HeadlessBackend& b);
    Leave leave;
  } cases[] = {
      {"Esc held", [](HeadlessBackend& b) { b.Press(27); }, quit},
      {"the close button", [](HeadlessBackend& b) { b.RequestClose(); }, closed},
      {"Esc at player 1's first prompt",
       [](HeadlessBackend& b) {
         b.Tap(112);
         b.TapWhenWaiting({27});
       },
       quit},
      {"the close button on player 2's F3 screen",
       [](HeadlessBackend& b) {
         b.Tap(113);
         b.TapWhenWaiting({49, 50, 51, 52, 53, 54, 55});
         b.onIdle = [](HeadlessBackend& x) {
           x.RequestClose();
           x.TapWhenWaiting({114});  // F3, were the close ignored
         };
       },
       closed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    ASSERT_TRUE(PassTaking(0));
    c.request(*backend);
    const auto gameTime = world().match.gameTime;
    const PassOutcome pass = PassTaking(0);
    EXPECT_FALSE(pass);
    EXPECT_EQ(pass.leave, c.leave);
    EXPECT_EQ(world().match.gameTime, gameTime);  // no frame played
  }
  // A close request is taken: the next pass goes on.
  backend->onIdle = nullptr;
  EXPECT_TRUE(PassTaking(0));
}

// A pause: P, the Pause key or Start on a pad stops the match, which then stands still
// however long it lasts, with "PAUSED" in the panel; the same key goes on. P pauses only
// while no player flies with it.
TEST_F(FrameLoopTest, APausedMatchStandsStillUntilTheSameKeyAgain) {
  struct Case {
    const char* name;
    std::function<void(HeadlessBackend&)> press;
    bool pFlies;  // player 1 rockets on P
    bool pauses;
  } cases[] = {
      {"P", [](HeadlessBackend& b) { b.Tap(kKeyP); }, false, true},
      {"Pause", [](HeadlessBackend& b) { b.Tap(kKeyPause); }, false, true},
      {"Start", [](HeadlessBackend& b) { b.TapPad(1, PadButton::kStart); }, false, true},
      {"P flying rockets", [](HeadlessBackend& b) { b.Tap(kKeyP); }, true, false},
      {"Pause with P flying", [](HeadlessBackend& b) { b.Tap(kKeyPause); }, true, true},
  };
  for (const Case& c : cases) {
    SetUp();
    const Scenery& sc = world().scenery;
    const Box paused{sc.screenWidth / 2 - 40, (sc.viewHeight + sc.screenHeight) / 2 - 10, 80, 20};
    backend->ConnectPad(1, "pad");
    if (c.pFlies) PlayerOf(ShipA()).keyRockets = kKeyP;
    for (int i = 0; i < 30; ++i) PassTaking(0);
    const std::vector<Argb> playing = Pixels(paused);
    c.press(*backend);
    const Match before = world().match;
    const std::uint64_t digest = MatchDigest(before);
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(PassTaking(0)) << c.name;
    EXPECT_EQ(world().match == before, c.pauses) << c.name;
    EXPECT_EQ(MatchDigest(world().match) == digest, c.pauses) << c.name;
    EXPECT_EQ(Pixels(paused) != playing, c.pauses) << c.name << ": PAUSED in the panel";
    c.press(*backend);
    PassTaking(0);
    EXPECT_NE(MatchDigest(world().match), digest) << c.name << ": it went on";
  }
}

// A match paused now and then plays on exactly as one never paused: keys held at the same
// played frames give the same world.
TEST_F(FrameLoopTest, AMatchWithPausesEndsAsOneWithout) {
  constexpr int kFrames = 600;
  auto play = [&](bool pausing) {
    SetUp();
    for (int frame = 0; frame < kFrames; ++frame) {
      if (pausing && frame % 97 == 13) {
        backend->Tap(kKeyP);
        for (int i = 0; i < 20 + frame % 7; ++i) PassTaking(frame % 5);
        backend->Tap(kKeyP);
      }
      // Player 1 turns and fires, player 2 thrusts, in spells of 40 frames.
      const bool on = frame / 40 % 2 == 0;
      for (int key : {kKeyA, kKeyB, kKeyUp}) on ? backend->Press(key) : backend->Release(key);
      PassTaking(frame % 5);
    }
    return MatchDigest(world().match);
  };
  const std::uint64_t unpaused = play(false);
  EXPECT_EQ(world().match.gameTime, kFrames * 16);
  EXPECT_EQ(play(true), unpaused);
  EXPECT_EQ(world().match.gameTime, kFrames * 16);
}

}  // namespace
