// The particle store against the straightforward code it replaces: one object per particle
// in a linked list, updated and drawn one by one. Same random draws, same particles in the
// same order, same pixels.
#include <cmath>
#include <cstring>
#include <list>
#include <vector>

#include "game/particle_list.h"
#include "headless_fixture.h"
#include "platform/numeric.h"

namespace {

// --- The straightforward code ------------------------------------------------------------

// A list walk finds the next element before it handles the current one; an element
// appended meanwhile is visited unless it was appended while the last one was handled.
void ReferenceUpdate(std::list<Particle>& list, float dt) {
  for (auto it = list.begin(); it != list.end();) {
    const auto next = std::next(it);
    const bool last = next == list.end();
    Particle& p = *it;
    if (p.life < 0) {
      list.erase(it);
    } else {
      p.xValue = static_cast<float>(p.xValue + static_cast<double>(p.xSpeed) * dt / 1000);
      p.yValue = static_cast<float>(p.yValue + static_cast<double>(p.ySpeed) * dt / 1000);
      p.life -= dt;
      if (p.shedsTrail != 0 && RandomInt(0, 127) == 0 && p.xSpeed != 0 && p.ySpeed != 0) {
        list.push_back(Particle::Create(p.xValue, p.yValue, 0, 0, p.colorR, p.colorG, p.colorB,
                                        p.life / 2, 0));
      }
    }
    if (last) break;
    it = next;
  }
}

void ReferenceDraw(const std::list<Particle>& list, const Camera& player) {
  for (const Particle& p : list) {
    const int sx = SaturateToInt(player.convertX(p.xValue));
    const int sy = SaturateToInt(player.convertY(p.yValue));
    if (!player.insideView(sx, sy)) continue;
    SetAlpha(p.life / p.fullLife);
    SetColor(p.colorR, p.colorG, p.colorB);
    Plot(static_cast<float>(sx), static_cast<float>(sy));
  }
}

// --- Comparison ----------------------------------------------------------------------------

bool SameBits(const Particle& a, const Particle& b) {
  return std::memcmp(&a.xValue, &b.xValue, sizeof(float)) == 0 &&
         std::memcmp(&a.yValue, &b.yValue, sizeof(float)) == 0 &&
         std::memcmp(&a.xSpeed, &b.xSpeed, sizeof(float)) == 0 &&
         std::memcmp(&a.ySpeed, &b.ySpeed, sizeof(float)) == 0 &&
         std::memcmp(&a.life, &b.life, sizeof(float)) == 0 &&
         std::memcmp(&a.fullLife, &b.fullLife, sizeof(float)) == 0 && a.colorR == b.colorR &&
         a.colorG == b.colorG && a.colorB == b.colorB && a.shedsTrail == b.shedsTrail;
}

std::vector<Particle> Contents(ParticleList& list) {
  std::vector<Particle> all;
  list.ForEach([&](Particle& p) { all.push_back(p); });
  return all;
}

// Index of the first particle that differs, or -1 when both hold the same.
long FirstDifference(const std::vector<Particle>& a, const std::list<Particle>& b) {
  if (a.size() != b.size()) return static_cast<long>(std::min(a.size(), b.size()));
  long i = 0;
  for (const Particle& p : b) {
    if (!SameBits(a[static_cast<size_t>(i)], p)) return i;
    ++i;
  }
  return -1;
}

struct Frame {
  std::vector<Particle> particles;
  std::vector<Argb> pixels;
};

class ParticleStoreTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    MakeWorld();
  }

  void DrawViews(bool reference, const std::list<Particle>& ref) {
    SetViewport(0, 0, world().scenery.screenWidth, world().scenery.screenHeight);
    SetClsColor(20, 30, 40);
    Cls();
    SetBlend(3);
    world().match.playerList.ForEach([&](Player& p) {
      SetViewport(SaturateToInt(p.viewportX1), SaturateToInt(p.viewportY1),
                  SaturateToInt(p.viewportXD), SaturateToInt(p.viewportYD));
      const Camera view = p.camera(*world().match.FindShip(p.shipNumber));
      if (reference)
        ReferenceDraw(ref, view);
      else
        Particle::drawList(world().match.particleList, view);
    });
  }

  // Runs the scene through the store (reference false) or the straightforward code, with
  // the same seed and frame times, keeping every frame's particles and pixels.
  // Draws every `drawEvery`-th frame.
  std::vector<Frame> Run(const std::vector<Particle>& scene, const std::vector<float>& dts,
                         bool reference, size_t drawEvery = 1) {
    SeedRandom(99);
    world().match.particleList.Clear();
    std::list<Particle> ref(scene.begin(), scene.end());
    for (const Particle& p : scene) world().match.particleList.AddLast(p);
    std::vector<Frame> frames;
    for (float dt : dts) {
      Frame f;
      if (reference) {
        ReferenceUpdate(ref, dt);
        f.particles.assign(ref.begin(), ref.end());
      } else {
        Particle::updateList(world().match.particleList, world().match.random, dt);
        f.particles = Contents(world().match.particleList);
      }
      if (frames.size() % drawEvery == 0) {
        DrawViews(reference, ref);
        f.pixels.assign(backend->Canvas().Pixels().begin(), backend->Canvas().Pixels().end());
      }
      frames.push_back(std::move(f));
    }
    return frames;
  }

  void ExpectSameRuns(const std::vector<Particle>& scene, const std::vector<float>& dts,
                      size_t drawEvery = 1) {
    const std::vector<Frame> store = Run(scene, dts, false, drawEvery);
    const std::vector<Frame> reference = Run(scene, dts, true, drawEvery);
    ASSERT_EQ(store.size(), reference.size());
    for (size_t f = 0; f < store.size(); ++f) {
      const std::list<Particle> ref(reference[f].particles.begin(), reference[f].particles.end());
      ASSERT_EQ(FirstDifference(store[f].particles, ref), -1) << "frame " << f;
      ASSERT_TRUE(store[f].pixels == reference[f].pixels) << "frame " << f;
    }
  }

  // Where a particle must be in the world to land on screen pixel (sx, sy) of player 1.
  float WorldX(double sx) const {
    const Player& p = *world().match.playerList.First();
    return static_cast<float>(sx - p.viewportX0 + ShipA().xValue);
  }
  float WorldY(double sy) const {
    const Player& p = *world().match.playerList.First();
    return static_cast<float>(sy - p.viewportY0 + ShipA().yValue);
  }
};

