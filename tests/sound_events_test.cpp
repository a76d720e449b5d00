// The rules report what happened as events, exactly once per happening; sound and rumble
// read them without changing the world or drawing a random number.
#include <functional>
#include <string>
#include <vector>

#include "app/hit_rumble.h"
#include "app/match_sound.h"
#include "game/match_step.h"
#include "headless_fixture.h"

namespace {

using K = GameEventKind;

// Sets up one situation at a time in a fresh world, runs a single frame of the rules and compares
// the match's event list with the expected one. Later tests pass such events on to the rumble and
// sound readers and check that the match stays equal to a copy taken before. The last test needs
// no world: it feeds hand-made events and a clock to SoundEventsFor, whose MatchSoundState carries
// the timing of repeated sounds from call to call.
struct Expected {
  K kind;
  // Ships count from 1 here; 0 is used where an event belongs to no ship, as when two projectiles
  // meet.
  int ship;
};

class SoundEventsTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    MakeWorld();
    world().match.gameTime = 100000;  // every weapon has cooled down
    world().match.frameTime = 16;
  }
  // The rules of one 16 ms frame, in the frame loop's order, with the actions held.
  static void Step() {
    Match& m = world().match;
    StepProjectiles(m, world().scenery);
    StepShips(m);
    StepContacts(m);
  }
  // The action stays set until something clears it, so it is still held if Step runs again.
  static void Hold(Ship& s, PilotAction action) { PlayerOf(s).actions.Set(action, true); }
  // With dx left at 0 the projectile starts on the ship itself and hits it in the next Step. A
  // bomb placed 400 pixels away only homes.
  static void Shoot(const Ship& at, std::uint8_t kind, float dx = 0) {
    Match& m = world().match;
    m.ammoList.AddLast(Ammo::Create(m.random, at.xValue + dx, at.yValue, 0, 0, 0, kind));
  }
  static GameEvents& Events() { return world().match.events; }
};

