// Whole matches with computer pilots through the real frame loop, at 16 ms frames from fixed
// seeds: against a ship that never moves, against each other, against a player pressing
// random keys; where they fly, and that a match with pilots replays exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

#include "game/battlefield_border.h"
#include "game/computer_pilot.h"
#include "game/pilot_skill.h"
#include "match_driver.h"

namespace {

constexpr std::uint32_t kFrameMs = 16;

struct MatchResult {
  std::int64_t endedAt = -1;  // game time at which a ship lost its last life; -1: not yet
  int loser = 0;              // 1 or 2
  int flyingFrames[2] = {0, 0};
  int beyondWarning[2] = {0, 0};  // frames a flying ship spent beyond the warning line
  int deaths[2] = {0, 0};
  int laserLocked[2] = {0, 0};  // frames a flying ship's laser was locked by heat
  double closest = 1e9;         // least distance between the two flying ships
  std::uint64_t digest = 0;
  // How the ships fly, over the frames both of them fly: sums for the mean speed of both
  // ships, the spread of their positions and their mean distance.
  int bothFlying = 0;
  double speedSum = 0, distanceSum = 0;
  double xSum = 0, ySum = 0, xSquares = 0, ySquares = 0;
};

class PilotMatch {
 public:
  // Player `seat` bits: 1 = player 1 flown by the computer, 2 = player 2; `skills` are
  // players 1's and 2's.
  PilotMatch(std::uint32_t seed, int seats, float lives,
             std::array<PilotSkill, 2> skills = {PilotSkill::kNormal, PilotSkill::kNormal}) {
    auto owned = std::make_unique<soak::SampledCanvasBackend>();
    canvas_ = owned.get();
    canvas_->rasterize = false;
    soak::StartMatch(seed, 640, 480, lives, 100000, std::move(owned));
    keyboard_.emplace(*canvas_);
    for (int n = 1; n <= 2; ++n)
      if (seats & n) SeatComputerPilot(world().match, n, skills[n - 1]);
  }

  // Plays until a ship has lost its last life or `gameMs` have passed; a person's keys come
  // from `keys` when given (player 1's, or both when no seat is the computer's).
  MatchResult Play(std::int64_t gameMs, soak::RandomKeys* keys = nullptr) {
    MatchResult r;
    Ship* ships[2] = {&ShipA(), &ShipB()};
    while (world().match.gameTime < gameMs) {
      if (keys != nullptr) keyboard_->Hold(keys->At(world().match.gameTime) & 0x7F);
      int wasAlive[2] = {ships[0]->isAlive, ships[1]->isAlive};
      canvas_->AdvanceClock(kFrameMs);
      if (!RunFramePass()) break;
      for (int i = 0; i < 2; ++i) {
        const Ship& s = *ships[i];
        if (wasAlive[i] && !s.isAlive) ++r.deaths[i];
        if (!s.isAlive) continue;
        ++r.flyingFrames[i];
        r.beyondWarning[i] += OutsideSquare(s.xValue, s.yValue, kWarningHalf);
        r.laserLocked[i] += s.ammo[kLaser] >= s.ammoMax[kLaser] / 2;
      }
      if (ships[0]->isAlive && ships[1]->isAlive) {
        const double apart =
            std::hypot(ships[0]->xValue - ships[1]->xValue, ships[0]->yValue - ships[1]->yValue);
        r.closest = std::min(r.closest, apart);
        ++r.bothFlying;
        r.distanceSum += apart;
        for (const Ship* s : ships) {
          const double x = s->xValue, y = s->yValue;
          r.speedSum += std::hypot(s->xSpeed, s->ySpeed) / 2;
          r.xSum += x / 2, r.ySum += y / 2;
          r.xSquares += x * x / 2, r.ySquares += y * y / 2;
        }
      }
      for (int i = 0; i < 2; ++i) {
        if (ships[i]->lifeAttempts <= 0 && r.endedAt < 0) {
          r.endedAt = world().match.gameTime;
          r.loser = i + 1;
        }
      }
      if (r.endedAt >= 0) break;
    }
    r.digest = soak::WorldDigest();
    return r;
  }

  soak::SampledCanvasBackend& canvas() { return *canvas_; }

