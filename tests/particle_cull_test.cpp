// The sparks culled for a view, four at a time and in chunks on 1, 2 and 4 threads, against
// the plain loop one spark at a time: the same points in the same order, bit for bit, for
// positions on and around the edges, undefined, infinite and huge values, and any life.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "game/particle_list.h"
#include "platform/spark.h"
#include "platform/worker_pool.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// --- The plain loop ------------------------------------------------------------------------

int TruncateSaturated(float v) {
  double d = v;
  d = d == d ? d : 0.0;
  d = std::min(std::max(d, -2147483648.0), 2147483647.0);
  return static_cast<int>(d);
}

std::vector<Spark> ReferenceCull(const std::vector<Particle>& list, const ParticleList::View& v) {
  std::vector<Spark> shown;
  for (const Particle& p : list) {
    const int sx = TruncateSaturated(static_cast<float>(p.xValue - v.originX + v.screenX0));
    const int sy = TruncateSaturated(static_cast<float>(p.yValue - v.originY + v.screenY0));
    if (!((v.x1 < sx) & (sx < v.x2) & (v.y1 < sy) & (sy < v.y2))) continue;
    Spark s;
    s.x = sx, s.y = sy, s.r = p.colorR, s.g = p.colorG, s.b = p.colorB;
    s.alpha = ClampAlpha(p.life / p.fullLife);
    shown.push_back(s);
  }
  return shown;
}

// --- Cases ---------------------------------------------------------------------------------

// The views: an ordinary left half of 1024 x 768, fractional edges and origins, one far out
// where screen coordinates pass the int range, one with edges at and beyond the ends of it,
// and views that hold no point at all.
struct ViewCase {
  const char* name;
  ParticleList::View view;
};
const ViewCase kViews[] = {
    {"left half", {-150, 0, 256, 384, 0, 0, 511, 767}},
    {"fractions", {-150.25, 3.5, 256.75, 384.5, 0.5, -0.5, 511.5, 767.25}},
    {"far out", {-2e9, 2e9, 1e9, -1e9, 2147483000.0, -2147483648.5, 3e9, -2147483000.0}},
    {"whole int range", {0, 0, 0, 0, -3e9, -2147483648.0, 2147483647.5, 2147483647.0}},
    {"nothing inside", {0, 0, 0, 0, 5, 5, 6, 100}},
    {"no int beyond the edges", {0, 0, 0, 0, 2147483647.0, 0, 3e9, 100}},
    {"no int before the edges", {0, 0, 0, 0, 0, -3e9, 100, -2147483648.0}},
    {"edges undefined", {0, 0, 0, 0, std::nan(""), 0, 100, 100}},
    {"edges infinite", {0, 0, 0, 0, -INFINITY, -INFINITY, INFINITY, INFINITY}},
};

// World coordinates that land on, beside and far from a view's edges, with undefined and
// infinite ones; each value is used as x and as y.
std::vector<float> EdgePositions(const ParticleList::View& v) {
  std::vector<float> out = {kNaN,  kInf,   -kInf,   1e30f,         -1e30f,         2147483648.0f,
                            -2.5f, -0.5f,  0,       -0.0f,         0.5f,           1,
                            300,   1e-40f, -1e-40f, 2147483520.0f, -2147483648.0f, 3e9f};
  const double steps[] = {-1.0, -0.75, -0.5, 0.0, 0.25, 0.5, 1.0, 1.5};
  for (double edge : {v.x1, v.x2})
    for (double d : steps) out.push_back(static_cast<float>(edge + d - v.screenX0 + v.originX));
  for (double edge : {v.y1, v.y2})
    for (double d : steps) out.push_back(static_cast<float>(edge + d - v.screenY0 + v.originY));
  return out;
}

// Life over full life: zero, negative, undefined, infinite, tiny and above 1.
const float kLives[][2] = {{1000, 1000}, {500, 1000}, {0, 1000},   {-0.0f, 1000}, {-3, 1000},
                           {1, 0},       {0, 0},      {-1, 0},     {kNaN, 100},   {100, kNaN},
                           {kInf, 100},  {100, kInf}, {5000, 100}, {1e-40f, 1},   {7, -2}};

