// The computer pilot's behaviours, each in a small scene through the real frame loop: player
// 2 is flown by the computer, player 1 holds no key.
#include "game/computer_pilot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "game/battlefield_border.h"
#include "platform/numeric.h"
#include "soak/match_driver.h"

namespace {

class ComputerPilotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto owned = std::make_unique<soak::SampledCanvasBackend>();
    canvas = owned.get();
    canvas->rasterize = false;
    soak::StartMatch(777, 640, 480, 4, 100000, std::move(owned));
    SeatComputerPilot(world().match, 2);
    pilot = &ShipB();
    enemy = &ShipA();
  }

  // Places a ship at rest, heading `angle`.
  static void Place(Ship& s, double x, double y, double angle) {
    s.xValue = static_cast<float>(x), s.yValue = static_cast<float>(y);
    s.angleValue = static_cast<float>(angle);
    s.xSpeed = s.ySpeed = s.angleSpeed = 0;
  }

  // Runs frames of `frameMs` for `gameMs` of game time, calling `each` after every frame.
  void Fly(std::int64_t gameMs, const std::function<void()>& each = {},
           std::uint32_t frameMs = 16) {
    const std::int64_t end = world().match.gameTime + gameMs;
    while (world().match.gameTime < end) {
      canvas->AdvanceClock(frameMs);
      ASSERT_TRUE(RunFramePass());
      if (each) each();
    }
  }

  static int CountAmmo(std::uint8_t kind, const Ship* source = nullptr) {
    int n = 0;
    world().match.ammoList.ForEach(
        [&](Ammo& a) { n += a.ammoType == kind && (!source || a.sourceShip == source->number); });
    return n;
  }

  // The nose's angle from the line of sight to the enemy, in degrees, clockwise positive.
  double NoseOffSight() const {
    const double sight = Atan2Deg(enemy->yValue - pilot->yValue, enemy->xValue - pilot->xValue);
    return std::remainder(pilot->angleValue - sight, 360.0);
  }

  soak::SampledCanvasBackend* canvas = nullptr;
  Ship* pilot = nullptr;
  Ship* enemy = nullptr;
};

// A target crossing the line of sight: the nose leads it on the side it moves to, by about
// the angle a laser shot needs to meet it.
TEST_F(ComputerPilotTest, AimsAheadOfACrossingTarget) {
  for (double crossing : {200.0, -200.0}) {
    SetUp();
    Place(*pilot, 0, 0, 270);  // nose up, the enemy straight ahead
    Place(*enemy, 0, -420, 0);
    enemy->xSpeed = static_cast<float>(crossing);  // to the right on screen when positive
    enemy->lifePoints = 1e9f;
    Fly(1000);
    // Seen from below, a target moving right is ahead clockwise of the line of sight.
    const double lead = NoseOffSight() * (crossing > 0 ? 1 : -1);
    EXPECT_GT(lead, 8) << "crossing at " << crossing;
    EXPECT_LT(lead, 40) << "crossing at " << crossing;
  }
}

// Laser bursts against a still target: firing on every run at it, heat never at the lock,
// whatever the frame time. Between runs it passes and comes back, so it fires a fifth of the
// time or more rather than most of it.
TEST_F(ComputerPilotTest, FiresLaserBurstsAndStopsBeforeTheLaserLocks) {
  for (std::uint32_t frameMs : {16u, 41u, 100u}) {
    SetUp();
    Place(*pilot, 0, 0, 270);
    Place(*enemy, 0, -330, 90);
    enemy->lifePoints = 1e6f;  // float steps of 1/16: every hit of 12 counts
    double hottest = 0;
    int firing = 0, cooling = 0, frames = 0;
    float last = 0;
    Fly(
        20000,
        [&] {
          const float heat = pilot->ammo[kLaser];
          hottest = std::max<double>(hottest, heat);
          firing += heat > last;
          cooling += heat < last;
          last = heat;
          ++frames;
        },
        frameMs);
    EXPECT_LT(hottest, pilot->ammoMax[kLaser] / 2) << "locked at " << frameMs << " ms frames";
    EXPECT_GT(hottest, pilot->ammoMax[kLaser] / 4) << frameMs << " ms frames";
    EXPECT_GT(firing, frames / 5) << frameMs << " ms frames";
    EXPECT_GT(cooling, frames / 10) << frameMs << " ms frames";
    EXPECT_LT(enemy->lifePoints, 1e6f - 1000) << "its bursts missed, " << frameMs << " ms frames";
  }
}

