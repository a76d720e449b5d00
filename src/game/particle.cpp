#include "game/particle.h"

#include <algorithm>
#include <cmath>

#include "game/player.h"
#include "game/world.h"
#include "platform/numeric.h"
#include "platform/platform.h"

namespace {
// Bursts double only at the very top of the detail budget.
int BurstFactor() {
  return std::max(1, world().detailLevel / 32768);
}

// One burst never exceeds this many sparks, so a frame time of hours cannot stall the game
// or exhaust memory; ordinary bursts are thousands of times smaller.
constexpr int kMaxBurst = 1 << 18;

int BurstSize(float count, int factor) {
  return std::clamp(SaturateToInt(static_cast<double>(count) * factor), -1, kMaxBurst);
}
}  // namespace

Particle Particle::Create(float x, float y, float xSpeed, float ySpeed, float r, float g, float b,
                          float life, std::uint8_t cp) {
  Particle p;
  p.xValue = x, p.yValue = y, p.xSpeed = xSpeed, p.ySpeed = ySpeed;
  p.colorR = LowByte(r), p.colorG = LowByte(g), p.colorB = LowByte(b);
  p.tm = p.al = life;
  p.cp = cp;
  return p;
}

int Particle::makeExplosion(float count, float x, float y, float xSpeed, float ySpeed) {
  const int factor = BurstFactor();
  const int n = BurstSize(count, factor);
  const double life = 1000.0 * std::sqrt(std::sqrt(static_cast<double>(count)));
  const int lifeMin = SaturateToInt(life), lifeMax = SaturateToInt(2 * life);
  TList<Particle>& particles = world().particleList;
  for (long long i = 0; i <= n; ++i) {
    double a1 = RandomFloat(0, 360), r1 = RandomFloat(0, 4);
    double a2 = RandomFloat(0, 360), s = RandomFloat(0, 63);
    float l = static_cast<float>(RandomInt(lifeMin, lifeMax));
    float red = static_cast<float>(RandomInt(127, 255));
    particles.AddLast(Create(static_cast<float>(x + CosDeg(a1) * r1),
                             static_cast<float>(y + SinDeg(a1) * r1),
                             static_cast<float>(xSpeed + CosDeg(a2) * s),
                             static_cast<float>(ySpeed + SinDeg(a2) * s), red, 0, 0, l, 1));
  }
  return 0;
}

int Particle::makeAcceleration(float count, float x, float y, float xSpeed, float ySpeed,
                               float angle) {
  const int factor = BurstFactor();
  const int n = BurstSize(count, factor);
  TList<Particle>& particles = world().particleList;
  for (long long i = 0; i <= n; ++i) {
    double a = angle + static_cast<double>(RandomFloat(-2, 2));
    double s = RandomFloat(16, 1024);
    float life = static_cast<float>(RandomInt(100, 600) * factor);
    float blue = static_cast<float>(RandomInt(128, 255));
    float green = static_cast<float>(RandomInt(128, 255));
    float red = static_cast<float>(RandomInt(128, 255));
    particles.AddLast(Create(x, y, static_cast<float>(xSpeed - CosDeg(a) * s),
                             static_cast<float>(ySpeed - SinDeg(a) * s), red, green, blue, life,
                             0));
  }
  return 0;
}

int Particle::update(float dt) {
  xValue = static_cast<float>(xValue + static_cast<double>(xSpeed) * dt / 1000);
  yValue = static_cast<float>(yValue + static_cast<double>(ySpeed) * dt / 1000);
  al -= dt;
  if (cp != 0 && RandomInt(0, 127) == 0 && xSpeed != 0 && ySpeed != 0)
    world().particleList.AddLast(Create(xValue, yValue, 0, 0, colorR, colorG, colorB, al / 2, 0));
  return 0;
}

int Particle::draw(const Player& player) {
  if (const auto p = player.viewPoint(xValue, yValue)) {
    SetAlpha(al / tm);
    SetColor(colorR, colorG, colorB);
    Plot(static_cast<float>(p->x), static_cast<float>(p->y));
  }
  return 0;
}

int Particle::drawList(TList<Particle>& list, const Player& player) {
  list.ForEach([&](Particle& p) { p.draw(player); });
  return 0;
}

int Particle::updateList(TList<Particle>& list, float dt) {
  list.ForEach([&](Particle& p) {
    if (p.al < 0)
      list.Remove(p);
    else
      p.update(dt);
  });
  return 0;
}
