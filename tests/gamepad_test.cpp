// Gamepads through the platform and the frame loop: which pad flies which player, what the
// pads ask of the ships next to the keyboard, the title and help buttons, focus, faults and
// the rumble on hits.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "app/frame_loop.h"
#include "app/hit_rumble.h"
#include "app/key_binding.h"
#include "app/title_screen.h"
#include "game/ammo.h"
#include "headless_fixture.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;
using A = PilotAction;

PilotActions Only(std::initializer_list<A> actions) {
  PilotActions out;
  for (A a : actions) out.Set(a, true);
  return out;
}

// Pads print a line when they take or leave a player; the fixture keeps those lines from
// the test's output, unless the test fails.
class PadFixture : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    if (!capturing_) CaptureStdout();
    capturing_ = true;
  }
  void TearDown() override {
    if (!capturing_) return;
    const std::string out = TakeStdout();
    if (HasFailure()) std::fputs(out.c_str(), stderr);
  }
  std::string TakeStdout() {
    capturing_ = false;
    return GetCapturedStdout();
  }

 private:
  bool capturing_ = false;
};

class GamepadTest : public PadFixture {
 protected:
  void SetUp() override {
    PadFixture::SetUp();
    backend->SetClock(100000);
    MakeWorld();
  }
  // One frame pass; then each player's actions are what that pass read.
  void Pass() {
    world().readouts.lastFrameTime = ClockMs() - 16;
    ASSERT_TRUE(RunFramePass());
  }
  PilotActions ActionsOf(int player) const {
    return player == 1 ? PlayerOf(ShipA()).actions : PlayerOf(ShipB()).actions;
  }
};

// --- Which pad flies which player --------------------------------------------------------

TEST_F(GamepadTest, PadsTakeTheLowestFreePlayerAndSayItOnStdout) {
  backend->ConnectPad(10, "Pad Ten");
  backend->ConnectPad(20, "Pad Twenty");
  backend->ConnectPad(30, "Pad Thirty");  // waits: both players have pads
  backend->PressPad(30, PadButton::kDpadUp);
  Pass();
  EXPECT_TRUE(PadOf(1).connected);
  EXPECT_TRUE(PadOf(2).connected);
  EXPECT_EQ(ActionsOf(1).bits | ActionsOf(2).bits, 0) << "the third pad flies nobody";

  backend->DisconnectPad(10);  // the waiting pad takes player 1 at once, holding what it holds
  Pass();
  EXPECT_EQ(ActionsOf(1), Only({A::kThrust}));
  backend->DisconnectPad(20);
  backend->ConnectPad(40, "Pad Forty");
  backend->DisconnectPad(99);  // never connected
  Pass();
  backend->PressPad(40, PadButton::kA);
  Pass();
  EXPECT_EQ(ActionsOf(2), Only({A::kLaser}));
  EXPECT_EQ(TakeStdout(),
            "orvandel: gamepad \"Pad Ten\" flies player 1\n"
            "orvandel: gamepad \"Pad Twenty\" flies player 2\n"
            "orvandel: gamepad \"Pad Ten\" no longer flies player 1\n"
            "orvandel: gamepad \"Pad Thirty\" flies player 1\n"
            "orvandel: gamepad \"Pad Twenty\" no longer flies player 2\n"
            "orvandel: gamepad \"Pad Forty\" flies player 2\n");
}

TEST_F(GamepadTest, AFreedPlayerGoesToTheNextPadAndTheFirstPlayerStaysPut) {
  backend->ConnectPad(1, "one");
  backend->ConnectPad(2, "two");
  backend->DisconnectPad(1);
  backend->ConnectPad(1, "one again");  // a new pad takes player 1, not player 2's place
  backend->PressPad(2, PadButton::kB);
  Pass();
  EXPECT_EQ(ActionsOf(1).bits, 0);
  EXPECT_EQ(ActionsOf(2), Only({A::kBomb}));
  const std::string out = TakeStdout();
  EXPECT_NE(out.find("\"one again\" flies player 1\n"), std::string::npos) << out;
}

TEST_F(GamepadTest, NamesStayOnePrintableLine) {
  backend->ConnectPad(1, std::string("Evil\n\"Pad\"\x01\xff", 12));
  backend->ConnectPad(2, "");
  Pass();
  EXPECT_EQ(TakeStdout(),
            "orvandel: gamepad \"Evil??Pad???\" flies player 1\n"
            "orvandel: gamepad \"?\" flies player 2\n");
}

// --- Pads next to the keyboard ---------------------------------------------------------

TEST_F(GamepadTest, KeyboardAndPadOfTheSamePlayerAddUp) {
  backend->ConnectPad(5, "pad");
  backend->Press(87);  // player 1's thrust key
  backend->PressPad(5, PadButton::kA);
  backend->MovePadAxis(5, PadAxis::kLeftX, 30000);
  Pass();
  EXPECT_EQ(ActionsOf(1), Only({A::kThrust, A::kLaser, A::kTurnClockwise}));
  EXPECT_EQ(ActionsOf(2).bits, 0);
  // Each source keeps an action on while the other lets go.
  backend->MovePadAxis(5, PadAxis::kLeftY, -30000);
  backend->Release(87);
  backend->ReleasePad(5, PadButton::kA);
  backend->Press(66);  // player 1's laser key
  Pass();
  EXPECT_EQ(ActionsOf(1), Only({A::kThrust, A::kLaser, A::kTurnClockwise}));
}

