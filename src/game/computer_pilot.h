// A computer pilot flies one player's ship by setting that player's seven actions each frame,
// as a person's keys would, so every rule of the game holds for it alike.
//
// It sees what a player sees on the screen and the panel: both ships, the projectiles in
// flight and its own heat, rockets and bomb charge. The enemy and the projectiles it sees as
// they were a reaction time ago; it aims with an error of its own that shrinks as the match
// goes on, and now and then lets a chance to fire or to dodge go by. Its skill sets the
// reaction time, the size of the error and the share of chances it takes.
//
// It flies attack runs: at speed toward a point beside the enemy, firing as it closes, past
// it, coasting on while it aims back, then turning back for the next run; shots coming its
// way make it break across their path.
//
// It never draws from the game's random generator: its error and its choices come from a
// small generator of its own, so a match without a computer pilot is unchanged and a match
// with one replays exactly from the same seed and frame times.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "game/pilot_actions.h"
#include "game/pilot_skill.h"
#include "game/tlist.h"

class Ammo;
class Ship;
struct Match;

class ComputerPilot {
 public:
  explicit ComputerPilot(std::uint32_t seed, PilotSkill skill = PilotSkill::kNormal);

  PilotSkill skill() const { return skill_; }

  // One frame: notes what it sees now and decides from what it saw a reaction time ago.
  // frameTime is this frame's step in ms, gameTime the game clock after it.
  PilotActions Fly(const Ship& own, const Ship& enemy, const TList<Ammo>& ammo,
                   std::int64_t gameTime, double frameTime);

  struct Vec {
    double x = 0, y = 0;
    bool operator==(const Vec&) const = default;
  };

  bool operator==(const ComputerPilot&) const = default;

 private:
  // What the pilot saw at one moment of game time.
  struct Sight {
    std::int64_t time = 0;
    bool enemyFlying = false;
    Vec enemy, enemySpeed;
    bool bombComing = false;  // an enemy bomb, which homes on this ship
    Vec bomb, bombSpeed;
    bool shotComing = false;  // a laser shot or rocket about to pass close
    Vec shotMiss;             // where it would pass, from the ship
    Vec shotSpeed;            // its velocity relative to the ship
    bool operator==(const Sight&) const = default;
  };
  static constexpr int kSights = 64;
  // An attack run toward the enemy, or the time spent getting away after it.
  enum class Maneuver : std::uint8_t { kAttack, kExtend };

  void Look(const Ship& own, const Ship& enemy, const TList<Ammo>& ammo, std::int64_t gameTime);
  const Sight& Recalled(std::int64_t gameTime) const;
  void DriftAimError(std::int64_t gameTime, double frameTime);
  void RollChances(std::int64_t gameTime);
  Vec PlanRun(Vec enemyOffset, Vec enemySpeed, Vec ownSpeed, std::int64_t gameTime);
  double Random();  // uniform in [0, 1)

  std::array<Sight, kSights> sights_{};
  int newest_ = -1;
  int seen_ = 0;
  std::uint32_t random_;
  PilotSkill skill_;
  double aimError_ = 0;  // degrees added to every aim
  double aimErrorGoal_ = 0;
  std::int64_t nextAimErrorGoal_ = 0;
  bool laserCooling_ = false;  // a burst ended; waiting for the laser to cool
  bool navigating_ = false;    // turned to set its course rather than to aim
  Maneuver maneuver_ = Maneuver::kAttack;
  double passSide_ = 1;              // +1 or -1: the enemy's side the run passes on
  double extendTo_ = 0;              // distance at which an extension turns back
  std::int64_t maneuverEnds_ = 0;    // game time by which an extension turns back anyway
  bool alert_ = true;                // takes the chances of this moment
  std::int64_t nextChanceRoll_ = 0;  // game time of the next roll
  std::int64_t evadingUntil_ = -1;
  Vec evadeAlong_;  // unit direction of the present break
};

// The two players' seats, in playerList order; an empty seat is flown by a person.
struct ComputerPilots {
  std::array<std::optional<ComputerPilot>, 2> seat;
  bool operator==(const ComputerPilots&) const = default;
};

// Puts a fresh computer pilot of the given skill in the seat of player 1 or 2; other numbers
// are ignored.
void SeatComputerPilot(Match& match, int playerNumber, PilotSkill skill = PilotSkill::kNormal);
// Sets the actions of every player the computer flies, replacing those of the keys; the
// frame's step calls it once the players' own actions are set (match_step.h).
void FlyComputerPilots(Match& match);
