// The match as a value: copies that stand on their own, compare equal while fed alike, and
// hold only what is alive.
#include <random>

#include "game/match.h"
#include "game/match_step.h"
#include "headless_fixture.h"

namespace {

class MatchValueTest : public HeadlessTest {
 protected:
  // Random actions for both players and a frame time of 10 to 25 ms, from `inputs` alone.
  static void PlayRandomFrame(Match& match, const Scenery& scenery, std::mt19937& inputs) {
    const std::int64_t step = 10 + inputs() % 16;
    std::array<PilotActions, 2> actions;
    for (PilotActions& a : actions) a.bits = static_cast<std::uint8_t>(inputs() & 0x7F);
    BeginFrame(match, step);
    StepMatch(match, scenery, actions);
  }
};

TEST_F(MatchValueTest, TwoCopiesFedAlikeStayEqualAndACopyTakenMidwayEndsAsTheOriginal) {
  MakeWorld();
  ShipB().xValue = ShipA().xValue + 200;  // close enough to fight
  const Scenery& scenery = world().scenery;
  Match a = world().match, b = world().match;
  std::mt19937 inputsA(7), inputsB(7), inputsMid(0);
  std::optional<Match> mid;
  int deaths = 0;
  for (int frame = 0; frame < 3000; ++frame) {
    if (frame == 1500) mid = a, inputsMid = inputsA;
    const int alive = a.ShipA()->isAlive + a.ShipB()->isAlive;
    PlayRandomFrame(a, scenery, inputsA);
    PlayRandomFrame(b, scenery, inputsB);
    if (mid) PlayRandomFrame(*mid, scenery, inputsMid);
    deaths += alive > a.ShipA()->isAlive + a.ShipB()->isAlive;
    if (frame % 100 == 99) {
      ASSERT_TRUE(a == b) << "frame " << frame;
      ASSERT_EQ(MatchDigest(a), MatchDigest(b)) << "frame " << frame;
    }
  }
  EXPECT_GE(deaths, 1) << "a match with no fight proves little";
  EXPECT_GT(a.particleList.Count(), 1000u);
  ASSERT_TRUE(mid.has_value());
  EXPECT_TRUE(*mid == a);
  EXPECT_EQ(MatchDigest(*mid), MatchDigest(a));
  // The one played alone has drawn other numbers.
  PlayRandomFrame(b, scenery, inputsB);
  EXPECT_FALSE(a == b);
  EXPECT_NE(MatchDigest(a), MatchDigest(b));
}

TEST_F(MatchValueTest, ACopyHoldsOnlyTheLiveObjectsAndStandsOnItsOwn) {
  MakeWorld();
  Match& m = world().match;
  for (int i = 0; i < 5000; ++i) m.ammoList.AddLast(Ammo::Create(m.random, i, 0, 0, 0, 0, kLaser));
  int n = 0;
  m.ammoList.ForEach([&](Ammo& a) {
    if (n++ % 2 == 0) m.ammoList.Remove(a);  // removed in a walk: dead slots stay a while
  });
  ASSERT_EQ(m.ammoList.Count(), 2500u);

  Match copy = m;
  EXPECT_EQ(copy.ammoList.Count(), 2500u);
  EXPECT_TRUE(copy == m);
  EXPECT_EQ(copy.Bytes(), m.Bytes());
  EXPECT_GE(copy.Bytes(), sizeof(Match) + 2500 * sizeof(Ammo));

  // Changing the copy leaves the original as it was, links included.
  copy.ammoList.First()->xValue = -1;
  copy.ShipA()->xValue = 12345;
  copy.random.Float(0, 1);
  EXPECT_NE(m.ammoList.First()->xValue, -1);
  EXPECT_NE(m.ShipA()->xValue, 12345);
  EXPECT_FALSE(copy.random == m.random);
  EXPECT_EQ(copy.FindPlayer(1)->shipNumber, 1);
  EXPECT_EQ(copy.FindShip(copy.FindPlayer(2)->shipNumber), copy.ShipB());

  // Restoring is assigning: the saved state comes back whole.
  const std::uint64_t before = MatchDigest(m);
  Match saved = m;
  BeginFrame(m, 16);
  StepMatch(m, world().scenery, {});
  ASSERT_NE(MatchDigest(m), before);
  m = saved;
  EXPECT_EQ(MatchDigest(m), before);
  EXPECT_TRUE(m == saved);
}

TEST_F(MatchValueTest, TheDigestLeavesOutWhatTwoMachinesMayHaveApart) {
  MakeWorld();
  Match other = world().match;
  // Another screen size and other keys: the same match.
  other.playerList.ForEach([](Player& p) { p.viewportX2 += 100, p.keyLazer = 1; });
  EXPECT_EQ(MatchDigest(other), MatchDigest(world().match));
  // What the rules move is in it, the generator's state too.
  struct Change {
    const char* what;
    void (*apply)(Match& m);
  } changes[] = {
      {"ship", [](Match& m) { m.ShipB()->angleSpeed += 1; }},
      {"generator", [](Match& m) { m.random.Int(0, 1); }},
      {"actions", [](Match& m) { m.playerList.First()->actions.bits ^= 1; }},
      {"game time", [](Match& m) { ++m.gameTime; }},
      {"sparks",
       [](Match& m) { m.particleList.AddLast(Particle::Create(0, 0, 0, 0, 1, 1, 1, 9, 0)); }},
  };
  for (const Change& c : changes) {
    Match changed = world().match;
    c.apply(changed);
    EXPECT_NE(MatchDigest(changed), MatchDigest(world().match)) << c.what;
  }
}

}  // namespace