TEST_F(GamepadTest, BothPlayersOnPadsFlyTheirOwnShips) {
  backend->ConnectPad(7, "first");
  backend->ConnectPad(8, "second");
  backend->PressPad(7, PadButton::kDpadUp);
  backend->PressPad(7, PadButton::kX);
  backend->PressPad(8, PadButton::kDpadLeft);
  backend->MovePadAxis(8, PadAxis::kRightTrigger, 32767);
  world().match.gameTime = 10000;  // the rockets are ready
  const float speedA = ShipA().ySpeed, angleB = ShipB().angleSpeed;
  const std::size_t shots = world().match.ammoList.Count();
  Pass();
  EXPECT_EQ(ActionsOf(1), Only({A::kThrust, A::kRockets}));
  EXPECT_EQ(ActionsOf(2), Only({A::kTurnAnticlockwise, A::kThrust}));
  // What the ships do with it: player 1 thrusts up and fires a rocket pair, player 2 turns.
  EXPECT_LT(ShipA().ySpeed, speedA);
  EXPECT_LT(ShipB().angleSpeed, angleB);
  EXPECT_EQ(world().match.ammoList.Count(), shots + 2);
}

TEST_F(GamepadTest, APadRemovedWhileHeldReleasesItsActionsInTheNextPass) {
  backend->ConnectPad(3, "pad");
  backend->PressPad(3, PadButton::kRightShoulder);
  backend->MovePadAxis(3, PadAxis::kLeftTrigger, 32767);
  Pass();
  ASSERT_EQ(ActionsOf(1), Only({A::kLaser, A::kCentering}));
  backend->DisconnectPad(3);
  backend->PressPad(3, PadButton::kA);  // late events of the gone pad
  Pass();
  EXPECT_EQ(ActionsOf(1).bits, 0);
  EXPECT_FALSE(PadOf(1).connected);
}

TEST_F(GamepadTest, LosingTheFocusReleasesEveryPadAction) {
  backend->ConnectPad(1, "a");
  backend->ConnectPad(2, "b");
  backend->PressPad(1, PadButton::kY);
  backend->MovePadAxis(2, PadAxis::kLeftY, -32768);
  Pass();
  ASSERT_EQ(ActionsOf(1), Only({A::kBomb}));
  ASSERT_EQ(ActionsOf(2), Only({A::kThrust}));
  backend->LoseFocus();
  Pass();
  EXPECT_EQ(ActionsOf(1).bits, 0);
  EXPECT_EQ(ActionsOf(2).bits, 0);
  EXPECT_TRUE(PadOf(1).connected) << "the pads stay connected";
}

TEST_F(GamepadTest, AFloodOfGarbageChangesOnlyThatPlayersActions) {
  backend->ConnectPad(1, "keyboard player's neighbour");
  backend->ConnectPad(2, "faulty");
  backend->PressPad(1, PadButton::kDpadRight);
  std::mt19937 rng(99);
  for (int i = 0; i < 200000; ++i) {
    const int kind = static_cast<int>(rng() % 3);
    const int value = static_cast<int>(rng());
    if (kind == 0) backend->MovePadAxis(2, static_cast<int>(rng() % 10) - 2, value);
    if (kind == 1) {
      const int button = static_cast<int>(rng() % 40) - 10;
      const bool down = rng() % 2;
      // Start pauses the whole match, for both players: the flood leaves it out.
      if (button != static_cast<int>(PadButton::kStart)) backend->PadButtonEvent(2, button, down);
    }
    if (kind == 2)
      backend->MovePadAxis(static_cast<int>(rng() % 5) + 50, 0, value);  // unknown pads
  }
  Pass();
  EXPECT_EQ(ActionsOf(1), Only({A::kTurnClockwise}));
  const PadState faulty = PadOf(2);
  EXPECT_TRUE(faulty.connected);
  EXPECT_EQ(faulty.buttons >> kPadButtonCount, 0) << "no button outside the layout is held";
}

// --- Title, help and the key-binding screens ---------------------------------------------

using PadTitleTest = PadFixture;

TEST_F(PadTitleTest, StartOrAStartFourLifeAttemptsOtherButtonsAndHotPlugDoNot) {
  for (PadButton start : {PadButton::kStart, PadButton::kA}) {
    SetUp();
    ASSERT_TRUE(StartUp());
    int waits = 0;
    backend->onIdle = [&](HeadlessBackend& b) {
      switch (waits++) {
        case 0:
          b.ConnectPad(4, "pad");
          break;  // a pad arrives on the title
        case 1:
          b.TapPad(4, PadButton::kB);
          break;  // not a start button
        case 2:
          b.DisconnectPad(4);
          b.ConnectPad(6, "other");
          break;
        case 3:
          b.TapPad(6, start);
          break;
        default:
          break;
      }
    };
    EXPECT_EQ(RunTitleScreen(), TitleOutcome{4.0f});
    EXPECT_EQ(waits, 4);
    EXPECT_EQ(backend->OpenedModes().size(), 1u);
  }
}