// Flying fast toward each side of the field, with the enemy waiting beyond the warning line:
// it turns back in time and never crosses the line.
TEST_F(ComputerPilotTest, TurnsBackBeforeTheWarningLine) {
  struct Side {
    double dx, dy;
  };
  for (Side side : {Side{1, 0}, Side{-1, 0}, Side{0, 1}, Side{0, -1}}) {
    SetUp();
    const double heading = Atan2Deg(side.dy, side.dx);
    Place(*pilot, side.dx * 2300, side.dy * 2300, heading);
    pilot->xSpeed = static_cast<float>(side.dx * 180);
    pilot->ySpeed = static_cast<float>(side.dy * 180);
    Place(*enemy, side.dx * 3900, side.dy * 3900, 0);
    double farthest = 0, inward = 0;
    Fly(15000, [&] {
      const double out = pilot->xValue * side.dx + pilot->yValue * side.dy;
      farthest = std::max(farthest, out);
      inward = std::min(inward, pilot->xSpeed * side.dx + pilot->ySpeed * side.dy);
    });
    EXPECT_LT(farthest, kWarningHalf) << "side " << side.dx << "," << side.dy;
    EXPECT_LT(inward, -20) << "never headed back in, side " << side.dx << "," << side.dy;
  }
}

// Rockets only at medium range: none at a target straight ahead but far away.
TEST_F(ComputerPilotTest, FiresRocketsAtMediumRangeOnly) {
  struct Case {
    double distance;
    bool rockets;
  };
  for (Case c : {Case{600, true}, Case{1500, false}, Case{2500, false}}) {
    SetUp();
    Place(*pilot, 0, 0, 270);
    Place(*enemy, 0, -c.distance, 90);
    enemy->lifePoints = 1e9f;
    int released = 0;
    Fly(2500, [&] { released = std::max(released, CountAmmo(kRockets)); });
    EXPECT_EQ(released > 0, c.rockets) << "at " << c.distance;
  }
}

// The bomb, once charged, leaves when the enemy is far away or behind, not when it is near
// and ahead, where the laser and rockets do better.
TEST_F(ComputerPilotTest, ReleasesTheBombWhenTheEnemyIsFarOrBehind) {
  struct Case {
    double x, y;
    bool bomb;
  };
  for (Case c : {Case{0, -1400, true}, Case{0, 600, true}, Case{0, -350, false}}) {
    SetUp();
    Place(*pilot, 0, 0, 270);
    Place(*enemy, c.x, c.y, 90);
    enemy->lifePoints = 1e9f;
    pilot->ammo[kBombs] = 1;
    Fly(200);
    EXPECT_EQ(CountAmmo(kBombs, pilot) == 1, c.bomb) << "enemy at " << c.x << "," << c.y;
  }
}

// An enemy bomb homing on it from ahead, either side or behind. Left alone the ship is hit
// every time; the pilot shoots the bomb down or gets out of its way at least half the time.
TEST_F(ComputerPilotTest, DodgesOrShootsDownAHomingBomb) {
  int escaped[2] = {0, 0};  // without, with the pilot
  for (bool flown : {false, true}) {
    for (double from : {270.0, 0.0, 180.0, 90.0}) {
      SetUp();
      if (!flown) world().match.computerPilots.seat[1].reset();
      Place(*pilot, 0, 0, 270);
      Place(*enemy, -2500, 2500, 0);   // far away, out of its line
      world().match.gameTime = 60000;  // a minute into the match: every weapon ready
      Ammo bomb =
          Ammo::Create(world().match.random, static_cast<float>(CosDeg(from) * 800),
                       static_cast<float>(SinDeg(from) * 800), static_cast<float>(from + 180),
                       static_cast<float>(CosDeg(from + 180) * 250),
                       static_cast<float>(SinDeg(from + 180) * 250), kBombs);
      bomb.sourceShip = enemy->number;
      world().match.ammoList.AddLast(bomb);
      Fly(8000);
      escaped[flown] += pilot->lifePoints > 1000 - 576;
    }
  }
  EXPECT_EQ(escaped[0], 0);
  EXPECT_GE(escaped[1], 2);
}

// It acts on what it saw a reaction time ago: when the enemy jumps from its left to its
// right, it keeps asking to turn left for its reaction time, by skill. The ships stay put
// here; only the pilot's wishes are looked at.
TEST_F(ComputerPilotTest, ReactsAfterItsSkillsReactionTime) {
  struct Case {
    PilotSkill skill;
    std::int64_t reactionMs;
  };
  for (Case c : {Case{PilotSkill::kEasy, 300}, Case{PilotSkill::kNormal, 150},
                 Case{PilotSkill::kHard, 80}}) {
    Place(*pilot, 0, 0, 270);
    Place(*enemy, -400, -100, 0);  // ahead to the left
    ComputerPilot computer(1, c.skill);
    auto wish = [&](std::int64_t t) {
      return computer.Fly(*pilot, *enemy, world().match.ammoList, t, 16);
    };
    std::int64_t t = 0;
    for (; t < 1000; t += 16)
      ASSERT_TRUE(wish(t)[PilotAction::kTurnAnticlockwise]) << t << " ms, " << SkillName(c.skill);
    Place(*enemy, 400, -100, 0);  // now ahead to the right
    const std::int64_t jumped = t;
    for (; !wish(t)[PilotAction::kTurnClockwise]; t += 16) ASSERT_LT(t, jumped + 1000);
    EXPECT_GE(t - jumped, c.reactionMs) << SkillName(c.skill);
    EXPECT_LE(t - jumped, c.reactionMs + 20) << SkillName(c.skill);
  }
}

