// The world's sparks, stored as one array per field so that the update and the drawing
// walks stream through memory, with no allocation per particle.
//
// Particles keep their append order. The update walk (Update) removes and appends during
// the walk by the rules of a list walk: it visits the elements appended meanwhile, except
// those appended while the last element is handled.
//
// A copy holds the particles only, not the buffers the walks reuse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "game/default_init_allocator.h"
#include "game/particle.h"
#include "platform/spark.h"

class RandomGenerator;
class WorkerPool;

class ParticleList {
 public:
  struct Look {
    std::uint8_t r, g, b, shedsTrail;
    bool operator==(const Look&) const = default;
  };
  // The fields of a run of particles, one array each, written in place.
  struct Fields {
    std::span<float> x, y, xSpeed, ySpeed, life, fullLife;
    std::span<Look> look;
  };

  void AddLast(const Particle& p) {
    if (scratch_.settling.pool != nullptr && Count() == Capacity()) FinishSettling();
    x_.push_back(p.xValue), y_.push_back(p.yValue);
    xSpeed_.push_back(p.xSpeed), ySpeed_.push_back(p.ySpeed);
    life_.push_back(p.life), fullLife_.push_back(p.fullLife);
    look_.push_back({p.colorR, p.colorG, p.colorB, p.shedsTrail});
  }
  std::size_t Count() const { return x_.size(); }
  bool Empty() const { return x_.empty(); }
  void Clear();
  Particle At(std::size_t i) const;  // i < Count()

  // Appends n particles and hands out their fields for the caller to write: they are left
  // unset (a burst writes them all before anything reads them) and must be written before
  // anything reads them. Once written, the list is the one n calls of AddLast in that order
  // would make.
  Fields Extend(std::size_t n);
  // The fields of particles [first, first + n); first + n <= Count().
  Fields FieldsOf(std::size_t first, std::size_t n);

  // Bursts of sparks (Particle::makeExplosion, makeAcceleration) are added with their random
  // numbers drawn and what is made of them still to compute (SparkBurst). A burst is
  // settled at once, or, while bursts are held, kept until SettleBursts or Update, which
  // settle all the held ones together, on the worker pool's threads when they are many.
  // Meanwhile, once the held sparks are two tasks' worth, the pool's own threads settle
  // them while the caller goes on adding (the list then grows without moving its arrays, or
  // waits for them first). Nothing else reads or copies the list while bursts are held: the
  // rules hold bursts only within a step.
  void AddBurst(const SparkBurst& burst);
  void SettleBursts();
  // Holds the bursts added while it lives and settles them when it ends.
  class BurstHold {
   public:
    explicit BurstHold(ParticleList& list) : list_(list), was_(list.holding_) {
      list.holding_ = true;
    }
    ~BurstHold() {
      list_.SettleBursts();
      list_.holding_ = was_;
    }
    BurstHold(const BurstHold&) = delete;
    BurstHold& operator=(const BurstHold&) = delete;

   private:
    ParticleList& list_;
    bool was_;
  };
  // The pool that settles bursts from now on, in tasks of `sparksPerTask` sparks and only
  // when there are two tasks' worth, and that moves the sparks in Update, in tasks of 16
  // times as many; nullptr, the default, for SharedDrawingPool(). The sparks never depend on
  // either. For tests and benchmarks that compare pools.
  static void UseWorkerPool(WorkerPool* pool, std::size_t sparksPerTask = 1024);

  // Hands each particle in order as a Particle; what the handler changes is kept. The
  // handler must not add or remove particles.
  template <class F>
  void ForEach(F&& handle) {
    for (std::size_t i = 0; i < Count(); ++i) {
      Particle p = At(i);
      handle(p);
      Set(i, p);
    }
  }
  template <class F>
  void ForEach(F&& handle) const {
    for (std::size_t i = 0; i < Count(); ++i) {
      const Particle p = At(i);
      handle(p);
    }
  }

  // Removes the particles whose life is below 0 and advances the others by dt ms; a
  // trail-shedding one sheds a trail one time in 128, drawn from `random`. Held bursts are
  // settled first.
  void Update(float dt, RandomGenerator& random);
  // The particles that land strictly inside the view, as screen points in list order.
  // The view maps world x to trunc(x - originX + screenX0), y alike.
  struct View {
    double originX = 0, originY = 0;  // the followed ship's position
    double screenX0 = 0, screenY0 = 0;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // edges; points on them are outside
  };
  // A long list is culled in chunks on the pool's threads and the calling one; the points
  // are the same whatever the pool's size. The span lives until the next call. Called from
  // one thread at a time, never from a task of `pool`.
  std::span<const Spark> Cull(const View& view, WorkerPool& pool) const;

  // The memory a copy of the list holds, in bytes.
  std::size_t Bytes() const;

  bool operator==(const ParticleList&) const = default;

 private:
  // Held bursts being settled on the pool's own threads (WorkerPool::Start) while bursts
  // are still being added.
  struct Settling {
    WorkerPool* pool = nullptr;  // while some are
    std::vector<SparkBurst> bursts;
    std::vector<std::size_t> starts;  // the running count of their sparks
    // The pool that may settle them, looked up once until the held bursts are settled
    // (SharedDrawingPool asks the system for the process's id); none if of one thread.
    bool looked = false;
    WorkerPool* usable = nullptr;
  };
  // Buffers the walks reuse from call to call: never copied, always equal.
  struct Scratch {
    Scratch() = default;
    Scratch(const Scratch&) {}
    Scratch& operator=(const Scratch&) { return *this; }
    ~Scratch();  // waits for any settling, before the arrays go
    bool operator==(const Scratch&) const { return true; }
    Settling settling;
    std::vector<Spark> visible;  // Cull's result
    std::vector<Spark> staged;   // Cull's chunks after the first, before they join
    std::vector<std::size_t> chunkShown;
    std::vector<Particle> trails;                 // trails shed in one update
    std::vector<std::size_t> burstStarts;         // SettleBursts' running count of held sparks
    std::vector<std::uint32_t> trailDraws;        // Update's draws for trails
    std::vector<std::uint32_t> sheddingPerBlock;  // Update's count of them per block
    std::vector<std::size_t> countedPerTask;      // and per task of moving
  };

  void Set(std::size_t i, const Particle& p);
  void Resize(std::size_t n);
  // How many particles the arrays hold without moving.
  std::size_t Capacity() const;
  // Starts settling the held bursts on the pool's own threads when they are many and the
  // threads free; waits for the bursts being settled.
  void StartSettling();
  void FinishSettling();

  // Extend leaves what it adds unset, for the bursts to write.
  template <class T>
  using Field = std::vector<T, DefaultInitAllocator<T>>;
  Field<float> x_, y_, xSpeed_, ySpeed_, life_, fullLife_;
  Field<Look> look_;
  std::vector<SparkBurst> held_;  // bursts not yet settled, in the order they were added
  std::size_t heldSparks_ = 0;    // theirs
  bool holding_ = false;
  mutable Scratch scratch_;
};
