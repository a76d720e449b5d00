// The rules report what happened as events, exactly once per happening; sound and rumble
// read them without changing the world or drawing a random number.
#include <functional>
#include <string>
#include <vector>

#include "app/battlefield_border.h"
#include "app/hit_rumble.h"
#include "app/match_sound.h"
#include "app/ship_collision.h"
#include "headless_fixture.h"
#include "net/world_digest.h"

namespace {

using K = GameEventKind;

struct Expected {
  K kind;
  int ship;
};

class SoundEventsTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    MakeWorld();
    world().gameTime = 100000;  // every weapon has cooled down
    world().frameTime = 16;
  }
  // Projectiles, players, ships, ram and border for one 16 ms step, as the frame loop runs
  // them.
  static void Step() {
    World& w = world();
    Ammo::updateList(w.ammoList, 16);
    Player::updateList(w.playerList, 16);
    Ship::updateList(w.shipList, 16);
    CollideShips();
    ApplyBorderRule();
  }
  static void Hold(Ship& s, PilotAction action) { s.player->actions.Set(action, true); }
  static void Shoot(const Ship& at, int kind, float dx = 0) {
    world().ammoList.AddLast(Ammo::Create(at.xValue + dx, at.yValue, 0, 0, 0, kind));
  }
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
         ShipA().ammo[kBombs] = 1;
         Hold(ShipA(), PilotAction::kBomb);
       },
       {{K::kBombReleased, 1}}},
      {"laser locks from heat",
       [] {
         ShipA().ammo[kLaser] = static_cast<float>(ShipA().laserLockHeat() - 1);
         ShipA().ammoUseTime[kLaser] = static_cast<float>(world().gameTime);  // cannot fire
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
         world().ammoList.AddLast(Ammo::Create(0, 2000, 0, 0, 0, kRockets));
         world().ammoList.AddLast(Ammo::Create(0, 2000, 0, 0, 0, kRockets));
       },
       {{K::kProjectilesMeet, 0}}},
      {"ship breaks up", [] { ShipB().lifePoints = 0; }, {{K::kShipBreaks, 2}}},
      {"ship comes back",
       [] {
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
    ResetWorld();
    SetUp();
    c.arrange();
    Step();
    std::vector<std::pair<int, int>> got, want;
    for (const GameEvent& e : world().events) got.push_back({static_cast<int>(e.kind), e.ship});
    for (const Expected& e : c.events) want.push_back({static_cast<int>(e.kind), e.ship});
    EXPECT_EQ(got, want);
  }
}

TEST_F(SoundEventsTest, HitsCarryTheirDamageAndHomingItsDistance) {
  Shoot(ShipB(), kRockets);
  Shoot(ShipA(), kBombs, 300);
  Step();
  ASSERT_EQ(world().events.size(), 2u);
  EXPECT_EQ(world().events[0].strength, 192);
  EXPECT_NEAR(world().events[1].strength, 300, 5);
}

TEST_F(SoundEventsTest, ReadingTheEventsChangesNothingAndDrawsNoRandomNumber) {
  Hold(ShipA(), PilotAction::kLaser);
  Shoot(ShipB(), kBombs);
  ShipA().xValue = 5000;
  Step();
  ASSERT_GE(world().events.size(), 4u);
  const std::uint64_t before = net::WorldDigest(world());
  SeedRandom(99);
  const float expected = RandomFloat(0, 1);
  SeedRandom(99);
  backend->ConnectPad(5, "pad");
  RumbleForHits(world().events);
  PlayMatchSound(world());
  EXPECT_EQ(RandomFloat(0, 1), expected);
  EXPECT_EQ(net::WorldDigest(world()), before);
  EXPECT_FALSE(backend->Sounds().empty());
}

TEST(MatchSound, HomingBeepsQuickenAndTheBorderWarnsNowAndThen) {
  EXPECT_GT(BeepIntervalMs(2000), BeepIntervalMs(600));
  EXPECT_GT(BeepIntervalMs(600), BeepIntervalMs(100));
  EXPECT_EQ(BeepIntervalMs(1e30), BeepIntervalMs(1e9));
  MatchSoundState state;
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
  EXPECT_LE(warnings, 4);
  EXPECT_GE(warnings, 3);
  // The other kinds: one sound each, and debris after a break-up.
  const GameEvents one = {{K::kLaserPair, 1, 0, 0, 1}, {K::kShipBreaks, 2, 0, 0, 1}};
  const std::vector<SoundEvent> s = SoundEventsFor(one, 5000, state);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].effect, SoundEffect::kLaser);
  EXPECT_EQ(s[0].ship, 0);
  EXPECT_EQ(s[2].effect, SoundEffect::kDebris);
  EXPECT_EQ(s[2].ship, 1);
}

}  // namespace