// Laser shots coming straight at it from behind make it break across their path; without
// them it flies on toward the enemy.
TEST_F(ComputerPilotTest, BreaksAcrossTheLineOfShotsComingItsWay) {
  for (bool fired : {false, true}) {
    SetUp();
    SeatComputerPilot(world().match, 2, PilotSkill::kHard);  // takes every chance
    Place(*pilot, 0, 0, 0);
    pilot->xSpeed = 150;
    Place(*enemy, 3000, 0, 180);  // far ahead, on the same line
    enemy->lifePoints = 1e9f;
    if (fired) {
      for (int i = 1; i <= 6; ++i) {
        Ammo shot = Ammo::Create(world().match.random, static_cast<float>(-250.0 * i), 0, 0, 520, 0,
                                 kLaser);
        shot.lifePoints = 10000;
        world().match.ammoList.AddLast(shot);
      }
    }
    double across = 0;
    Fly(1500, [&] { across = std::max<double>(across, std::fabs(pilot->ySpeed)); });
    // Unhurried, it drifts aside at about 10 units/s to pass beside the enemy later.
    if (fired) {
      EXPECT_GT(across, 30) << "it never broke across the shots' path";
    } else {
      EXPECT_LT(across, 15) << "it left its line with no shot coming";
    }
  }
}

// Its aim error shrinks as the match goes on and with skill: against a target circling it at
// a steady distance, more of its laser shots hit late in the match than early, and more the
// better it flies.
TEST_F(ComputerPilotTest, AimsBetterLaterInTheMatchAndWithSkill) {
  struct Case {
    PilotSkill skill;
    std::int64_t start;
  } cases[] = {{PilotSkill::kNormal, 0},
               {PilotSkill::kNormal, 600000},
               {PilotSkill::kEasy, 0},
               {PilotSkill::kHard, 0}};
  double hitShare[std::size(cases)];
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SetUp();
    SeatComputerPilot(world().match, 2, cases[i].skill);
    world().match.gameTime = cases[i].start;
    Place(*pilot, 0, 0, 270);
    enemy->lifePoints = 1e6f;  // float steps of 1/16: every hit of 12 counts
    double around = 0;
    int pairs = 0;
    float lastRelease = pilot->ammoUseTime[kLaser];
    Fly(30000, [&] {
      around += 25.0 * 16 / 1000;  // degrees: 25 per second, crossing at about 150 units/s
      const double radius = 340, speed = DegToRad(25) * radius;
      enemy->xValue = static_cast<float>(pilot->xValue + CosDeg(around) * radius);
      enemy->yValue = static_cast<float>(pilot->yValue + SinDeg(around) * radius);
      enemy->xSpeed = static_cast<float>(pilot->xSpeed - SinDeg(around) * speed);
      enemy->ySpeed = static_cast<float>(pilot->ySpeed + CosDeg(around) * speed);
      enemy->angleValue = static_cast<float>(around + 90);
      pilot->ammo[kRockets] = pilot->ammo[kBombs] = 0;  // the laser alone
      pairs += pilot->ammoUseTime[kLaser] != lastRelease;
      lastRelease = pilot->ammoUseTime[kLaser];
    });
    ASSERT_GT(pairs, 50);
    hitShare[i] = (1e6 - enemy->lifePoints) / 12 / (2.0 * pairs);
  }
  std::printf(
      "laser shots that hit a circling target: normal %.0f%% early, %.0f%% late; easy %.0f%%, "
      "hard %.0f%% early\n",
      100 * hitShare[0], 100 * hitShare[1], 100 * hitShare[2], 100 * hitShare[3]);
  // Misses: fewer late than early, more for the easy pilot, fewer for the hard one.
  const auto missShare = [&](int i) { return 1 - hitShare[i]; };
  EXPECT_LT(missShare(1), missShare(0) * 0.8);
  EXPECT_GT(missShare(2), missShare(0) * 1.5);
  EXPECT_LT(missShare(3), missShare(0) * 0.9);
}

// The pilot draws nothing from the game's random generator, so the world's sequence of
// random numbers is the same with or without it.
TEST_F(ComputerPilotTest, LeavesTheGamesRandomNumbersAlone) {
  Place(*pilot, 0, 0, 270);
  Place(*enemy, 300, -500, 0);
  ComputerPilot computer(1);
  SeedRandom(99);
  for (std::int64_t t = 0; t < 3000; t += 16)
    PlayerOf(*pilot).actions = computer.Fly(*pilot, *enemy, world().match.ammoList, t, 16);
  const float afterPilot = RandomFloat(0, 1);
  SeedRandom(99);
  EXPECT_EQ(afterPilot, RandomFloat(0, 1));
}

}  // namespace
