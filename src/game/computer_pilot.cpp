// The computer pilot's whole behaviour. Each frame it
//   1. looks: notes the enemy ship, the nearest enemy bomb and the shot that will pass
//      closest soonest, by game time;
//   2. recalls what it saw a reaction time ago and carries it forward by the speeds it saw;
//   3. plans a velocity: an attack run toward a point beside the enemy, passing it rather
//      than ramming, then coasting on until far enough and turning back for the next run;
//      a break across the path of shots coming its way; stay well inside the warning line,
//      step aside from a bomb that is about to hit;
//   4. picks a heading: toward the point where its shots would meet the target (the enemy,
//      or a bomb homing on it), or toward its planned course while that is far off;
//   5. steers there with the turning keys, braking the spin with centering, and thrusts when
//      the nose points along the change of velocity it wants;
//   6. fires: laser bursts while the target is in line, ending each burst well before the
//      laser would lock; rockets at medium range; the bomb when charged and the enemy is far
//      away or behind.
#include "game/computer_pilot.h"

#include <algorithm>
#include <cmath>

#include "game/ammo.h"
#include "game/battlefield_border.h"
#include "game/match.h"
#include "game/player.h"
#include "game/ship.h"
#include "platform/numeric.h"

namespace {

// Fair play: how late it sees, how far off it aims and how many of its chances it takes,
// by skill. Normal aims with the errors below as they stand.
struct SkillTraits {
  std::int64_t reactionMs;
  double aimErrorScale;
  double chanceShare;
};
constexpr SkillTraits TraitsOf(PilotSkill skill) {
  switch (skill) {
    case PilotSkill::kEasy:
      return {300, 2.5, 0.45};
    case PilotSkill::kHard:
      return {80, 0.4, 1.0};
    case PilotSkill::kNormal:
      break;
  }
  return {150, 1.0, 0.8};
}
// Chances are taken or let go for a while at a time, from 300 to 700 ms.
constexpr double kChanceMinMs = 300, kChanceSpreadMs = 400;
constexpr double kAimErrorStart = 6;        // degrees, at the start of the match
constexpr double kAimErrorLate = 0.8;       // what it tends to as the match goes on
constexpr double kAimErrorHalving = 90000;  // ms of game time in which the excess halves
constexpr double kAimErrorMinMs = 300, kAimErrorSpreadMs = 400;  // how often it changes
// Share of that error against a target that does not cross its line of sight, and the
// crossing speed (units/s) that adds the whole error; a fast crosser adds up to 1.5 times.
constexpr double kSteadyAimShare = 0.3, kCrossingForFullError = 200, kCrossingErrorMost = 1.5;

// Flying: attack runs and extensions.
constexpr double kCruiseSpeed = 280;  // the fastest course it plans
constexpr double kRunSpeed = 240;     // closing speed of an attack run
constexpr double kPassOffset = 160;   // how far beside the enemy a run aims to pass
constexpr double kBreakOff = 230;     // a run breaks off this near...
constexpr double kPassed = 600;       // ...or once it is past the enemy and this near
// Past the enemy it coasts on at no less than this; from near rest it leaves straight away
// from the enemy, bent this many degrees to the pass side.
constexpr double kExtendSpeed = 220;
constexpr double kExtendBend = 35;
constexpr double kExtendMin = 800, kExtendSpread = 500;  // distance to turn back at
constexpr double kExtendMostMs = 3500;
// Shots coming its way: how far ahead it looks, how close a pass counts, and the break.
constexpr double kShotHorizon = 0.9;  // seconds
constexpr double kShotClose = 45;
constexpr double kBreakSpeed = 170;
constexpr std::int64_t kBreakMs = 700;
// The enemy ship on a course to pass nearer than this within the horizon: turn aside.
constexpr double kRamHorizon = 1.5, kRamClose = 130;
// A course this far off (units/s) is set before aiming, until it is within the second
// figure; with the enemy within reach of its weapons it aims unless it must steer.
constexpr double kNavigateFrom = 70, kNavigateUntil = 25;
constexpr double kThrustCone = 25;    // degrees off the wanted course that still thrust
constexpr double kTrimSpeed = 15;     // while aiming, thrust for corrections above this...
constexpr double kTrimCosine = 0.85;  // ...when the nose points this well along them
constexpr double kTurnGain = 6;       // degrees/s of spin per degree off, near the heading
constexpr double kTurnMargin = 0.7;   // share of the turn acceleration planned for braking
constexpr double kSpinMax = 300;      // degrees/s

// The border: where its course, looked ahead, must turn back, and how fast it heads in.
constexpr double kLookAheadS = 3;
constexpr double kTurnBackAt = kWarningHalf - 700;
constexpr double kHeadInSpeed = 60;

// Weapons.
constexpr double kMeetingStep = 0.05, kMeetingHorizon = 3;  // seconds
constexpr double kLaserSpeed = 520;                  // muzzle speed, the middle of its spread
constexpr double kLaserReachMs = 950;                // a laser shot lives at least 1000 ms
constexpr double kLaserSide = 18, kRocketSide = 20;  // shots leave this far beside the nose line
constexpr double kBurstEnd = 0.40;                   // of the heat limit; the laser locks at 0.5
constexpr double kBurstStart = 0.15;                 // a new burst once it has cooled to this
constexpr double kRocketSpeed = 420, kRocketAccel = 500;
constexpr double kRocketRangeMin = 180, kRocketRangeMax = 900;
constexpr double kBombRangeMin = 80;   // rockets at a bomb no nearer than this
constexpr double kShipHalfWidth = 16;  // as seen along the shot
constexpr double kBombHalfWidth = 5;   // a shot must pass this close to its centre
constexpr double kAimToleranceMin = 0.8;
constexpr double kBombFar = 1000;
constexpr double kBombBehindAngle = 120, kBombBehindMin = 400;

// Homing bombs: when one is worth turning to, and when to step aside.
constexpr double kBombAlarm = 900;
constexpr double kBombSidestep = 260;
constexpr double kBombShootCone = 45;  // closer than the sidestep, off the nose this far

using Vec = ComputerPilot::Vec;
Vec operator+(Vec a, Vec b) {
  return {a.x + b.x, a.y + b.y};
}
Vec operator-(Vec a, Vec b) {
  return {a.x - b.x, a.y - b.y};
}
Vec operator*(Vec a, double k) {
  return {a.x * k, a.y * k};
}
double Dot(Vec a, Vec b) {
  return a.x * b.x + a.y * b.y;
}
double Length(Vec a) {
  return std::hypot(a.x, a.y);
}
double Direction(Vec a) {
  return Atan2Deg(a.y, a.x);
}
Vec Limited(Vec a, double most) {
  const double l = Length(a);
  return l > most ? a * (most / l) : a;
}
// The angle brought into [-180, 180].
double Wrapped(double degrees) {
  return std::remainder(degrees, 360.0);
}

// Seconds until a shot leaving now at `speed` along its aim, gaining `accel` along it,
// meets a target at relative position r moving with relative velocity w.
// The first moment the shot's reach catches up with the target's distance: a coarse scan,
// then halving the step; kMeetingHorizon when it never does.
double MeetingTime(Vec r, Vec w, double speed, double accel) {
  auto ahead = [&](double t) { return (speed + accel * t / 2) * t - Length(r + w * t); };
  double before = 0, after = kMeetingStep;
  while (ahead(after) < 0) {
    if (after >= kMeetingHorizon) return kMeetingHorizon;
    before = after, after += kMeetingStep;
  }
  for (int i = 0; i < 8; ++i) {
    const double middle = (before + after) / 2;
    (ahead(middle) < 0 ? before : after) = middle;
  }
  return after;
}

// What to shoot at: where it is and how it moves, relative to the pilot's ship.
struct Target {
  Vec r, w;
  double distance = 0;
  double minRange = 0;
  double halfWidth = 0;
  bool small = false;  // narrower than a pair of shots: aim one side's shots at it
};

// Heading the nose should take so that a shot leaving `side` units to the right of the nose
// line meets the target, and the seconds the shot takes.
double LeadAngle(const Target& t, double speed, double accel, double side, double& seconds) {
  seconds = MeetingTime(t.r, t.w, speed, accel);
  const Vec meet = t.r + t.w * seconds;
  const double off =
      t.small ? RadToDeg(std::asin(std::min(1.0, side / std::max(Length(meet), side)))) : 0;
  return Direction(meet) - off;
}

bool InLine(double aim, double nose, const Target& t) {
  const double tolerance =
      std::max(kAimToleranceMin, Atan2Deg(t.halfWidth, std::max(t.distance, 1.0)));
  return std::fabs(Wrapped(aim - nose)) < tolerance;
}

// The spin to ask for on the way to a heading `off` degrees away that itself turns at
// `rate`: as fast as it can still brake from, slowing down linearly near the heading.
double WantedSpin(double off, double rate, double turnAccel) {
  const double a = std::fabs(off);
  const double spin = std::min(std::sqrt(2 * turnAccel * kTurnMargin * a), kTurnGain * a);
  return std::clamp(std::copysign(spin, off) + rate, -kSpinMax, kSpinMax);
}

// Turning keys toward a wanted spin. Centering brakes toward zero and never reverses, so it
// stops a spin cleanly whenever the wanted spin lies between zero and the present one.
void Steer(double spin, double wanted, double step, PilotActions& act) {
  if (wanted > spin + step / 2) {
    act.Set(spin < 0 && wanted <= 0 ? PilotAction::kCentering : PilotAction::kTurnClockwise, true);
  } else if (wanted < spin - step / 2) {
    act.Set(spin > 0 && wanted >= 0 ? PilotAction::kCentering : PilotAction::kTurnAnticlockwise,
            true);
  }
}

// Heads back in on each axis where the course, looked ahead, would pass the turning-back
// line; true when it had to.
bool KeepInside(Vec& want, Vec p, Vec v) {
  const Vec ahead = p + v * kLookAheadS;
  const Vec before = want;
  if (ahead.x > kTurnBackAt) want.x = std::min(want.x, -kHeadInSpeed);
  if (ahead.x < -kTurnBackAt) want.x = std::max(want.x, kHeadInSpeed);
  if (ahead.y > kTurnBackAt) want.y = std::min(want.y, -kHeadInSpeed);
  if (ahead.y < -kTurnBackAt) want.y = std::max(want.y, kHeadInSpeed);
  return want.x != before.x || want.y != before.y;
}

}  // namespace

