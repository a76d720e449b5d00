// Ship motion, damage, death and respawn. Called by the frame loop after the projectiles
// and the players have been updated, before the frame is drawn.
#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/match.h"
#include "game/particle.h"
#include "game/ship.h"
#include "platform/near_sine_cosine.h"
#include "platform/numeric.h"
#include "platform/platform.h"
#include "platform/random_generator.h"
#include "platform/wide_vectors.h"

namespace {

constexpr float kSmokeBelow = 512;
constexpr float kRespawnDelay = 5000;
constexpr int kFireballSparks = 1024;

// Where embers are thrown from: the ship's place and speed, and how far and fast.
struct EmberSource {
  double x, y, xSpeed, ySpeed;
  float radius, speed;
};

// Embers [at, at + m) of f from their draws, raw[0, 7 m), seven each: its place's angle and
// distance, its flight's angle and speed (squared), its life, green and red. Four at a time:
// their places and speeds worked out together (AroundDeg). Always inlined into the plain and
// wide builds (wide_vectors.h).
[[gnu::always_inline]] inline void MakeEmbers(const ParticleList::Fields& f, std::size_t at,
                                              const std::uint32_t* raw, std::size_t m,
                                              const EmberSource& s) {
  constexpr std::size_t kDraws = 7;
  const lanes4::Doubles x0 = {s.x, s.x, s.x, s.x}, y0 = {s.y, s.y, s.y, s.y};
  const lanes4::Doubles xSpeed0 = {s.xSpeed, s.xSpeed, s.xSpeed, s.xSpeed};
  const lanes4::Doubles ySpeed0 = {s.ySpeed, s.ySpeed, s.ySpeed, s.ySpeed};
  for (std::size_t first = 0; first < m; first += 4) {
    const std::size_t lanes = std::min<std::size_t>(4, m - first);
    lanes4::Doubles a{}, r{}, b{}, v{};
    for (std::size_t j = 0; j < lanes; ++j) {
      const std::uint32_t* d = raw + kDraws * (first + j);
      a[j] = RandomGenerator::FloatOf(d[0], 0, 360);
      r[j] = RandomGenerator::FloatOf(d[1], 0, s.radius);
      b[j] = RandomGenerator::FloatOf(d[2], 0, 360);
      const double w = RandomGenerator::FloatOf(d[3], 0, s.speed);
      v[j] = w * w;
    }
    lanes4::Floats x, y, xSpeed, ySpeed;
    AroundDeg(x0, y0, a, r, x, y), AroundDeg(xSpeed0, ySpeed0, b, v, xSpeed, ySpeed);
    for (std::size_t j = 0; j < lanes; ++j) {
      const std::uint32_t* d = raw + kDraws * (first + j);
      const float life = static_cast<float>(RandomGenerator::IntOf(d[4], 1000, 10000));
      const float green = static_cast<float>(RandomGenerator::IntOf(d[5], 0, 63));
      const float red = static_cast<float>(RandomGenerator::IntOf(d[6], 128, 255));
      const std::size_t i = at + first + j;
      f.x[i] = x[j], f.y[i] = y[j], f.xSpeed[i] = xSpeed[j], f.ySpeed[i] = ySpeed[j];
      f.life[i] = f.fullLife[i] = life;
      f.look[i] = {LowByte(red), LowByte(green), 0, 1};
    }
  }
}

void MakeEmbersPlain(const ParticleList::Fields& f, std::size_t at, const std::uint32_t* raw,
                     std::size_t m, const EmberSource& s) {
  MakeEmbers(f, at, raw, m, s);
}
ORVANDEL_WIDE_TARGET void MakeEmbersWide(const ParticleList::Fields& f, std::size_t at,
                                         const std::uint32_t* raw, std::size_t m,
                                         const EmberSource& s) {
  MakeEmbers(f, at, raw, m, s);
}

// `count` glowing sparks thrown from around the ship: the fireball and the smouldering wreck.
// Their numbers are drawn in bulk, a block of sparks at a time, and the sparks written
// straight into the list.
void EmitEmbers(Match& match, const Ship& s, float radius, float speed, int count) {
  constexpr std::size_t kDraws = 7, kBlock = 128;
  if (count <= 0) return;
  const std::size_t n = static_cast<std::size_t>(count);
  const ParticleList::Fields f = match.particleList.Extend(n);
  const EmberSource source{s.xValue, s.yValue, s.xSpeed, s.ySpeed, radius, speed};
  const bool wide = WideVectors();
  std::uint32_t raw[kDraws * kBlock];
  for (std::size_t block = 0; block < n; block += kBlock) {
    const std::size_t m = std::min(kBlock, n - block);
    match.random.Fill(raw, kDraws * m);
    if (wide)
      MakeEmbersWide(f, block, raw, m, source);
    else
      MakeEmbersPlain(f, block, raw, m, source);
  }
}

// The visible pixels of a picture turned as TurnImage turns it, as offsets from the turn's
// centre and colours, in the pixmap's row order.
struct ShatterPixel {
  std::int32_t dx, dy;
  std::uint32_t colour;  // 0xRRGGBB, never 0
};

struct ShatterShape {
  std::uint64_t image = 0;  // the picture's id
  const Argb* pixels = nullptr;
  int width = 0, height = 0;
  float handleX = 0, handleY = 0;
  std::uint32_t angleBits = 0;
  std::vector<ShatterPixel> visible;
};

std::vector<ShatterPixel> VisiblePixels(const TImage& image, float angle, int n) {
  const TPixmap turned = TurnImage(image, 0, angle, n);
  const int h = n / 2;
  std::vector<ShatterPixel> visible;
  for (int py = 0; py < turned.height; ++py)
    for (int px = 0; px < turned.width; ++px) {
      const std::uint32_t c = ReadPixel(turned, px, py) & 0xFFFFFFu;
      if (c != 0) visible.push_back({px - h, py - h, c});
    }
  return visible;
}

// A ship breaks up at the angle it had; a match's pictures keep their pixels while they
// keep their ids, so the shapes of the last few (picture, angle) pairs are kept for the
// next break-up that asks again. Small pictures only: a shape holds every visible pixel.
const std::vector<ShatterPixel>& ShapeOf(const TImage& image, float angle, int n,
                                         std::vector<ShatterPixel>& unkept) {
  constexpr int kKeptUpTo = 256;  // n, the turned picture's side
  constexpr std::size_t kKept = 4;
  if (image.id == 0 || n > kKeptUpTo) return unkept = VisiblePixels(image, angle, n);
  thread_local std::array<ShatterShape, kKept> kept;
  thread_local std::size_t next = 0;
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(angle);
  const Argb* pixels = image.frames[0].data();
  for (const ShatterShape& shape : kept)
    if (shape.image == image.id && shape.pixels == pixels && shape.width == image.width &&
        shape.height == image.height && shape.handleX == image.handleX &&
        shape.handleY == image.handleY && shape.angleBits == bits)
      return shape.visible;
  ShatterShape& shape = kept[next];
  next = (next + 1) % kKept;
  shape = {image.id,      pixels,        image.width, image.height,
           image.handleX, image.handleY, bits,        VisiblePixels(image, angle, n)};
  return shape.visible;
}

// The ship's picture, turned as the ship is, bursts into one spark per visible pixel, in the
// turned picture's row order; each draws its speed's factor and then its life.
void ShatterPicture(Match& match, const Ship& s) {
  if (s.image == nullptr || !s.image->HasFrame(0)) return;
  const int m = std::max(s.image->width, s.image->height);
  const int n = SaturateToInt(std::ceil(m * std::sqrt(2.0)));
  std::vector<ShatterPixel> unkept;
  const std::vector<ShatterPixel>& visible = ShapeOf(*s.image, s.angleValue, n, unkept);
  const ParticleList::Fields f = match.particleList.Extend(visible.size());
  constexpr std::size_t kBlock = 256;
  std::uint32_t raw[2 * kBlock];
  for (std::size_t block = 0; block < visible.size(); block += kBlock) {
    const std::size_t count = std::min(kBlock, visible.size() - block);
    match.random.Fill(raw, 2 * count);
    for (std::size_t j = 0; j < count; ++j) {
      const std::size_t i = block + j;
      const ShatterPixel& p = visible[i];
      const double dx = p.dx, dy = p.dy;
      double k = RandomGenerator::FloatOf(raw[2 * j], 0, 2);
      k = k * k * k * k;
      double life = RandomGenerator::FloatOf(raw[2 * j + 1], 10, 100);
      life *= life;
      f.x[i] = static_cast<float>(s.xValue + dx), f.y[i] = static_cast<float>(s.yValue + dy);
      f.xSpeed[i] = static_cast<float>(s.xSpeed + dx * k);
      f.ySpeed[i] = static_cast<float>(s.ySpeed + dy * k);
      f.life[i] = f.fullLife[i] = static_cast<float>(life);
      f.look[i] = {static_cast<std::uint8_t>(p.colour >> 16),
                   static_cast<std::uint8_t>(p.colour >> 8), static_cast<std::uint8_t>(p.colour),
                   1};
    }
  }
}

void Die(Match& match, Ship& s) {
  s.lifePoints = 0;
  if (s.lifeAttempts > INT_MIN) --s.lifeAttempts;
  s.isAlive = 0;
  s.respawnTimeout = kRespawnDelay;
  EmitEmbers(match, s, s.size / 2, 100, kFireballSparks);
  ShatterPicture(match, s);
  match.events.push_back({GameEventKind::kShipBreaks, s.number, s.xValue, s.yValue, 1});
}

void Respawn(Ship& s) {
  const ShipDrive& d = kRespawnDrive;
  s.Remake(s.name, s.number, ShipStartX(s.number), kShipStartY, kShipStartAngle, d.acceleration,
           d.angleAccel, d.speedMax, s.image, kShipLifePoints);
}

}  // namespace

