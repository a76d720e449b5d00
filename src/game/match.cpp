#include "game/match.h"

#include <cstring>
#include <string>
#include <type_traits>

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

// FNV-1a over the bytes of plain values.
class Fnv {
 public:
  template <class T>
  void Add(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    AddBytes(bytes, sizeof(T));
  }
  void Add(const std::string& text) {
    Add(text.size());
    AddBytes(reinterpret_cast<const unsigned char*>(text.data()), text.size());
  }
  template <class... T>
  void AddAll(const T&... values) {
    (Add(values), ...);
  }
  std::uint64_t Value() const { return hash_; }

 private:
  void AddBytes(const unsigned char* bytes, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) hash_ = (hash_ ^ bytes[i]) * 0x100000001B3ull;
  }
  std::uint64_t hash_ = 0xCBF29CE484222325ull;
};

// A player's view rectangle and keys are its screen's and its keyboard's: two machines in
// step may differ in both.
void AddPlayer(Fnv& d, const Player& p) {
  d.AddAll(p.number, p.shipNumber, p.actions.bits);
}

void AddShip(Fnv& d, const Ship& s) {
  d.AddAll(s.name, s.playerNumber, s.number, s.xValue, s.yValue, s.angleValue, s.xSpeed, s.ySpeed,
           s.angleSpeed, s.acceleration, s.angleAccel, s.speedMax, s.size);
  d.AddAll(s.image != nullptr, s.ammo, s.ammoMax, s.ammoUseTime, s.ammoUseTimeMax, s.lifeAttempts,
           s.lifePoints, s.respawnTimeout, s.isAlive);
}

void AddAmmo(Fnv& d, const Ammo& a) {
  d.AddAll(a.ammoType, a.xValue, a.yValue, a.xSpeed, a.ySpeed, a.sourceShip, a.angleValue, a.colorR,
           a.colorG, a.colorB, a.lifePoints);
}

void AddParticle(Fnv& d, const Particle& p) {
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
// later, and operator== compares them in full.
std::uint64_t MatchDigest(const Match& m) {
  Fnv d;
  d.AddAll(m.gameTime, m.frameTime, m.timeScale, m.effectLevel, m.detailLevel, m.lifeAttempts);
  d.Add(m.random.Fingerprint());
  d.AddAll(m.computerPilots.seat[0].has_value(), m.computerPilots.seat[1].has_value());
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
