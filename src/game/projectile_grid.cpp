#include "game/projectile_grid.h"

#include <algorithm>
#include <cmath>

#include "platform/numeric.h"

// Cells are hashed into buckets, twice as many as projectiles; projectiles of different
// cells may share a bucket, which the exact distance test sorts out. Cells come from
// floor(v / reach), so two projectiles less than the reach apart are in the same or in
// neighbouring cells; a NaN or infinite coordinate gets some cell and meets nothing, as
// the distance test says.

std::int64_t ProjectileGrid::Cell(double v) const {
  return SaturateFloor(v / reach_);
}

std::uint32_t ProjectileGrid::BucketOf(std::int64_t cx, std::int64_t cy) const {
  std::uint64_t h = static_cast<std::uint64_t>(cx) * 0x9E3779B97F4A7C15u ^
                    static_cast<std::uint64_t>(cy) * 0xC2B2AE3D27D4EB4Fu;
  h ^= h >> 31;
  return static_cast<std::uint32_t>(h) & mask_;
}

void ProjectileGrid::Build(TList<Ammo>& list, double reach) {
  reach_ = reach;
  entries_.clear();
  list.ForEach([&](Ammo& a) { entries_.push_back(Entry{&a}); });
  std::size_t buckets = 16;
  while (buckets < 2 * entries_.size()) buckets *= 2;
  mask_ = static_cast<std::uint32_t>(buckets - 1);
  heads_.assign(buckets, -1);
  for (std::size_t i = 0; i < entries_.size(); ++i) File(i);
}

void ProjectileGrid::File(std::size_t i) {
  Entry& e = entries_[i];
  e.bucket = BucketOf(Cell(e.ammo->xValue), Cell(e.ammo->yValue));
  e.previous = -1;
  e.next = heads_[e.bucket];
  if (e.next >= 0)
    entries_[static_cast<std::size_t>(e.next)].previous = static_cast<std::int32_t>(i);
  heads_[e.bucket] = static_cast<std::int32_t>(i);
  e.filed = true;
}

void ProjectileGrid::Unfile(std::size_t i) {
  Entry& e = entries_[i];
  if (!e.filed) return;
  if (e.previous >= 0)
    entries_[static_cast<std::size_t>(e.previous)].next = e.next;
  else
    heads_[e.bucket] = e.next;
  if (e.next >= 0) entries_[static_cast<std::size_t>(e.next)].previous = e.previous;
  e.filed = false;
}

void ProjectileGrid::Moved(std::size_t i) {
  if (!entries_[i].filed) return;
  Unfile(i);
  File(i);
}

void ProjectileGrid::Drop(std::size_t i) {
  Unfile(i);
}

// Two of the nine cells may share a bucket: its entries are then met twice and kept once.
void ProjectileGrid::Near(std::size_t i) {
  near_.clear();
  const Ammo& a = *entries_[i].ammo;
  const double ax = a.xValue, ay = a.yValue;
  const std::int64_t cx = Cell(ax), cy = Cell(ay);
  for (std::int64_t dy = -1; dy <= 1; ++dy) {
    for (std::int64_t dx = -1; dx <= 1; ++dx) {
      const std::uint32_t b = BucketOf(cx + dx, cy + dy);
      for (std::int32_t j = heads_[b]; j >= 0; j = entries_[static_cast<std::size_t>(j)].next) {
        const Ammo& other = *entries_[static_cast<std::size_t>(j)].ammo;
        if (static_cast<std::size_t>(j) == i) continue;
        if (std::fabs(ax - other.xValue) < reach_ && std::fabs(ay - other.yValue) < reach_)
          near_.push_back(static_cast<std::uint32_t>(j));
      }
    }
  }
  std::sort(near_.begin(), near_.end());
  near_.erase(std::unique(near_.begin(), near_.end()), near_.end());
}
