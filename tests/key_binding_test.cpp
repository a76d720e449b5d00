// The key-binding screens: seven prompts answered by fresh key presses, then F3.
#include "app/key_binding.h"

#include <array>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "headless_fixture.h"
#include "platform/audio_output.h"

namespace {

using Keys = std::array<std::uint8_t, 7>;

Keys KeysOf(const Player& p) {
  return {p.keyAccel, p.keyDecel,   p.keyRotateACW, p.keyRotateCCW,
          p.keyLazer, p.keyRockets, p.keyBombs};
}

class KeyBindingTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    MakeWorld();
    // The state the frame loop runs the screens in.
    SetViewport(0, 0, 1024, 768);
    SetBlend(3);
    SetAlpha(1);
    SetColor(255, 255, 255);
    // Every wait for a key gets the next scripted press; every shown screen is kept.
    backend->onIdle = [this](HeadlessBackend& b) {
      if (script.empty()) return;
      b.Tap(script.front());
      script.pop_front();
    };
    backend->onPresent = [this](HeadlessBackend& b) {
      screens.emplace_back(b.Canvas().Pixels().begin(), b.Canvas().Pixels().end());
    };
  }

  // The top line of a shown screen, against what printing `text` there gives.
  bool ShowsLine(size_t screen, const std::string& text) {
    const std::vector<Argb>& shown = screens.at(screen);
    SetViewport(0, 0, 1024, 768);
    Cls();
    SetBlend(1);
    PrintText(text, 0, 0);
    const std::span<const Argb> expected = backend->Canvas().Pixels();
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 1024; ++x)
        if (shown[y * 1024 + x] != expected[y * 1024 + x]) return false;
    return true;
  }

  std::deque<int> script;
  std::vector<std::vector<Argb>> screens;
};

const char* const kPrompts[7] = {
    "PRESS KEY ACCELERATION FOR ",
    "PRESS KEY CENTERING FOR ",
    "PRESS KEY ROTATE ANTICLOCKWISE FOR ",
    "PRESS KEY ROTATE CLOCKWISE FOR ",
    "PRESS KEY LASER FOR ",
    "PRESS KEY ROCKET FOR ",
    "PRESS KEY BOMB FOR ",
};

TEST_F(KeyBindingTest, EachPlayersCallAsksSevenKeysInOrderAndChangesOnlyThatPlayer) {
  for (int who = 0; who < 2; ++who) {
    SCOPED_TRACE(who == 0 ? "F1" : "F2");
    Player& chosen = who == 0 ? PlayerOf(ShipA()) : PlayerOf(ShipB());
    const Player& other = who == 0 ? PlayerOf(ShipB()) : PlayerOf(ShipA());
    const Keys otherKeys = KeysOf(other);
    screens.clear();
    script = {49, 50, 51, 52, 53, 54, 55, 114};
    EXPECT_EQ(setKeys(chosen), std::nullopt);
    EXPECT_EQ(KeysOf(chosen), (Keys{49, 50, 51, 52, 53, 54, 55}));
    EXPECT_EQ(KeysOf(other), otherKeys);
    ASSERT_EQ(screens.size(), 8u);
    for (int i = 0; i < 7; ++i) EXPECT_TRUE(ShowsLine(i, kPrompts[i] + chosen.name)) << kPrompts[i];
    EXPECT_TRUE(ShowsLine(7, "PRESS KEY F3 TO CONTINUE"));
  }
}

TEST_F(KeyBindingTest, TheSameKeyMayBeBoundToSeveralActions) {
  Player& p = PlayerOf(ShipB());
  script = {65, 65, 65, 123, 123, 65, 65, 114};
  EXPECT_EQ(setKeys(p), std::nullopt);
  EXPECT_EQ(KeysOf(p), (Keys{65, 65, 65, 123, 123, 65, 65}));
  // Each key taken clicks: the seven and the F3 that leaves.
  ASSERT_EQ(backend->Sounds().size(), 8u);
  for (const VoiceStart& v : backend->Sounds()) EXPECT_EQ(v.effect, SoundEffect::kMenuKey);
}