ComputerPilot::ComputerPilot(std::uint32_t seed, PilotSkill skill)
    : random_(seed != 0 ? seed : 0x9E3779B9u), skill_(skill) {}

double ComputerPilot::Random() {
  random_ ^= random_ << 13;
  random_ ^= random_ >> 17;
  random_ ^= random_ << 5;
  return (random_ >> 8) * (1.0 / 16777216.0);
}

void ComputerPilot::Look(const Ship& own, const Ship& enemy, const TList<Ammo>& ammo,
                         std::int64_t gameTime) {
  Sight s;
  s.time = gameTime;
  s.enemyFlying = enemy.isAlive != 0;
  s.enemy = {enemy.xValue, enemy.yValue};
  s.enemySpeed = {enemy.xSpeed, enemy.ySpeed};
  // A bomb homes on the nearest flying ship that did not release it: with two ships, every
  // bomb but its own comes for this one.
  double nearest = 0;
  ammo.ForEach([&](const Ammo& a) {
    if (a.ammoType != kBombs || (a.sourceShip != 0 && a.sourceShip == own.number)) return;
    const double d = std::hypot(a.xValue - own.xValue, a.yValue - own.yValue);
    if (!(d == d) || (s.bombComing && d >= nearest)) return;
    nearest = d;
    s.bombComing = true;
    s.bomb = {a.xValue, a.yValue};
    s.bombSpeed = {a.xSpeed, a.ySpeed};
  });
  // The laser shot or rocket that will pass closest to this ship soonest, on a straight
  // line: its own shots leave it, so only the enemy's come near.
  double soonest = kShotHorizon;
  ammo.ForEach([&](const Ammo& a) {
    if (a.ammoType == kBombs) return;
    const Vec d{a.xValue - own.xValue, a.yValue - own.yValue};
    const Vec w{a.xSpeed - own.xSpeed, a.ySpeed - own.ySpeed};
    const double ww = Dot(w, w);
    if (!(ww > 1)) return;
    const double t = -Dot(d, w) / ww;
    if (!(t > 0 && t < soonest)) return;
    const Vec miss = d + w * t;
    if (!(Length(miss) < kShotClose)) return;
    soonest = t;
    s.shotComing = true;
    s.shotMiss = miss;
    s.shotSpeed = w;
  });
  newest_ = (newest_ + 1) % kSights;
  sights_[newest_] = s;
  seen_ = std::min(seen_ + 1, kSights);
}