TEST_F(SoundEventsTest, EachRuleSituationReportsExactlyItsEvents) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::vector<Expected> events;
  } cases[] = {
      {"laser fired", [] { Hold(ShipA(), PilotAction::kLaser); }, {{K::kLaserPair, 1}}},
      {"rocket pair", [] { Hold(ShipB(), PilotAction::kRockets); }, {{K::kRocketPair, 2}}},
      {"bomb released",
       [] {
         // Gives the ship a bomb to release; the laser and rocket cases use the fresh ships as
         // they are.
         ShipA().ammo[kBombs] = 1;
         Hold(ShipA(), PilotAction::kBomb);
       },
       {{K::kBombReleased, 1}}},
      {"laser locks from heat",
       [] {
         // For the laser this slot holds heat. It starts one below the lock, and holding the
         // trigger for one frame carries it over. The use time set to now keeps the laser cooling
         // down, so no kLaserPair is expected beside the lock.
         ShipA().ammo[kLaser] = static_cast<float>(ShipA().laserLockHeat() - 1);
         ShipA().ammoUseTime[kLaser] = static_cast<float>(world().match.gameTime);  // no shot
         Hold(ShipA(), PilotAction::kLaser);
       },
       {{K::kLaserLock, 1}}},
      {"laser hit", [] { Shoot(ShipB(), kLaser); }, {{K::kLaserHit, 2}}},
      {"rocket hit", [] { Shoot(ShipA(), kRockets); }, {{K::kRocketHit, 1}}},
      // A bomb that hits still steers in that update, toward the nearest ship.
      {"bomb hit", [] { Shoot(ShipB(), kBombs); }, {{K::kBombHit, 2}, {K::kBombHoming, 2}}},
      {"bomb homing", [] { Shoot(ShipB(), kBombs, 400); }, {{K::kBombHoming, 2}}},
      {"two projectiles end each other",
       [] {
         // Both rockets sit on the same spot, away from the ships, so they can only meet each
         // other. The pair reports one event, not one per rocket.
         Match& m = world().match;
         m.ammoList.AddLast(Ammo::Create(m.random, 0, 2000, 0, 0, 0, kRockets));
         m.ammoList.AddLast(Ammo::Create(m.random, 0, 2000, 0, 0, 0, kRockets));
       },
       {{K::kProjectilesMeet, 0}}},
      {"ship breaks up", [] { ShipB().lifePoints = 0; }, {{K::kShipBreaks, 2}}},
      {"ship comes back",
       [] {
         // A ship already marked dead must not report breaking up again; only the case above, with
         // isAlive untouched, does. A timeout of 1 runs out within this frame.
         ShipA().lifePoints = 0;
         ShipA().isAlive = 0;
         ShipA().respawnTimeout = 1;
       },
       {{K::kRespawn, 1}}},
      {"ram",
       [] {
         ShipB().xValue = ShipA().xValue + 30;
         ShipB().yValue = ShipA().yValue;
       },
       {{K::kShipsCollide, 1}, {K::kShipsCollide, 2}}},
      {"beyond the border", [] { ShipB().xValue = 5000; }, {{K::kBorderDamage, 2}}},
      {"nothing", [] {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a new world, or held actions, projectiles and damage from the case before
    // would add events of their own.
    ResetWorld();
    SetUp();
    c.arrange();
    Step();
    // Comparing whole lists checks order and count too, so a doubled or extra event fails. Plain
    // integers let a failure print readable values.
    std::vector<std::pair<int, int>> got, want;
    for (const GameEvent& e : Events()) got.push_back({static_cast<int>(e.kind), e.ship});
    for (const Expected& e : c.events) want.push_back({static_cast<int>(e.kind), e.ship});
    EXPECT_EQ(got, want);
  }
}

TEST_F(SoundEventsTest, HitsCarryTheirDamageAndHomingItsDistance) {
  Shoot(ShipB(), kRockets);
  Shoot(ShipA(), kBombs, 300);
  Step();
  ASSERT_EQ(Events().size(), 2u);
  EXPECT_EQ(Events()[0].strength, 192);
  // For homing the strength is the distance to the target. The tolerance leaves room for movement
  // during the frame.
  EXPECT_NEAR(Events()[1].strength, 300, 5);
}

TEST_F(SoundEventsTest, ReadingTheEventsChangesNothingAndDrawsNoRandomNumber) {
  Hold(ShipA(), PilotAction::kLaser);
  Shoot(ShipB(), kBombs);
  ShipA().xValue = 5000;
  Step();
  // One event each for the laser pair, the bomb's hit, its homing and the border damage, so the
  // readers below have several kinds to work on.
  ASSERT_GE(Events().size(), 4u);
  backend->ConnectPad(5, "pad 1");
  backend->ConnectPad(6, "pad 2");
  ClearKeyState();  // the pads join
  // The whole match, its random generator's state included.
  const Match before = world().match;
  RumbleForHits(Events());
  PlayMatchSound(world());
  EXPECT_TRUE(world().match == before);
  // Without these two checks the equality above would also pass if the readers had done nothing.
  EXPECT_FALSE(backend->Rumbles().empty());
  EXPECT_FALSE(backend->Sounds().empty());
}

TEST(MatchSound, HomingBeepsQuickenAndTheBorderWarnsNowAndThen) {
  EXPECT_GT(BeepIntervalMs(2000), BeepIntervalMs(600));
  EXPECT_GT(BeepIntervalMs(600), BeepIntervalMs(100));
  // Past some distance the interval stops growing, so even an absurd distance gives a usable
  // value.
  EXPECT_EQ(BeepIntervalMs(1e30), BeepIntervalMs(1e9));
  MatchSoundState state;
  // The last value is the strength, here the distance for the two bombs. The same list is handed
  // in on each frame, as if bombs and border stayed put.
  const GameEvents events = {{K::kBombHoming, 1, 0, 0, 800},
                             {K::kBombHoming, 1, 0, 0, 400},
                             {K::kBorderDamage, 2, 5000, 0, 1}};
  auto count = [](const std::vector<SoundEvent>& s, SoundEffect e) {
    return std::count_if(s.begin(), s.end(), [&](const SoundEvent& x) { return x.effect == e; });
  };
  int beeps = 0, warnings = 0;
  // Three seconds of frames: the nearer bomb (400 px) sets the beat.
  for (std::uint32_t now = 1000; now < 4000; now += 16) {
    const std::vector<SoundEvent> s = SoundEventsFor(events, now, state);
    beeps += static_cast<int>(count(s, SoundEffect::kHomingBeep));
    warnings += static_cast<int>(count(s, SoundEffect::kBorderWarning));
  }
  // 188 frames of 16 ms; a beep falls on the first frame its interval has passed.
  const int framesPerBeep = static_cast<int>((BeepIntervalMs(400) + 15) / 16);
  EXPECT_NEAR(beeps, 188 / framesPerBeep, 1);
  // The border event is present in all 188 frames but may warn only three or four times in these
  // three seconds.
  EXPECT_LE(warnings, 4);
  EXPECT_GE(warnings, 3);
  // The other kinds: one sound each, and debris after a break-up.
  const GameEvents one = {{K::kLaserPair, 1, 0, 0, 1}, {K::kShipBreaks, 2, 0, 0, 1}};
  const std::vector<SoundEvent> s = SoundEventsFor(one, 5000, state);
  // One laser sound, then two for the break-up, the second being debris. Sound events count ships
  // from 0, so ships 1 and 2 become 0 and 1.
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].effect, SoundEffect::kLaser);
  EXPECT_EQ(s[0].ship, 0);
  EXPECT_EQ(s[2].effect, SoundEffect::kDebris);
  EXPECT_EQ(s[2].ship, 1);
}

}  // namespace