TEST_F(KeyBindingTest, EscAtAPromptLeavesAtOnce) {
  for (int prompt : {0, 4, 6}) {
    SCOPED_TRACE(prompt);
    screens.clear();
    script.clear();
    for (int i = 0; i < prompt; ++i) script.push_back(70 + i);
    script.push_back(27);
    script.push_back(114);
    EXPECT_EQ(setKeys(PlayerOf(ShipA())), Leave{Leave::Why::kQuit});
    EXPECT_EQ(screens.size(), static_cast<size_t>(prompt + 1));  // no further prompt
    EXPECT_TRUE(world().readouts.defaultKeys);
  }
}

TEST_F(KeyBindingTest, TheCloseButtonLeavesOnEveryScreen) {
  // The first prompt, the last one and the F3 screen; keys that would go on are scripted
  // after the close, so only a close that ends the wait stops here.
  for (int screen : {0, 6, 7}) {
    SCOPED_TRACE(screen);
    SetUp();  // a fresh program: the last one ended with taps still scripted
    screens.clear();
    script.clear();
    for (int i = 0; i < screen; ++i) script.push_back(70 + i);
    int waits = 0;
    backend->onIdle = [this, screen, &waits](HeadlessBackend& b) {
      if (waits++ == screen) {
        b.RequestClose();
        b.TapWhenWaiting({65, 66, 67, 68, 69, 70, 71, 114});
      } else if (!script.empty()) {
        b.Tap(script.front());
        script.pop_front();
      }
    };
    EXPECT_EQ(setKeys(PlayerOf(ShipA())), Leave{Leave::Why::kClosed});
    EXPECT_EQ(screens.size(), static_cast<size_t>(screen + 1));  // no further screen
    EXPECT_TRUE(world().readouts.defaultKeys);
  }
}

TEST_F(KeyBindingTest, OnlyF3LeavesTheLastScreenAndEscDoesNothingThere) {
  Player& p = PlayerOf(ShipA());
  script = {71, 72, 73, 74, 75, 76, 77, 27, 65, 113, 27, 114};
  EXPECT_EQ(setKeys(p), std::nullopt);
  EXPECT_TRUE(script.empty());
  EXPECT_EQ(KeysOf(p), (Keys{71, 72, 73, 74, 75, 76, 77}));
  EXPECT_EQ(screens.size(), 8u);
}

TEST_F(KeyBindingTest, AKeyHeldWhenAPromptIsShownIsNotTaken) {
  Player& p = PlayerOf(ShipA());
  backend->Press(40);  // held since before the screens
  int waits = 0;
  backend->onIdle = [&waits](HeadlessBackend& b) {
    ++waits;
    if (waits == 1) {
      b.Press(60);  // pressed and kept down: the answer to the first prompt only
    } else if (waits == 2) {
      b.Repeat(60);  // auto-repeat of the held key is no new press
      b.Tap(90);
    } else {
      b.Tap(waits == 8 ? 114 : 80 + waits);
    }
  };
  EXPECT_EQ(setKeys(p), std::nullopt);
  EXPECT_EQ(KeysOf(p), (Keys{60, 90, 83, 84, 85, 86, 87}));
}

TEST_F(KeyBindingTest, FinishingTheScreensClearsDefaultKeysEvenWithTheDefaultKeys) {
  World& w = world();
  ASSERT_TRUE(w.readouts.defaultKeys);
  Player& p = PlayerOf(ShipA());
  const Keys before = KeysOf(p);
  script = {87, 83, 65, 68, 66, 78, 77, 114};
  EXPECT_EQ(setKeys(p), std::nullopt);
  EXPECT_EQ(KeysOf(p), before);
  EXPECT_FALSE(w.readouts.defaultKeys);
}

TEST_F(KeyBindingTest, TheScreensReturnWithAlphaBlending) {
  script = {49, 50, 51, 52, 53, 54, 55, 114};
  ASSERT_EQ(setKeys(PlayerOf(ShipA())), std::nullopt);
  SetAlpha(0.5f);
  Plot(500, 500);
  EXPECT_EQ(PixelAt(500, 500), 0x808080u);  // half white over black: blended, not masked
}

}  // namespace