const ComputerPilot::Sight& ComputerPilot::Recalled(std::int64_t gameTime) const {
  int i = newest_;
  for (int n = 1; n < seen_; ++n) {
    if (gameTime - sights_[i].time >= TraitsOf(skill_).reactionMs) return sights_[i];
    i = (i + kSights - 1) % kSights;
  }
  return sights_[i];  // the oldest it has
}

void ComputerPilot::DriftAimError(std::int64_t gameTime, double frameTime) {
  if (gameTime >= nextAimErrorGoal_) {
    const double spread = kAimErrorLate + (kAimErrorStart - kAimErrorLate) * kAimErrorHalving /
                                              (kAimErrorHalving + static_cast<double>(gameTime));
    aimErrorGoal_ = (2 * Random() - 1) * spread * TraitsOf(skill_).aimErrorScale;
    nextAimErrorGoal_ =
        gameTime + kAimErrorMinMs + static_cast<std::int64_t>(Random() * kAimErrorSpreadMs);
  }
  aimError_ += (aimErrorGoal_ - aimError_) * std::clamp(frameTime / 250, 0.0, 1.0);
}

void ComputerPilot::RollChances(std::int64_t gameTime) {
  if (gameTime < nextChanceRoll_) return;
  alert_ = Random() < TraitsOf(skill_).chanceShare;
  nextChanceRoll_ = gameTime + kChanceMinMs + static_cast<std::int64_t>(Random() * kChanceSpreadMs);
}

