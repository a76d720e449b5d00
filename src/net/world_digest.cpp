/*
 * Folds the simulated state of a world into one FNV-1a hash, field by field. WorldDigest feeds a
 * single Fnv the clock values, then ships, projectiles and particles, and returns its running
 * state. The result depends on the order of the Add calls, so digests compare only between builds
 * that add the same fields in the same sequence.
 */
#include "net/world_digest.h"

#include <cstring>
#include <type_traits>

#include "game/world.h"

namespace net {
namespace {

// FNV-1a over the bytes of plain values.
class Fnv {
 public:
  template <class T>
  void Add(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    unsigned char bytes[sizeof(T)];
    // The exact bytes count: 0.0 and -0.0 compare equal but hash differently.
    std::memcpy(bytes, &value, sizeof(T));
    for (unsigned char b : bytes) hash_ = (hash_ ^ b) * 0x100000001B3ull;
  }
  std::uint64_t Value() const { return hash_; }

 private:
  std::uint64_t hash_ = 0xCBF29CE484222325ull;
};

}  // namespace

std::uint64_t WorldDigest(World& w) {
  Fnv d;
  d.Add(w.gameTime), d.Add(w.frameTime), d.Add(w.detailLevel), d.Add(w.effectLevel);
  d.Add(w.timeScale);
  const Ship* ships[2] = {w.shipList.First(), w.shipList.Last()};
  for (const Ship* s : ships) {
    if (s == nullptr) continue;
    d.Add(s->xValue), d.Add(s->yValue), d.Add(s->angleValue);
    d.Add(s->xSpeed), d.Add(s->ySpeed), d.Add(s->angleSpeed);
    d.Add(s->lifePoints), d.Add(s->lifeAttempts), d.Add(s->isAlive), d.Add(s->respawnTimeout);
    d.Add(s->ammo), d.Add(s->ammoUseTime);
  }
  d.Add(w.ammoList.Count());
  w.ammoList.ForEach([&](Ammo& a) {
    // An address means nothing on another machine, so the owner goes in as 1 for the first ship, 2
    // for the last, 0 for neither.
    const int source = a.sourceShip == ships[0] ? 1 : a.sourceShip == ships[1] ? 2 : 0;
    d.Add(a.ammoType), d.Add(a.xValue), d.Add(a.yValue), d.Add(a.xSpeed), d.Add(a.ySpeed);
    d.Add(a.angleValue), d.Add(a.lifePoints), d.Add(source);
  });
  d.Add(w.particleList.Count());
  w.particleList.ForEach([&](Particle& p) {
    d.Add(p.xValue), d.Add(p.yValue), d.Add(p.xSpeed), d.Add(p.ySpeed), d.Add(p.al);
    d.Add(p.tm), d.Add(p.colorR), d.Add(p.colorG), d.Add(p.colorB), d.Add(p.cp);
  });
  return d.Value();
}

}  // namespace net
