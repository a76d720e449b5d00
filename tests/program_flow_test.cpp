// The title's added lines, the pad's marker, and the way from the title to each mode and
// back.
#include "app/program_flow.h"

#include <functional>

#include "app/menu_input.h"
#include "app/options_screen.h"
#include "app/panel.h"
#include "app/settings.h"
#include "app/title_screen.h"
#include "app/world.h"
#include "headless_fixture.h"
#include "platform/audio_output.h"
#include "platform/key_codes.h"

namespace {

// Plays a scripted player. The screens and matches run their own loops inside RunTitleScreen or
// RunFromTitle, and the backend's two hooks call back into the script from within those loops, one
// step at a time.
class ProgramFlowTest : public HeadlessTest {
 protected:
  // Tests with several cases call this again before each one, so that settings changed by one case
  // do not reach the next.
  void SetUp() override {
    HeadlessTest::SetUp();
    LoadSettings(std::nullopt);
    // The options test counts on this start: one press takes the volume from 70 to 60, and one M
    // turns mute on.
    SetSoundVolume(70, false);
    ASSERT_TRUE(StartUp());
  }
  // A scripted step: at the next wait for a key (a screen), or at the next frame shown
  // (a match).
  struct Step {
    // Chooses the hook that may take the step: onIdle when false, onPresent when true.
    bool atFrame = false;
    std::function<void(HeadlessBackend&)> run;
  };
  // The steps run in turn, each when its moment comes.
  void Script(std::vector<Step> steps) {
    steps_ = std::move(steps);
    next_ = 0;
    // Both hooks are replaced here, so a test that wants its own onPresent must set it after
    // calling Script, and then its frame steps no longer run.
    backend->onIdle = [this](HeadlessBackend& b) { RunNext(b, false); };
    backend->onPresent = [this](HeadlessBackend& b) { RunNext(b, true); };
  }
  // Takes at most one step a call. A step whose moment has not come blocks those behind it, so a
  // frame step waits through any number of idle calls and the order holds.
  void RunNext(HeadlessBackend& b, bool atFrame) {
    // The index moves on before the step runs, so a step that led back here would meet the next
    // one and not itself.
    if (next_ < steps_.size() && steps_[next_].atFrame == atFrame) steps_[next_++].run(b);
  }
  // Every step was taken.
  bool ScriptDone() const { return next_ == steps_.size(); }
  static Step Key(int key) {
    return {false, [key](HeadlessBackend& b) { b.Tap(key); }};
  }
  static Step Pad(PadButton button) {
    return {false, [button](HeadlessBackend& b) { b.TapPad(1, button); }};
  }
  static Step FrameKey(int key) {
    return {true, [key](HeadlessBackend& b) { b.Tap(key); }};
  }
  static Step FramePad(PadButton button) {
    return {true, [button](HeadlessBackend& b) { b.TapPad(1, button); }};
  }
  static Step Frame(std::function<void(HeadlessBackend&)> run) { return {true, std::move(run)}; }
  // Esc held in a match: the program ends.
  static Step HoldEsc() {
    return Frame([](HeadlessBackend& b) { b.Press(kKeyEsc); });
  }
  std::vector<Step> steps_;
  // Index of the step to take next; equal to the number of steps once all are taken.
  std::size_t next_ = 0;
};

// The rows of the title's own lines.
std::vector<Argb> TitleRows(const std::function<Argb(int, int)>& at) {
  std::vector<Argb> rows;
  // Rows 0 to 119 at full width, 120 * 1024 = 122880 pixels; the modes' lines begin below them.
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 1024; ++x) rows.push_back(at(x, y));
  return rows;
}

TEST_F(ProgramFlowTest, TheTitlesOwnLinesAreDrawnAsBeforeAndTheModesBelow) {
  DrawTitleLines();  // the title as it was
  const auto at = [this](int x, int y) { return PixelAt(x, y); };
  const std::vector<Argb> before = TitleRows(at);
  // No white in rows 120 to 129 shows that the title's own lines end within the rows compared.
  EXPECT_EQ(CountColour({0, 120, 1024, 10}, kWhite), 0);
  std::vector<Argb> shown;
  // Starts at -1, so that the 0 expected at the end also proves that a frame was looked at.
  int modeLinePixels = 0, markerPixels = -1;
  backend->onPresent = [&](HeadlessBackend&) {
    shown = TitleRows(at);
    modeLinePixels = CountColour({0, 130, 400, 50}, kWhite);
    markerPixels = CountColour({0, 0, 1024, 200}, kYellow);
  };
  backend->TapWhenWaiting({kKeyEnter});
  EXPECT_EQ(RunTitleScreen(), TitleOutcome{4.0f});
  EXPECT_EQ(shown, before);
  EXPECT_GT(modeLinePixels, 0);
  EXPECT_EQ(markerPixels, 0) << "no marker before a pad is used";
}