// The velocity an attack run or an extension wants, with the enemy at `r` from the ship.
Vec ComputerPilot::PlanRun(Vec enemyOffset, Vec enemySpeed, Vec ownSpeed, std::int64_t gameTime) {
  const Vec r = enemyOffset;
  const double d = Length(r);
  const Vec u = r * (1 / d);
  if (maneuver_ == Maneuver::kAttack) {
    const bool passed = Dot(enemySpeed - ownSpeed, u) > 0 && Dot(ownSpeed, u) < 0;
    if (d < kBreakOff || (passed && d < kPassed)) {
      maneuver_ = Maneuver::kExtend;
      extendTo_ = kExtendMin + Random() * kExtendSpread;
      maneuverEnds_ = gameTime + static_cast<std::int64_t>(kExtendMostMs);
    }
  } else if (d > extendTo_ || gameTime >= maneuverEnds_) {
    maneuver_ = Maneuver::kAttack;
    // The side the ships already drift apart to, or else its right: the enemy's pilot, if it
    // chooses alike, picks the same pass, never the head-on one.
    const double drift = Dot(ownSpeed - enemySpeed, Vec{-u.y, u.x});
    passSide_ = drift < 0 ? -1 : 1;
  }
  const Vec side{-u.y * passSide_, u.x * passSide_};
  if (maneuver_ == Maneuver::kAttack) {
    // Toward a point beside the enemy: the run passes it instead of ramming it.
    const Vec beside = r + side * kPassOffset;
    return enemySpeed + beside * (kRunSpeed / Length(beside));
  }
  // Coasting on past the enemy at no less than the extension's speed, the nose free to aim
  // back at it; turning back later is the next run's braking, nose toward the enemy.
  const double speed = Length(ownSpeed);
  const Vec away = u * -CosDeg(kExtendBend) + side * SinDeg(kExtendBend);
  const Vec along = speed > kExtendSpeed / 4 ? ownSpeed * (1 / speed) : away;
  return along * std::max(speed, kExtendSpeed);
}