// n particles: every edge position as x against every one as y, each with the next life of
// the table, then spread ones, some inside, until there are n; in a shuffled order.
std::vector<Particle> Scene(const ParticleList::View& v, std::size_t n, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<Particle> scene;
  const std::vector<float> edges = EdgePositions(v);
  std::size_t k = 0;
  for (float x : edges)
    for (float y : edges) {
      const float(&lives)[2] = kLives[k++ % std::size(kLives)];
      scene.push_back(Particle::Create(x, y, 0, 0, k % 256, (k * 7) % 256, (k * 13) % 256, 0, 0));
      scene.back().life = lives[0], scene.back().fullLife = lives[1];
    }
  std::uniform_real_distribution<float> along(-400, 1100), life(-10, 1500);
  while (scene.size() < n) {
    const float x = static_cast<float>(along(random) - v.screenX0 + v.originX);
    const float y = static_cast<float>(along(random) - v.screenY0 + v.originY);
    scene.push_back(Particle::Create(x, y, 0, 0, random() % 256, random() % 256, random() % 256,
                                     life(random), 0));
    scene.back().fullLife = 1000;
  }
  std::shuffle(scene.begin(), scene.end(), random);
  scene.resize(n);
  return scene;
}

bool SameSpark(const Spark& a, const Spark& b) {
  return a.x == b.x && a.y == b.y && a.r == b.r && a.g == b.g && a.b == b.b &&
         std::memcmp(&a.alpha, &b.alpha, sizeof(float)) == 0;
}

// --- Tests ---------------------------------------------------------------------------------

TEST(ParticleCull, EverySize_OnAnyNumberOfThreads_ShowsWhatThePlainLoopShows) {
  WorkerPool one(1), two(2), four(4);
  // Sizes below and above the size from which the pool takes part, and lengths that leave
  // one to three particles after the last group of four.
  const std::size_t sizes[] = {0, 3, 37, 4099, 32767, 32771, 70001, 150001};
  for (const ViewCase& c : kViews) {
    for (std::size_t n : sizes) {
      const std::vector<Particle> scene = Scene(c.view, n, static_cast<std::uint32_t>(n));
      ParticleList list;
      for (const Particle& p : scene) list.AddLast(p);
      const std::vector<Spark> expected = ReferenceCull(scene, c.view);
      for (WorkerPool* pool : {&one, &two, &four}) {
        const std::string where = std::string(c.name) + ", " + std::to_string(n) + " particles, " +
                                  std::to_string(pool->Threads()) + " threads";
        const std::span<const Spark> shown = list.Cull(c.view, *pool);
        ASSERT_EQ(shown.size(), expected.size()) << where;
        for (std::size_t i = 0; i < shown.size(); ++i)
          ASSERT_TRUE(SameSpark(shown[i], expected[i])) << where << ", point " << i;
      }
    }
  }
}

TEST(ParticleCull, TheCasesShowSomeAndHideSome) {
  // The table above would prove little if every view showed all or nothing.
  for (const char* name : {"left half", "fractions", "far out", "whole int range"}) {
    const ViewCase& c = *std::find_if(std::begin(kViews), std::end(kViews), [&](const ViewCase& v) {
      return std::string(v.name) == name;
    });
    const std::vector<Particle> scene = Scene(c.view, 4099, 1);
    const std::size_t shown = ReferenceCull(scene, c.view).size();
    EXPECT_GT(shown, 20u) << name;
    EXPECT_LT(shown, scene.size() - 20) << name;
  }
}

TEST(ParticleCull, ALongerCullThenAShorterOne_EachShowsItsOwn) {
  // The buffers stay from call to call: a shorter list after a longer one, and two views in
  // turn, as the two players' views are drawn.
  WorkerPool two(2);
  const ParticleList::View left = kViews[0].view, right = {150, 0, 768, 384, 512, 0, 1023, 767};
  for (std::size_t n : {70001, 20000, 5}) {
    const std::vector<Particle> scene = Scene(left, n, 3);
    ParticleList list;
    for (const Particle& p : scene) list.AddLast(p);
    for (const ParticleList::View& v : {left, right, left}) {
      const std::vector<Spark> expected = ReferenceCull(scene, v);
      const std::span<const Spark> shown = list.Cull(v, two);
      ASSERT_EQ(shown.size(), expected.size()) << n;
      EXPECT_TRUE(std::equal(shown.begin(), shown.end(), expected.begin(), SameSpark)) << n;
    }
  }
}

}  // namespace