 private:
  soak::SampledCanvasBackend* canvas_ = nullptr;
  std::optional<soak::Keyboard> keyboard_;
};

double Share(int part, int whole) {
  return whole > 0 ? static_cast<double>(part) / whole : 0;
}

void Report(const char* name, const MatchResult& r) {
  std::printf(
      "%s: ended at %.1f s (loser %d), deaths %d/%d, beyond the warning line %.2f%%/%.2f%% of "
      "flying frames, closest %.0f\n",
      name, static_cast<double>(r.endedAt) / 1000, r.loser, r.deaths[0], r.deaths[1],
      100 * Share(r.beyondWarning[0], r.flyingFrames[0]),
      100 * Share(r.beyondWarning[1], r.flyingFrames[1]), r.closest);
}

// Mean speed of both ships, the standard deviation of their x and y, and their mean distance,
// over the frames both fly.
struct Flight {
  double speed = 0, xSpread = 0, ySpread = 0, distance = 0;
};

Flight FlightOf(const MatchResult& r) {
  const double n = std::max(r.bothFlying, 1);
  auto spread = [n](double sum, double squares) {
    return std::sqrt(std::max(0.0, squares / n - (sum / n) * (sum / n)));
  };
  return {r.speedSum / n, spread(r.xSum, r.xSquares), spread(r.ySum, r.ySquares),
          r.distanceSum / n};
}

// Demonstration matches, both ships flown by the computer, over a few seeds: how fast the
// ships fly and how far they range. Ships that sit nose to nose trading fire barely move.
TEST(PilotMatchTest, DemonstrationShipsFlyFastAndRangeWide) {
  Flight all;
  const std::uint32_t seeds[] = {7, 99, 5150, 31337};
  for (std::uint32_t seed : seeds) {
    PilotMatch match(seed, 3, 9);
    const Flight f = FlightOf(match.Play(120000));
    std::printf("seed %5u: mean speed %5.1f, spread x %5.0f y %5.0f, mean distance %5.0f\n", seed,
                f.speed, f.xSpread, f.ySpread, f.distance);
    all.speed += f.speed / std::size(seeds), all.distance += f.distance / std::size(seeds);
    all.xSpread += f.xSpread / std::size(seeds), all.ySpread += f.ySpread / std::size(seeds);
  }
  std::printf("mean of the seeds: speed %.1f, spread x %.0f y %.0f, distance %.0f\n", all.speed,
              all.xSpread, all.ySpread, all.distance);
  // Ships trading fire nose to nose fly at about 25 units/s, 400 apart, along one line (x
  // spread about 280 from their gap, y spread about 25); attack runs, passes and extensions
  // fly several times faster and range over the field.
  EXPECT_GT(all.speed, 70);
  EXPECT_GT(all.distance, 550);
  EXPECT_GT(std::min(all.xSpread, all.ySpread), 300);
}

// The better pilot wins most matches: hard against normal and normal against easy over a
// table of seeds, each pilot in either seat alike.
TEST(PilotMatchTest, TheMoreSkilledPilotWinsMostMatches) {
  struct Pairing {
    PilotSkill better, worse;
  };
  constexpr std::uint32_t kSeeds[] = {3, 17, 42, 256, 1001, 4242, 8080, 65535};
  for (Pairing p : {Pairing{PilotSkill::kHard, PilotSkill::kNormal},
                    Pairing{PilotSkill::kNormal, PilotSkill::kEasy}}) {
    int wins = 0;
    for (std::size_t i = 0; i < std::size(kSeeds); ++i) {
      const int betterSeat = 1 + static_cast<int>(i % 2);
      std::array<PilotSkill, 2> skills{p.worse, p.worse};
      skills[betterSeat - 1] = p.better;
      PilotMatch match(kSeeds[i], 3, 3, skills);
      const MatchResult r = match.Play(600000);
      ASSERT_GE(r.endedAt, 0) << "seed " << kSeeds[i];
      wins += r.loser != betterSeat;
    }
    std::printf("%s against %s: won %d of %zu\n", SkillName(p.better).data(),
                SkillName(p.worse).data(), wins, std::size(kSeeds));
    EXPECT_GE(wins, 6) << SkillName(p.better) << " against " << SkillName(p.worse);
  }
}

TEST(PilotMatchTest, BeatsAShipThatNeverMovesWithinTwoMinutes) {
  for (std::uint32_t seed : {11u, 2024u}) {
    PilotMatch match(seed, 2, 4);
    const MatchResult r = match.Play(120000);
    Report("computer against a still ship", r);
    EXPECT_GE(r.endedAt, 0) << "seed " << seed;
    EXPECT_EQ(r.loser, 1) << "seed " << seed;
    EXPECT_EQ(r.deaths[1], 0) << "seed " << seed;
    EXPECT_LT(Share(r.beyondWarning[1], r.flyingFrames[1]), 0.01);
    EXPECT_GT(r.closest, 60) << "it rammed the ship";
    EXPECT_EQ(r.laserLocked[1], 0);
  }
}

TEST(PilotMatchTest, TwoPilotsFinishAThreeLifeMatchWithinTenMinutesInsideTheWarningLine) {
  for (std::uint32_t seed : {7u, 99u}) {
    PilotMatch match(seed, 3, 3);
    const MatchResult r = match.Play(600000);
    Report("computer against computer", r);
    EXPECT_GE(r.endedAt, 0) << "seed " << seed;
    EXPECT_GT(r.closest, 60) << "seed " << seed;
    for (int i = 0; i < 2; ++i) {
      EXPECT_LT(Share(r.beyondWarning[i], r.flyingFrames[i]), 0.01) << "seed " << seed;
      EXPECT_EQ(r.laserLocked[i], 0) << "seed " << seed;
    }
  }
}

TEST(PilotMatchTest, StaysInsideTheWarningLineAgainstAWanderingPlayer) {
  PilotMatch match(31337, 2, 9);
  soak::RandomKeys keys(4711);
  const MatchResult r = match.Play(240000, &keys);
  Report("computer against random keys", r);
  ASSERT_GT(r.flyingFrames[1], 5000);
  EXPECT_LT(Share(r.beyondWarning[1], r.flyingFrames[1]), 0.01);
  EXPECT_EQ(r.laserLocked[1], 0);
}

TEST(PilotMatchTest, AMatchOfTwoPilotsReplaysExactly) {
  std::uint64_t digests[2];
  for (std::uint64_t& d : digests) {
    PilotMatch match(5150, 3, 3);
    const MatchResult r = match.Play(40000);
    EXPECT_GE(r.deaths[0] + r.deaths[1], 1) << "a match with no fight proves little";
    d = r.digest;
  }
  EXPECT_EQ(digests[0], digests[1]);
}

// Restoring a match that computer pilots fly: what they remember is part of the match, so a
// frame played again from a restored state, or 8 frames played again, ends alike.
TEST(PilotMatchTest, EveryFrameRestoredAndPlayedAgainEndsAlike) {
  constexpr int kFrames = 2500, kBack = 8;
  PilotMatch match(5150, 3, 3);
  soak::SampledCanvasBackend& backend = match.canvas();
  auto play = [&] {
    backend.AdvanceClock(kFrameMs);
    ASSERT_TRUE(RunFramePass());
  };
  std::array<soak::Moment, kBack + 1> saved;  // before each of the last kBack + 1 frames
  int deaths = 0;
  for (int i = 0; i < kFrames; ++i) {
    saved[i % (kBack + 1)] = soak::Save(backend);
    const int alive = ShipA().isAlive + ShipB().isAlive;
    play();
    deaths += alive > ShipA().isAlive + ShipB().isAlive;
    const Match played = world().match;
    const std::uint64_t digest = MatchDigest(played);
    soak::Restore(saved[i % (kBack + 1)], backend);
    play();
    ASSERT_EQ(MatchDigest(world().match), digest) << "frame " << i;
    ASSERT_TRUE(world().match == played) << "frame " << i;
    if (i >= kBack && i % 10 == 0) {
      soak::Restore(saved[(i - kBack) % (kBack + 1)], backend);
      for (int j = 0; j <= kBack; ++j) play();
      ASSERT_EQ(MatchDigest(world().match), digest) << "frame " << i << ", " << kBack << " back";
    }
  }
  EXPECT_GE(deaths, 1) << "a match with no fight proves little";
}

}  // namespace