TEST_F(ParticleStoreTest, OverlappingSparksWithDifferentAlphasGiveTheSamePixels) {
  std::vector<Particle> scene;
  // A stack of sparks on the same few pixels, in different colours and fading at different
  // rates, so the order of blending shows.
  for (int i = 0; i < 40; ++i) {
    const float x = WorldX(200 + i % 3), y = WorldY(150 + i % 2);
    scene.push_back(
        Particle::Create(x, y, 0, 0, 40 + i * 5, 255 - i * 6, (i * 37) % 256, 200 + 50 * i, 0));
    scene.back().life = scene.back().fullLife * static_cast<float>((i % 7) + 1) / 7;
  }
  // Zero and negative lives, a life above its full life: drawn as nothing, removed, opaque.
  scene.push_back(Particle::Create(WorldX(201), WorldY(150), 0, 0, 255, 255, 255, 0, 0));
  scene.push_back(Particle::Create(WorldX(202), WorldY(151), 0, 0, 255, 255, 255, -0.5f, 0));
  scene.push_back(Particle::Create(WorldX(203), WorldY(152), 0, 0, 9, 99, 199, 100, 0));
  scene.back().fullLife = 50;
  ExpectSameRuns(scene, {16, 16, 17, 0, 33, 16, 100, 16, 16, 250});
}

TEST_F(ParticleStoreTest, SparksAtTheViewEdgesAreCulledTheSameWay) {
  const Player& p1 = *world().match.playerList.First();
  const Player& p2 = *world().match.playerList.Last();
  std::vector<Particle> scene;
  const double xs[] = {p1.viewportX1 - 1,
                       p1.viewportX1,
                       p1.viewportX1 + 0.5,
                       p1.viewportX1 + 1,
                       p1.viewportX2 - 1,
                       p1.viewportX2 - 0.25,
                       p1.viewportX2,
                       p1.viewportX2 + 1,
                       p2.viewportX1 + 1,
                       p2.viewportX2 - 1,
                       -0.5,
                       1e12};
  const double ys[] = {
      p1.viewportY1 - 1, p1.viewportY1, p1.viewportY1 + 1, p1.viewportY0, p1.viewportY2 - 1,
      p1.viewportY2,     -1e12};
  for (double sx : xs)
    for (double sy : ys)
      scene.push_back(Particle::Create(WorldX(sx), WorldY(sy), 0, 0, 255, 200, 100, 1000, 0));
  // Undefined and infinite positions and lives go through the same conversions.
  scene.push_back(Particle::Create(NAN, WorldY(100), 0, 0, 255, 0, 0, 1000, 0));
  scene.push_back(Particle::Create(WorldX(100), INFINITY, 0, 0, 255, 0, 0, 1000, 0));
  scene.push_back(Particle::Create(WorldX(101), WorldY(101), NAN, 0, 255, 0, 0, NAN, 1));
  scene.push_back(Particle::Create(WorldX(102), WorldY(102), 0, 0, 255, 0, 0, INFINITY, 0));
  ExpectSameRuns(scene, {0, 16, 16});
}

TEST_F(ParticleStoreTest, ExplosionsShedTrailsAndDieOutTheSameWay) {
  // Real bursts from the emitters, moving through and out of both views.
  const Player& p1 = *world().match.playerList.First();
  world().match.particleList.Clear();
  Particle::makeExplosion(world().match, 128, WorldX(p1.viewportX0), WorldY(p1.viewportY0), 40,
                          -20);
  Particle::makeExplosion(world().match, 5, WorldX(p1.viewportX2 - 3), WorldY(p1.viewportY0), 0, 0);
  Particle::makeAcceleration(world().match, 30, WorldX(300), WorldY(300), 0, 0, 45);
  Particle::makeExplosion(world().match, 0, WorldX(100), WorldY(100), 0, 0);
  const std::vector<Particle> scene = Contents(world().match.particleList);
  std::vector<float> dts(400, 16);
  dts[50] = 0, dts[51] = 1, dts[120] = 250, dts[121] = 17;
  ExpectSameRuns(scene, dts, 7);
  EXPECT_GT(scene.size(), 150u);
}

TEST_F(ParticleStoreTest, TrailShedByTheLastParticleIsLeftForTheNextWalk) {
  // With one or a few trail-shedding particles, the last one often sheds while no trail came
  // before it in the walk: that trail waits a frame before it is first updated.
  for (int n = 1; n <= 3; ++n) {
    std::vector<Particle> scene;
    for (int i = 0; i < n; ++i)
      scene.push_back(Particle::Create(WorldX(100 + i), WorldY(100), 3, 4, 200, 100, 50, 40000, 1));
    const std::vector<float> dts(1500, 16);
    ExpectSameRuns(scene, dts, 500);
    const std::vector<Frame> frames = Run(scene, dts, false, 1500);
    EXPECT_GT(frames.back().particles.size(), scene.size() + 5) << n;  // trails were shed
  }
}

}  // namespace
