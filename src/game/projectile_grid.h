// Projectiles filed by square cells of the meeting distance, so the meeting test of one
// projectile looks only at those in its own and the eight neighbouring cells.
//
// Entries are numbered in list order when the grid is built. A projectile that moves is
// filed again with Moved; one that leaves the list is dropped with Drop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/ammo.h"
#include "game/tlist.h"

class ProjectileGrid {
 public:
  // `reach`: two projectiles meet only if both their x and their y differ by less.
  void Build(TList<Ammo>& list, double reach);
  std::size_t Size() const { return entries_.size(); }
  Ammo& At(std::size_t i) const { return *entries_[i].ammo; }

  // Calls meet(other) for every filed projectile other than entry i whose x and y both
  // differ from entry i's by less than the reach, in list order.
  template <class F>
  void ForEachNear(std::size_t i, F&& meet) {
    Near(i);
    for (std::uint32_t j : near_) meet(*entries_[j].ammo);
  }
  void Moved(std::size_t i);
  void Drop(std::size_t i);

 private:
  struct Entry {
    Ammo* ammo = nullptr;
    std::uint32_t bucket = 0;
    std::int32_t previous = -1, next = -1;  // within the bucket; -1 ends
    bool filed = false;
  };

  std::uint32_t BucketOf(std::int64_t cx, std::int64_t cy) const;
  std::int64_t Cell(double v) const;
  void File(std::size_t i);
  void Unfile(std::size_t i);
  void Near(std::size_t i);

  double reach_ = 1;
  std::uint32_t mask_ = 0;
  std::vector<Entry> entries_;
  std::vector<std::int32_t> heads_;
  std::vector<std::uint32_t> near_;
};