TEST_F(PadTitleTest, ASparePadCannotStartTheMatch) {
  ASSERT_TRUE(StartUp());
  backend->ConnectPad(1, "one");
  backend->ConnectPad(2, "two");
  backend->ConnectPad(3, "spare");
  backend->TapPad(3, PadButton::kStart);
  backend->TapWhenWaiting({50});
  EXPECT_EQ(RunTitleScreen(), TitleOutcome{2.0f});
}

TEST_F(GamepadTest, BackTogglesTheHelpLikeTabAndNoButtonEndsTheMatch) {
  backend->ConnectPad(1, "pad");
  backend->TapPad(1, PadButton::kBack);
  Pass();
  EXPECT_TRUE(world().readouts.showHelp);
  backend->TapPad(1, PadButton::kBack);
  backend->Tap(9);  // Tab and Back in one pass toggle once
  Pass();
  EXPECT_FALSE(world().readouts.showHelp);
  for (int b = 0; b < kPadButtonCount; ++b) backend->TapPad(1, static_cast<PadButton>(b));
  Pass();
  Pass();
}

TEST_F(GamepadTest, TheKeyBindingScreensBindKeysWhilePadsComeAndGo) {
  Player& player = PlayerOf(ShipA());
  const int keys[] = {81, 69, 82, 84, 89, 85, 73};
  int prompt = 0;
  backend->onIdle = [&](HeadlessBackend& b) {
    // Before each key, a pad comes or goes and presses what would start or bind.
    if (prompt % 2 == 0) {
      b.ConnectPad(prompt, "pad");
      b.TapPad(prompt, PadButton::kA);
      b.TapPad(prompt, PadButton::kStart);
    } else {
      b.DisconnectPad(prompt - 1);
    }
    b.Tap(prompt < 7 ? keys[prompt] : 114);
    ++prompt;
  };
  EXPECT_EQ(setKeys(player), std::nullopt);
  EXPECT_EQ(player.keyAccel, 81);
  EXPECT_EQ(player.keyBombs, 73);
  EXPECT_EQ(prompt, 8);
}

// --- Rumble on hits ------------------------------------------------------------------

TEST_F(GamepadTest, AHitShakesThePadOfTheShipHitHarderForMoreDamage) {
  backend->ConnectPad(11, "a");
  backend->ConnectPad(12, "b");
  Pass();
  // A rocket and, later, a bomb right on ship B.
  for (int kind : {kRockets, kBombs}) {
    Ammo shot = Ammo::Create(world().match.random, ShipB().xValue, ShipB().yValue, 0, 0, 0, kind);
    world().match.ammoList.AddLast(shot);
    Pass();
  }
  const auto& r = backend->Rumbles();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].pad, 12);
  EXPECT_EQ(r[1].pad, 12);
  EXPECT_GT(r[0].strength, 0.3f);
  EXPECT_LT(r[0].strength, r[1].strength);
  EXPECT_LE(r[1].strength, 1.0f);
  EXPECT_LE(r[0].ms, r[1].ms);
  EXPECT_LE(r[1].ms, kMaxRumbleMs);
}

TEST_F(GamepadTest, TheBorderAndAPlayerWithoutAPadShakeNothing) {
  backend->ConnectPad(11, "a");
  ShipA().xValue = 5000;  // outside the border: damage every frame
  world().match.ammoList.AddLast(
      Ammo::Create(world().match.random, ShipB().xValue, ShipB().yValue, 0, 0, 0, kBombs));
  Pass();
  Pass();
  EXPECT_LT(ShipA().lifePoints, 1000);
  EXPECT_LT(ShipB().lifePoints, 1000);
  EXPECT_TRUE(backend->Rumbles().empty());
}

TEST(HitRumbleTest, StrengthAndLengthGrowWithTheDamageUpToTheirLimits) {
  const double damages[] = {1, 12, 192, 576, 10000, 1e30};
  RumbleStrength last{0, 0};
  for (double d : damages) {
    const RumbleStrength r = RumbleFor(d);
    EXPECT_GE(r.strength, last.strength) << d;
    EXPECT_GE(r.ms, last.ms) << d;
    EXPECT_LE(r.strength, 1.0f) << d;
    EXPECT_LE(r.ms, kMaxRumbleMs) << d;
    last = r;
  }
  EXPECT_EQ(RumbleFor(576).strength, 1.0f);
  for (double none : {0.0, -5.0, std::nan("")}) EXPECT_EQ(RumbleFor(none).ms, 0) << none;
}

}  // namespace