PilotActions ComputerPilot::Fly(const Ship& own, const Ship& enemy, const TList<Ammo>& ammo,
                                std::int64_t gameTime, double frameTime) {
  Look(own, enemy, ammo, gameTime);
  DriftAimError(gameTime, frameTime);
  RollChances(gameTime);
  PilotActions act;
  if (own.isAlive == 0) return act;

  // What it saw a reaction time ago, carried forward to now by the speeds it saw.
  const Sight& seen = Recalled(gameTime);
  const double age = static_cast<double>(gameTime - seen.time) / 1000;
  const Vec p{own.xValue, own.yValue}, v{own.xSpeed, own.ySpeed};
  const double nose = own.angleValue;
  const Vec enemyAt = seen.enemy + seen.enemySpeed * age;
  const Target foe{enemyAt - p,     seen.enemySpeed - v, Length(enemyAt - p),
                   kRocketRangeMin, kShipHalfWidth,      false};

  std::optional<Target> bomb;
  if (seen.bombComing) {
    const Vec at = seen.bomb + seen.bombSpeed * age;
    const Target b{at - p, seen.bombSpeed - v, Length(at - p), kBombRangeMin, kBombHalfWidth, true};
    if (b.distance < kBombAlarm && Dot(b.r, b.w) < 0) bomb = b;
  }

  // The target: a bomb that will arrive before the enemy could be reached, else the enemy.
  const Target* target = nullptr;
  if (bomb && (!seen.enemyFlying || bomb->distance < foe.distance)) {
    target = &*bomb;
  } else if (seen.enemyFlying) {
    target = &foe;
  }

  // 3. The course it wants.
  Vec want = Limited(p * -0.1, kHeadInSpeed);  // no enemy flying: drift toward the middle
  if (seen.enemyFlying && foe.distance > 1)
    want = PlanRun(foe.r, Limited(seen.enemySpeed, kCruiseSpeed), v, gameTime);
  bool mustSteer = false;  // a course to set before anything else
  if (seen.shotComing && alert_ && gameTime >= evadingUntil_) {
    // Across the shot's path, away from where it would pass; straight at it: the side the
    // ship already moves to.
    Vec across{-seen.shotSpeed.y, seen.shotSpeed.x};
    const double l = std::max(Length(across), 1.0);
    across = across * (1 / l);
    const double lean = Length(seen.shotMiss) > 5 ? -Dot(across, seen.shotMiss) : Dot(across, v);
    evadeAlong_ = lean < 0 ? across * -1 : across;
    evadingUntil_ = gameTime + kBreakMs;
  }
  if (gameTime < evadingUntil_) {
    want = want + evadeAlong_ * kBreakSpeed;
    mustSteer = true;
  }
  if (seen.enemyFlying) {
    // Never ram: aside from where the enemy would pass, whatever the chance.
    const double ww = Dot(foe.w, foe.w);
    const double t = ww > 1 ? -Dot(foe.r, foe.w) / ww : 0;
    const Vec miss = foe.r + foe.w * t;
    if (t > 0 && t < kRamHorizon && Length(miss) < kRamClose) {
      Vec aside{-foe.w.y, foe.w.x};
      aside = aside * (1 / std::sqrt(ww));
      if (Dot(aside, miss) > 0) aside = aside * -1;
      want = want + aside * kBreakSpeed;
      mustSteer = true;
    }
  }
  if (bomb && bomb->distance < kBombSidestep &&
      std::fabs(Wrapped(Direction(bomb->r) - nose)) > kBombShootCone) {
    // Too late to turn and shoot: across the bomb's path, to the side it already leans to.
    Vec across{-bomb->w.y, bomb->w.x};
    if (Dot(across, v) < 0) across = across * -1;
    want = across * (kCruiseSpeed / std::max(Length(across), 1.0));
    mustSteer = true;
  }
  want = Limited(want, kCruiseSpeed);
  mustSteer = KeepInside(want, p, v) || mustSteer;
  const Vec change = want - v;

  // 4. Heading: its course while that is far off, else the aim at the target. A bomb coming
  // is always worth the aim, and so is the enemy within laser reach, or rocket range with a
  // rocket ready, unless a course must be set first: a break, the border, a near pass.
  const bool rocketReady =
      own.ammo[kRockets] >= 1 &&
      static_cast<double>(gameTime) - own.ammoUseTime[kRockets] > own.ammoUseTimeMax[kRockets];
  const bool bombTarget = target != nullptr && target != &foe;
  const bool inReach = target == &foe && (foe.distance < kLaserSpeed * kLaserReachMs / 1000 ||
                                          (rocketReady && foe.distance <= kRocketRangeMax));
  if (mustSteer || (!bombTarget && !inReach)) {
    const double from = mustSteer ? kNavigateUntil : kNavigateFrom;
    navigating_ = Length(change) > (navigating_ ? kNavigateUntil : from);
  } else {
    navigating_ = false;
  }
  double laserSeconds = 0, rocketSeconds = 0, laserAim = nose, rocketAim = nose, aimRate = 0;
  if (target != nullptr) {
    // Judging the lead is the hard part: the faster the target crosses, the larger the error.
    const double d = std::max(target->distance, 1.0);
    const double crossing = (target->r.x * target->w.y - target->r.y * target->w.x) / d;
    const double error =
        aimError_ * std::clamp(kSteadyAimShare + std::fabs(crossing) / kCrossingForFullError,
                               kSteadyAimShare, kCrossingErrorMost);
    laserAim = LeadAngle(*target, kLaserSpeed, 0, kLaserSide, laserSeconds) + error;
    rocketAim = LeadAngle(*target, kRocketSpeed, kRocketAccel, kRocketSide, rocketSeconds) + error;
    aimRate = RadToDeg(crossing / d);
  }
  const bool aiming = target != nullptr && !navigating_;
  // A bomb is too small for both shots of a pair: a rocket, which destroys it, is worth the
  // finer aim whenever one is ready.
  const double aim = target != nullptr && target->small && rocketReady ? rocketAim : laserAim;
  const double heading = aiming ? aim : Direction(change);

  // 5. Steering and thrust.
  const double turnAccel = 4.0 * own.angleAccel;  // degrees/s^2 while a turning key is held
  const double wanted = WantedSpin(Wrapped(heading - nose), aiming ? aimRate : 0, turnAccel);
  Steer(own.angleSpeed, wanted, turnAccel * frameTime / 1000, act);
  const Vec noseAxis{CosDeg(nose), SinDeg(nose)};
  const double changeSpeed = Length(change);
  act.Set(PilotAction::kThrust,
          navigating_
              ? std::fabs(Wrapped(Direction(change) - nose)) < kThrustCone
              : changeSpeed > kTrimSpeed && Dot(noseAxis, change) > kTrimCosine * changeSpeed);

  // 6. Weapons. The laser's heat as the panel shows it: a burst ends well before half the
  // limit, where the laser would lock, and never runs into it within this frame.
  const double heat = own.ammo[kLaser], limit = own.ammoMax[kLaser];
  if (heat >= kBurstEnd * limit) laserCooling_ = true;
  if (laserCooling_ && heat <= kBurstStart * limit) laserCooling_ = false;
  if (target == nullptr) return act;
  const bool laserReaches = laserSeconds * 1000 < kLaserReachMs;
  act.Set(PilotAction::kLaser, alert_ && !laserCooling_ && heat + frameTime < limit / 2 &&
                                   laserReaches && InLine(laserAim, nose, *target));
  act.Set(PilotAction::kRockets, alert_ && target->distance >= target->minRange &&
                                     target->distance <= kRocketRangeMax &&
                                     InLine(rocketAim, nose, *target));
  const bool enemyBehind = std::fabs(Wrapped(Direction(foe.r) - nose)) > kBombBehindAngle &&
                           foe.distance > kBombBehindMin;
  act.Set(PilotAction::kBomb,
          seen.enemyFlying && own.ammo[kBombs] >= 1 && (foe.distance > kBombFar || enemyBehind));
  return act;
}

void SeatComputerPilot(Match& match, int playerNumber, PilotSkill skill) {
  if (playerNumber < 1 || playerNumber > 2) return;
  // A fixed seed per seat: the pilot's play depends only on the match, never on the clock.
  match.computerPilots.seat[playerNumber - 1].emplace(
      0xC0DE0000u + static_cast<unsigned>(playerNumber), skill);
}

void FlyComputerPilots(Match& match) {
  const Ship* ships[2] = {match.ShipA(), match.ShipB()};
  if (ships[0] == nullptr || ships[0] == ships[1]) return;
  for (int i = 0; i < 2; ++i) {
    std::optional<ComputerPilot>& pilot = match.computerPilots.seat[i];
    Player* player = match.FindPlayer(ships[i]->playerNumber);
    if (!pilot || player == nullptr) continue;
    player->actions = pilot->Fly(*ships[i], *ships[1 - i], match.ammoList, match.gameTime,
                                 static_cast<double>(match.frameTime));
  }
}
