// Helpers for long headless matches: a fresh program after the title screen, the players'
// fourteen keys held from a bit mask, the two pads held in given states, seeded random key
// and pad changes, a digest of the world and the process's memory use.
#pragma once

#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <type_traits>

#include "app/frame_loop.h"
#include "app/match_start.h"
#include "app/world.h"
#include "game/state_hash.h"
#include "platform/headless_backend.h"
#include "platform/platform.h"

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime; GCC ships no header for it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace soak {

// A headless backend that rasterizes only the frames a test asks for. On the others every
// drawing call still goes through the platform layer, which clips and converts it, and
// stops at the frame buffer; a long run then costs minutes instead of an hour.
class SampledCanvasBackend : public HeadlessBackend {
 public:
  bool rasterize = true;
  long long skipped = 0;  // drawing calls not rasterized

  void Clear(const Rect& viewport, Rgb color) override {
    if (rasterize) return HeadlessBackend::Clear(viewport, color);
    ++skipped;
  }
  void Point(int x, int y, const DrawState& state) override {
    if (rasterize) return HeadlessBackend::Point(x, y, state);
    ++skipped;
  }
  void Points(const Spark* sparks, std::size_t count, const DrawState& state) override {
    if (rasterize) return HeadlessBackend::Points(sparks, count, state);
    skipped += static_cast<long long>(count);  // one call per point, as Plot made them
  }
  void SolidRect(double width, double height, const Placement& p, const DrawState& state) override {
    if (rasterize) return HeadlessBackend::SolidRect(width, height, p, state);
    ++skipped;
  }
  void Image(const TImage& image, int frame, const Placement& p, const DrawState& state) override {
    if (rasterize) return HeadlessBackend::Image(image, frame, p, state);
    ++skipped;
  }
};

// A new headless backend (a plain one unless given) and world, the generator seeded, a
// window opened and the match built as the program does once the title screen is done.
inline HeadlessBackend& StartMatch(std::uint32_t seed, int width, int height, float lifeAttempts,
                                   std::uint32_t clock = 100000,
                                   std::unique_ptr<HeadlessBackend> owned = nullptr) {
  if (!owned) owned = std::make_unique<HeadlessBackend>();
  HeadlessBackend& backend = *owned;
  backend.SetClock(clock);
  ::StartMatch({.backend = std::move(owned),
                .seed = seed,
                .display = DisplaySize{width, height},
                .lifeAttempts = lifeAttempts});
  return backend;
}

constexpr int kKeysPerPlayer = 7;
constexpr int kKeyCount = 2 * kKeysPerPlayer;
using KeyMask = std::uint16_t;  // bit i: key i of PlayerKeys()

// Thrust, centering, turn anticlockwise, turn clockwise, laser, rocket, bomb of player 1,
// then the same of player 2, as the players' records hold them.
inline std::array<int, kKeyCount> PlayerKeys() {
  std::array<int, kKeyCount> codes{};
  const Player* players[2] = {&PlayerOf(ShipA()), &PlayerOf(ShipB())};
  for (int i = 0; i < 2; ++i) {
    const Player& p = *players[i];
    const std::uint8_t keys[kKeysPerPlayer] = {p.keyAccel,     p.keyDecel, p.keyRotateACW,
                                               p.keyRotateCCW, p.keyLazer, p.keyRockets,
                                               p.keyBombs};
    for (int k = 0; k < kKeysPerPlayer; ++k) codes[i * kKeysPerPlayer + k] = keys[k];
  }
  return codes;
}

// Presses and releases keys on the headless keyboard so that exactly a mask's keys are held.
class Keyboard {
 public:
  explicit Keyboard(HeadlessBackend& backend) : backend_(backend), codes_(PlayerKeys()) {}
  void Hold(KeyMask mask) {
    for (int i = 0; i < kKeyCount; ++i) {
      const KeyMask bit = static_cast<KeyMask>(1u << i);
      if ((mask & bit) == (held_ & bit)) continue;
      if (mask & bit)
        backend_.Press(codes_[i]);
      else
        backend_.Release(codes_[i]);
    }
    held_ = mask;
  }

 private:
  HeadlessBackend& backend_;
  std::array<int, kKeyCount> codes_;
  KeyMask held_ = 0;
};

// Each player holds a random set of their keys and picks a new one every 150 to 600 ms of
// game time. Only raw mt19937 output is used, so the sequence is the same everywhere.
class RandomKeys {
 public:
  explicit RandomKeys(std::uint32_t seed) : rng_(seed) {}

  KeyMask At(std::int64_t gameTime) {
    for (int p = 0; p < 2; ++p) {
      if (gameTime < next_[p]) continue;
      const int shift = p * kKeysPerPlayer;
      mask_ = static_cast<KeyMask>((mask_ & ~(0x7Fu << shift)) | (Draw() << shift));
      next_[p] = gameTime + 150 + static_cast<std::int64_t>(rng_() % 451);
    }
    return mask_;
  }

 private:
  unsigned Draw() {
    // Per cent chance of each key being held: thrust, centering, turns, laser, rocket, bomb.
    static constexpr unsigned kChance[kKeysPerPlayer] = {30, 25, 35, 35, 50, 25, 20};
    unsigned bits = 0;
    for (int k = 0; k < kKeysPerPlayer; ++k)
      if (rng_() % 100 < kChance[k]) bits |= 1u << k;
    return bits;
  }

  std::mt19937 rng_;
  KeyMask mask_ = 0;
  std::int64_t next_[2] = {0, 0};
};

// What both pads hold in a frame: pad i is the one connected for player i + 1.
using PadFrame = std::array<PadState, 2>;

// Connects, disconnects, presses, releases and moves the two headless pads so that they
// hold exactly a frame's states. A pad connected again gets a new id, as a real one does.
class Pads {
 public:
  explicit Pads(HeadlessBackend& backend) : backend_(backend) {}
  void Hold(const PadFrame& frame) {
    for (int i = 0; i < 2; ++i) {
      PadState& held = held_[i];
      const PadState& want = frame[i];
      if (held.connected && !want.connected) backend_.DisconnectPad(ids_[i]);
      if (!want.connected) {
        held = PadState{};
        continue;
      }
      if (!held.connected) {
        ids_[i] = nextId_++;
        backend_.ConnectPad(ids_[i], i == 0 ? "replay pad 1" : "replay pad 2");
        held = PadState{};
        held.connected = true;
      }
      for (int b = 0; b < kPadButtonCount; ++b) {
        const auto button = static_cast<PadButton>(b);
        if (want.Held(button) != held.Held(button))
          backend_.PadButtonEvent(ids_[i], b, want.Held(button));
      }
      for (int a = 0; a < kPadAxisCount; ++a)
        if (want.axes[a] != held.axes[a]) backend_.MovePadAxis(ids_[i], a, want.axes[a]);
      held = want;
    }
  }

 private:
  HeadlessBackend& backend_;
  PadFrame held_{};
  int ids_[2] = {0, 0};
  int nextId_ = 100;
};

// Both pads connected, each pressing a random set of the layout's flying buttons and
// holding its sticks and triggers anywhere, changed every 150 to 600 ms of game time; pad 1
// is unplugged now and then for a while. Only raw mt19937 output is used. With `idle` the
// pads press nothing and keep every stick and trigger short of half way: they ask nothing.
class RandomPads {
 public:
  explicit RandomPads(std::uint32_t seed, bool idle = false) : rng_(seed), idle_(idle) {}

  PadFrame At(std::int64_t gameTime) {
    for (int p = 0; p < 2; ++p) {
      if (gameTime < next_[p]) continue;
      PadState& pad = frame_[p];
      pad.connected = idle_ || p == 1 || rng_() % 100 >= 8;
      pad.buttons = 0;
      // Back toggles the help and Start does nothing in a match; the rest fly.
      static constexpr PadButton kFlying[] = {PadButton::kA,
                                              PadButton::kB,
                                              PadButton::kX,
                                              PadButton::kY,
                                              PadButton::kLeftShoulder,
                                              PadButton::kRightShoulder,
                                              PadButton::kDpadUp,
                                              PadButton::kDpadDown,
                                              PadButton::kDpadLeft,
                                              PadButton::kDpadRight};
      for (PadButton b : kFlying)
        if (!idle_ && rng_() % 100 < 15)
          pad.buttons |= static_cast<std::uint16_t>(1u << static_cast<int>(b));
      for (auto& axis : pad.axes) {
        const std::uint32_t r = rng_();
        axis = static_cast<std::int16_t>(idle_ ? static_cast<int>(r % 32767) - 16383
                                               : static_cast<int>(r % 65536) - 32768);
      }
      next_[p] = gameTime + 150 + static_cast<std::int64_t>(rng_() % 451);
    }
    return frame_;
  }

 private:
  std::mt19937 rng_;
  bool idle_;
  PadFrame frame_{};
  std::int64_t next_[2] = {0, 0};
};

// A moment of a headless program: the match, the readouts the frame loop paces by, and the
// clock. Restored, the next frame pass plays as it did from that moment.
struct Moment {
  Match match;
  Readouts readouts;
  std::uint32_t clock = 0;
};
inline Moment Save(HeadlessBackend& backend) {
  return {world().match, world().readouts, backend.Ticks()};
}
inline void Restore(const Moment& moment, HeadlessBackend& backend) {
  world().match = moment.match;
  world().readouts = moment.readouts;
  backend.SetClock(moment.clock);
}

// Everything that moves in a match: the clocks and settings, every field of both ships,
// every projectile and every particle in list order, and optionally the frame buffer.
inline std::uint64_t WorldDigest(const HeadlessBackend* frameBuffer = nullptr) {
  World& w = world();
  StateHash d;
  d.Add(w.match.gameTime), d.Add(w.match.frameTime), d.Add(w.readouts.lastFrameTime),
      d.Add(w.match.detailLevel);
  d.Add(w.match.effectLevel), d.Add(w.match.timeScale), d.Add(w.readouts.showHelp);
  const Ship* ships[2] = {&ShipA(), &ShipB()};
  for (const Ship* s : ships) {
    d.Add(s->xValue), d.Add(s->yValue), d.Add(s->angleValue);
    d.Add(s->xSpeed), d.Add(s->ySpeed), d.Add(s->angleSpeed);
    d.Add(s->lifePoints), d.Add(s->lifeAttempts), d.Add(s->isAlive), d.Add(s->respawnTimeout);
    d.Add(s->ammo), d.Add(s->ammoUseTime);
  }
  d.Add(w.match.ammoList.Count());
  w.match.ammoList.ForEach([&](Ammo& a) {
    const int source = a.sourceShip == ships[0]->number   ? 1
                       : a.sourceShip == ships[1]->number ? 2
                                                          : 0;
    d.Add(a.ammoType), d.Add(a.xValue), d.Add(a.yValue), d.Add(a.xSpeed), d.Add(a.ySpeed);
    d.Add(a.angleValue), d.Add(a.lifePoints), d.Add(source);
  });
  d.Add(w.match.particleList.Count());
  w.match.particleList.ForEach([&](Particle& p) {
    d.Add(p.xValue), d.Add(p.yValue), d.Add(p.xSpeed), d.Add(p.ySpeed), d.Add(p.life);
    d.Add(p.fullLife), d.Add(p.colorR), d.Add(p.colorG), d.Add(p.colorB), d.Add(p.shedsTrail);
  });
  if (frameBuffer != nullptr) {
    const SoftwareCanvas& c = frameBuffer->Canvas();
    for (int y = 0; y < c.Height(); ++y)
      for (int x = 0; x < c.Width(); ++x) d.Add(c.At(x, y));
  }
  return d.Value();
}

// Bytes the program holds on the heap now (not counting freed blocks the allocator keeps).
inline std::size_t LiveHeapBytes() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
#endif
}

// Resident set size from /proc/self/statm; 0 where it cannot be read.
inline std::size_t ResidentBytes() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  unsigned long size = 0, resident = 0;
  const int read = std::fscanf(f, "%lu %lu", &size, &resident);
  std::fclose(f);
  if (read != 2) return 0;
  return static_cast<std::size_t>(resident) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace soak