void Ship::damage(Match& match, float amount, float x, float y) {
  lifePoints = static_cast<float>(static_cast<double>(lifePoints) - amount);
  Particle::makeExplosion(match, static_cast<float>(amount / 4.0), x, y, xSpeed, ySpeed);
}

void Ship::update(Match& match, float frameTime) {
  const double t = frameTime;
  ammo[kRockets] = static_cast<float>(ammo[kRockets] + t / 10000);
  if (ammo[kRockets] > ammoMax[kRockets]) ammo[kRockets] = ammoMax[kRockets];
  ammo[kBombs] = static_cast<float>(ammo[kBombs] + t / ammoUseTimeMax[kBombs]);
  if (ammo[kBombs] > ammoMax[kBombs]) ammo[kBombs] = ammoMax[kBombs];

  xValue = static_cast<float>(xValue + xSpeed * t / 1000);
  yValue = static_cast<float>(yValue + ySpeed * t / 1000);
  angleValue = static_cast<float>(angleValue + angleSpeed * t / 1000);

  if (isAlive != 0) {
    if (lifePoints < kSmokeBelow)
      Particle::makeExplosion(match, static_cast<float>(t / 5), xValue, yValue, xSpeed, ySpeed);
    if (lifePoints > 0) return;
    // A ship that dies is a wreck for the rest of this update too.
    Die(match, *this);
  }

  // A wreck takes no more harm, drifts on, smoulders and comes back while lives remain.
  lifePoints = 0;
  respawnTimeout = static_cast<float>(respawnTimeout - t);
  if (respawnTimeout <= 0) {
    if (lifeAttempts > 0) {
      Respawn(*this);
      match.events.push_back({GameEventKind::kRespawn, number, xValue, yValue, 1});
    }
    return;
  }
  // The frame keeps effectLevel within 0..1: one ember per frame, two at full effects.
  const int extra = std::min(SaturateToInt(match.effectLevel), 1);
  EmitEmbers(match, *this, size / 8, 8, extra + 1);
}

void Ship::updateList(Match& match, float frameTime) {
  match.shipList.ForEach([&](Ship& s) { s.update(match, frameTime); });
}
