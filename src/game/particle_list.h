// The world's sparks, stored as one array per field so that the update and the drawing
// walks stream through memory, with no allocation per particle.
//
// Particles keep their append order. The update walk (Particle::updateList) removes and
// appends during the walk by the rules of a list walk: it visits the elements appended
// meanwhile, except those appended while the last element is handled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "game/particle.h"
#include "platform/spark.h"

class ParticleList {
 public:
  void AddLast(const Particle& p) {
    x_.push_back(p.xValue), y_.push_back(p.yValue);
    xSpeed_.push_back(p.xSpeed), ySpeed_.push_back(p.ySpeed);
    al_.push_back(p.al), tm_.push_back(p.tm);
    look_.push_back({p.colorR, p.colorG, p.colorB, p.cp});
  }
  std::size_t Count() const { return x_.size(); }
  bool Empty() const { return x_.empty(); }
  void Clear();
  Particle At(std::size_t i) const;  // i < Count()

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

  // Removes the particles whose life is below 0 and advances the others by dt ms.
  void Update(float dt);
  // The particles that land strictly inside the view, as screen points in list order.
  // The view maps world x to trunc(x - originX + screenX0), y alike.
  struct View {
    double originX = 0, originY = 0;  // the followed ship's position
    double screenX0 = 0, screenY0 = 0;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // edges; points on them are outside
  };
  std::span<const Spark> Cull(const View& view);

 private:
  struct Look {
    std::uint8_t r, g, b, cp;
  };

  void Set(std::size_t i, const Particle& p);
  void Resize(std::size_t n);

  std::vector<float> x_, y_, xSpeed_, ySpeed_, al_, tm_;
  std::vector<Look> look_;
  std::vector<Spark> visible_;    // Cull's result, kept to reuse its memory
  std::vector<Particle> trails_;  // trails shed in one update, reused likewise
};
