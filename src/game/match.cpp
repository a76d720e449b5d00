#include "game/match.h"

#include "game/state_hash.h"

namespace {

template <class List, class Object>
Object* FindNumbered(List& list, int number) {
  Object* found = nullptr;
  list.ForEach([&](Object& o) {
    if (o.number != number) return true;
    found = &o;
    return false;
  });
  return found;
}

// A player's view rectangle and keys are its screen's and its keyboard's: two machines in
// step may differ in both.
void AddPlayer(StateHash& d, const Player& p) {
  d.AddAll(p.number, p.shipNumber, p.actions.bits);
}

void AddShip(StateHash& d, const Ship& s) {
  d.AddAll(s.name, s.playerNumber, s.number, s.xValue, s.yValue, s.angleValue, s.xSpeed, s.ySpeed,
           s.angleSpeed, s.acceleration, s.angleAccel, s.speedMax, s.size);
  d.AddAll(s.image != nullptr, s.ammo, s.ammoMax, s.ammoUseTime, s.ammoUseTimeMax, s.lifeAttempts,
           s.lifePoints, s.respawnTimeout, s.isAlive);
}

void AddAmmo(StateHash& d, const Ammo& a) {
  d.AddAll(a.ammoType, a.xValue, a.yValue, a.xSpeed, a.ySpeed, a.sourceShip, a.angleValue, a.colorR,
           a.colorG, a.colorB, a.lifePoints);
}

void AddParticle(StateHash& d, const Particle& p) {
  d.AddAll(p.xValue, p.yValue, p.xSpeed, p.ySpeed, p.colorR, p.colorG, p.colorB, p.shedsTrail,
           p.life, p.fullLife);
}

}  // namespace

Ship* Match::FindShip(int number) {
  return FindNumbered<TList<Ship>, Ship>(shipList, number);
}

const Ship* Match::FindShip(int number) const {
  return FindNumbered<const TList<Ship>, const Ship>(shipList, number);
}

Player* Match::FindPlayer(int number) {
  return FindNumbered<TList<Player>, Player>(playerList, number);
}

const Player* Match::FindPlayer(int number) const {
  return FindNumbered<const TList<Player>, const Player>(playerList, number);
}

std::size_t Match::Bytes() const {
  std::size_t bytes = sizeof(Match) + particleList.Bytes();
  bytes += playerList.Count() * sizeof(Player) + shipList.Count() * sizeof(Ship);
  bytes += ammoList.Count() * sizeof(Ammo);
  return bytes;
}

// The computer pilots' memories are left out: what they decide shows in the ships a frame
// later, and operator== compares them in full. A seated pilot's skill is in: it is chosen
// with the match, not learnt in it.
std::uint64_t MatchDigest(const Match& m) {
  StateHash d;
  d.AddAll(m.gameTime, m.frameTime, m.timeScale, m.effectLevel, m.detailLevel, m.lifeAttempts);
  d.Add(m.random.Fingerprint());
  d.AddAll(m.computerPilots.seat[0].has_value(), m.computerPilots.seat[1].has_value());
  for (const std::optional<ComputerPilot>& pilot : m.computerPilots.seat)
    if (pilot) d.Add(static_cast<std::int32_t>(pilot->skill()));
  d.Add(m.playerList.Count());
  m.playerList.ForEach([&](const Player& p) { AddPlayer(d, p); });
  d.Add(m.shipList.Count());
  m.shipList.ForEach([&](const Ship& s) { AddShip(d, s); });
  d.Add(m.ammoList.Count());
  m.ammoList.ForEach([&](const Ammo& a) { AddAmmo(d, a); });
  d.Add(m.particleList.Count());
  m.particleList.ForEach([&](const Particle& p) { AddParticle(d, p); });
  return d.Value();
}