TEST_F(ProgramFlowTest, EachModesKeyAndThePadsMarkerReachTheMode) {
  using Steps = std::vector<Step>;
  // Taps n times within a single wait. downs(1) and then downs(5) make six presses: the first
  // shows the marker on Enter's line, the other five move it to C's.
  const auto downs = [](int n) {
    return Step{false, [n](HeadlessBackend& b) {
                  for (int i = 0; i < n; ++i) b.TapPad(1, PadButton::kDpadDown);
                }};
  };
  struct Case {
    const char* what;
    Steps steps;
    TitleOutcome outcome;
  } cases[] = {
      {"C", {Key(kKeyC)}, TitleMode::kComputer},
      {"V", {Key(kKeyV)}, TitleMode::kDemonstration},
      {"H", {Key(kKeyH)}, TitleMode::kHost},
      {"J", {Key(kKeyJ)}, TitleMode::kJoin},
      {"R", {Key(kKeyR)}, TitleMode::kWatchReplay},
      {"O", {Key(kKeyO)}, TitleMode::kOptions},
      // The first press shows the marker on Enter's line; each next one moves it.
      {"pad: down to C, A", {downs(1), downs(5), Pad(PadButton::kA)}, TitleMode::kComputer},
      {"pad: up past the top to O, A",
       {downs(1), Pad(PadButton::kDpadUp), Pad(PadButton::kA)},
       TitleMode::kOptions},
      {"pad: Start", {Pad(PadButton::kStart)}, 4.0f},
      {"pad: A on the first line", {Pad(PadButton::kA)}, 4.0f},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    backend->ConnectPad(1, "pad");
    int markerPixels = 0;
    Script(c.steps);
    // Set after Script, which would otherwise overwrite it. Nothing is lost, as all the steps in
    // these cases run at a wait for a key.
    backend->onPresent = [&](HeadlessBackend&) {
      // The largest count over all frames, so the marker counts even if the last frame lacks it.
      markerPixels = std::max(markerPixels, CountColour({0, 0, 1024, 200}, kYellow));
    };
    EXPECT_EQ(RunTitleScreen(), c.outcome);
    EXPECT_TRUE(ScriptDone());
    if (std::string(c.what).starts_with("pad: down")) {
      EXPECT_GT(markerPixels, 0);
    }
  }
}

TEST_F(ProgramFlowTest, OptionsAreKeptAndEscOrBGoBackToTheTitle) {
  for (const Step& back : {Key(kKeyEsc), Pad(PadButton::kB)}) {
    SetUp();
    backend->ConnectPad(1, "pad");
    // O opens the options, K twice goes from normal past hard to easy, R changes the renderer, M
    // mutes and 189 lowers the volume. Then back returns to the title, where the last Esc quits.
    Script({Key(kKeyO), Key('K'), Key('K'), Key('R'), Key('M'), Key(189), back, Key(kKeyEsc)});
    EXPECT_EQ(RunFromTitle({}), Leave{Leave::Why::kQuit});
    EXPECT_TRUE(ScriptDone());
    EXPECT_EQ(CurrentSettings().skill, PilotSkill::kEasy);  // normal, hard, easy
    EXPECT_EQ(CurrentSettings().renderer, RendererRequest::kGl);
    EXPECT_TRUE(CurrentSettings().mute);
    EXPECT_EQ(CurrentSettings().volume, 60);
  }
}

TEST_F(ProgramFlowTest, NewKeysFromTheOptionsAreKeptForTheNextMatch) {
  const int keys[] = {'Q', 'E', 'R', 'T', 'Y', 'U', 'I'};
  // In the options, 2 starts the choice of the second player's keys, and the seven keys that
  // follow are taken in the order of kKeyActions.
  std::vector<Step> steps = {Key(kKeyO), Key('2')};
  for (int key : keys) steps.push_back(Key(key));
  steps.push_back(Key(kKeyF3));
  steps.push_back(Key(kKeyEsc));
  steps.push_back(Key('3'));  // a match with 3 life attempts
  std::array<std::uint8_t, 7> kept{};
  steps.push_back(Frame([&](HeadlessBackend& b) {
    const Player* p2 = world().match.FindPlayer(2);
    // Read from the player in the running match through the table's member pointers, so the test
    // sees the keys in use and not just the stored settings.
    for (std::size_t i = 0; i < kept.size(); ++i) kept[i] = p2->*kKeyActions[i].key;
    b.Press(kKeyEsc);
  }));
  Script(steps);
  EXPECT_EQ(RunFromTitle({}), Leave{Leave::Why::kQuit});
  // Must hold before the optional is dereferenced below.
  ASSERT_TRUE(CurrentSettings().keys[1].has_value());
  EXPECT_EQ(kept, (std::array<std::uint8_t, 7>{'Q', 'E', 'R', 'T', 'Y', 'U', 'I'}));
  EXPECT_EQ(*CurrentSettings().keys[1], kept);
  EXPECT_FALSE(CurrentSettings().keys[0].has_value());
}

