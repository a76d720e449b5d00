// The sounds of a network match whose frames are played again after a wrong guess: each
// sound of a frame starts once, a sound whose event a replay undoes is cut short, and a
// sound that only a replay brings starts then. In the end what sounds is exactly what a
// match played straight through with the real actions sounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/match_sound.h"
#include "app/network_match.h"
#include "app/world.h"
#include "headless_fixture.h"

namespace {

constexpr std::uint32_t kFrames = 40;
constexpr std::uint32_t kGuessFrom = 16;  // the first frame played on a guess

// Ship 1's actions frame by frame: the laser held over [from, to).
net::FrameInput Input(std::uint32_t frame, std::uint32_t from, std::uint32_t to) {
  net::FrameInput in;
  in.actions[0].Set(PilotAction::kLaser, frame >= from && frame < to);
  in.actions[1].Set(PilotAction::kTurnClockwise, true);
  return in;
}

class RollbackSoundTest : public HeadlessTest {
 protected:
  // The same match each time, on a fresh backend: the ships close enough to fight.
  void NewMatch() {
    SetUp();
    MakeWorld(640, 480, 9);
    ShipB().xValue = ShipA().xValue + 160;
  }
  // Plays frame f as the newest frame of a network match plays it.
  void PlayNewest(std::uint32_t f, const net::FrameInput& in) {
    World& w = world();
    if (f == kGuessFrom) saved_ = w.match;
    w.readouts.sound.frame = f;
    PlayNetworkFrame(w, in);
    w.readouts.sound.frame.reset();
  }
  // Plays the frames from kGuessFrom again from the match saved before it, as a rollback
  // does.
  void PlayAgain(std::uint32_t laserFrom, std::uint32_t laserTo) {
    World& w = world();
    RestoreMatch(w.match, saved_);
    for (std::uint32_t f = kGuessFrom; f < kFrames; ++f) {
      SimulateNetworkFrame(w.match, w.scenery, Input(f, laserFrom, laserTo));
      ReplayFrameSound(w, f);
    }
  }
  // The tags that sound in the end: started and not cut; each may start only once.
  std::vector<std::uint32_t> Sounding() const {
    std::vector<std::uint32_t> started;
    for (const VoiceStart& v : backend->Sounds())
      if (v.tag != 0) {
        EXPECT_EQ(std::count(started.begin(), started.end(), v.tag), 0) << "started twice";
        started.push_back(v.tag);
      }
    std::erase_if(started, [&](std::uint32_t tag) {
      const std::vector<std::uint32_t>& cut = backend->StoppedSounds();
      return std::find(cut.begin(), cut.end(), tag) != cut.end();
    });
    std::sort(started.begin(), started.end());
    return started;
  }

  Match saved_;  // before frame kGuessFrom
};

TEST_F(RollbackSoundTest, AReplayStartsWhatItBringsOnceAndCutsWhatItUndoes) {
  struct Case {
    const char* what;
    std::uint32_t guessFrom, guessTo;  // the laser as guessed
    std::uint32_t realFrom, realTo;    // as it really was
  };
  const Case cases[] = {
      {"a shot guessed and never fired", 20, 30, 40, 40},
      {"a shot fired and not guessed", 40, 40, 20, 30},
      {"the laser let go earlier than guessed", 20, 40, 20, 24},
      {"a guess that was right", 20, 30, 20, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The real actions played straight through, tags as a network match gives them.
    NewMatch();
    for (std::uint32_t f = 0; f < kFrames; ++f) PlayNewest(f, Input(f, c.realFrom, c.realTo));
    const std::vector<std::uint32_t> straight = Sounding();
    ASSERT_EQ(straight.empty(), c.realFrom == c.realTo);
    const std::size_t straightVoices = backend->Sounds().size();

    // The same match on a guess from kGuessFrom on, then played again with the real actions,
    // twice, as two rollbacks over the same frames may.
    NewMatch();
    for (std::uint32_t f = 0; f < kFrames; ++f)
      PlayNewest(
          f, f < kGuessFrom ? Input(f, c.realFrom, c.realTo) : Input(f, c.guessFrom, c.guessTo));
    const bool guessedShot = c.guessFrom < c.guessTo;
    const std::size_t cutBefore = backend->StoppedSounds().size();
    PlayAgain(c.realFrom, c.realTo);
    PlayAgain(c.realFrom, c.realTo);
    EXPECT_EQ(Sounding(), straight);
    const bool same = c.guessFrom == c.realFrom && c.guessTo == c.realTo;
    EXPECT_EQ(backend->StoppedSounds().size() > cutBefore, guessedShot && !same);
    if (same) {
      EXPECT_EQ(backend->Sounds().size(), straightVoices) << "a right guess plays as straight";
    }
  }
}

// A match played as the network plays its newest frames, with no guess wrong, sounds as a
// replay of the same frames that names nothing: the same voices, one by one.
TEST_F(RollbackSoundTest, NamingTheSoundsChangesNothingHeard) {
  NewMatch();
  for (std::uint32_t f = 0; f < kFrames; ++f) PlayNewest(f, Input(f, 5, 35));
  const std::vector<VoiceStart> named = backend->Sounds();
  NewMatch();
  for (std::uint32_t f = 0; f < kFrames; ++f) PlayNetworkFrame(world(), Input(f, 5, 35));
  const std::vector<VoiceStart>& plain = backend->Sounds();
  ASSERT_EQ(named.size(), plain.size());
  ASSERT_GT(plain.size(), 2u);
  for (std::size_t i = 0; i < plain.size(); ++i) {
    EXPECT_EQ(named[i].effect, plain[i].effect);
    EXPECT_EQ(named[i].left, plain[i].left);
    EXPECT_EQ(named[i].right, plain[i].right);
    EXPECT_EQ(named[i].pitch, plain[i].pitch);
    EXPECT_NE(named[i].tag, 0u);
    EXPECT_EQ(plain[i].tag, 0u);
  }
}

}  // namespace