TEST_F(ProgramFlowTest, ComputerModesSeatTheComputerAndKeepTheLastLifeAttempts) {
  struct Case {
    int key;
    std::array<bool, 2> seats;
  } cases[] = {{kKeyC, {false, true}}, {kKeyV, {true, true}}, {'2', {false, false}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    SetUp();
    std::array<bool, 2> seats{};
    float attempts = 0;
    // A local match with 7 life attempts first, back to the title after its result.
    Script({Key('7'), Frame([](HeadlessBackend&) { ShipA().lifeAttempts = 0; }),
            FrameKey(kKeyBackspace), Key(c.key), Frame([&](HeadlessBackend& b) {
              for (int i = 0; i < 2; ++i)
                seats[static_cast<std::size_t>(i)] =
                    world().match.computerPilots.seat[static_cast<std::size_t>(i)].has_value();
              // Read while the match runs, since the step's next line ends the program.
              attempts = world().match.lifeAttempts;
              b.Press(kKeyEsc);
            })});
    EXPECT_EQ(RunFromTitle({}), Leave{Leave::Why::kQuit});
    EXPECT_TRUE(ScriptDone());
    EXPECT_EQ(seats, c.seats);
    // C and V name no number, so they take over the 7 of the match before; the key 2 brings its
    // own.
    EXPECT_EQ(attempts, c.key == '2' ? 2.0f : 7.0f);
  }
}

TEST_F(ProgramFlowTest, AfterAResultEnterOrAPlaysAgainAndBackspaceOrBGoesToTheTitle) {
  struct Case {
    const char* what;
    Step again, title;
  } cases[] = {
      {"keys", FrameKey(kKeyEnter), FrameKey(kKeyBackspace)},
      {"pad", FramePad(PadButton::kA), FramePad(PadButton::kB)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    backend->ConnectPad(1, "pad");
    int matchesStarted = 0;
    float livesAfterAgain = 0;
    // Ends the running match by taking ship B's last life attempts, and counts how often that was
    // done.
    const auto result = [&](HeadlessBackend&) {
      ++matchesStarted;
      ShipB().lifeAttempts = 0;
    };
    // Enter before the result does nothing; the same keys after it do.
    Script({Key('5'), FrameKey(kKeyEnter), FramePad(PadButton::kA), Frame(result), c.again,
            Frame([&](HeadlessBackend& b) {
              // Read before result sets it to 0 again. A value of 5 shows that the second match
              // began with the number chosen at the title, not with what the first one left.
              livesAfterAgain = ShipB().lifeAttempts;
              result(b);
            }),
            c.title, Key(kKeyEsc)});
    EXPECT_EQ(RunFromTitle({}), Leave{Leave::Why::kQuit});
    EXPECT_TRUE(ScriptDone());
    EXPECT_EQ(matchesStarted, 2);
    EXPECT_EQ(livesAfterAgain, 5.0f);
  }
}

TEST_F(ProgramFlowTest, EscDuringAMatchStillEndsTheProgram) {
  // In the options Esc leads back to the title; here it must end RunFromTitle with no further
  // step.
  Script({Key(kKeyC), HoldEsc()});
  EXPECT_EQ(RunFromTitle({}), Leave{Leave::Why::kQuit});
}

}  // namespace

namespace {

class ShipFlownTest : public HeadlessTest {};

TEST_F(ShipFlownTest, TheShipFlownShowsInThePanelForTheFirstSeconds) {
  MakeWorld();
  // Rows 688 to 697 at the left edge, where the panel writes the line.
  const Box line{0, 768 - 80, 200, 10};
  struct Case {
    int ship;
    std::uint32_t after;
    bool shown;
  } cases[] = {{0, 0, false}, {2, 0, true}, {1, 4999, true}, {1, 5000, false}};
  // Ship 0 stands for no line at all. For a real ship the limit is exclusive: still shown at 4999,
  // gone at 5000.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ship);
    ShowShipFlown(c.ship);
    backend->AdvanceClock(c.after);
    // Clears what the previous case drew, so the white counted comes from this call alone.
    Cls();
    DrawPanelTexts(world());
    EXPECT_EQ(CountColour(line, kWhite) > 0, c.shown);
  }
  // Leaves no line pending for whatever test runs next.
  ShowShipFlown(0);
}

}  // namespace
