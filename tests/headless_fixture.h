// A fresh headless platform and an empty world for each test; MakeWorld builds a match the
// way the program does after the title screen.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "app/match_start.h"
#include "app/menu_input.h"
#include "app/world.h"
#include "game/particle.h"
#include "platform/headless_backend.h"
#include "platform/platform.h"

// Colours as the frame buffer reads back (0xRRGGBB).
inline constexpr Argb kWhite = 0xFFFFFF, kBlack = 0, kBlue = 0x0000FF, kGreen = 0x00FF00,
                      kYellow = 0xFFFF00, kRed = 0xFF0000;

// A rectangle of screen pixels.
struct Box {
  int x, y, width, height;
};

class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto owned = std::make_unique<HeadlessBackend>();
    backend = owned.get();
    UseBackend(std::move(owned));
    ResetWorld();
    SeedRandom(12345);
    ForgetPadUse();
    // Queries for hosts stay on this machine: a broadcast anywhere else leaves it.
    setenv("ORVANDEL_DISCOVERY_BROADCAST", "127.255.255.255", 1);
  }

  // Starts a match as the program does, in a new window on this backend.
  void MakeWorld(int width = 1024, int height = 768, float lifeAttempts = 4) {
    StartMatch({.display = DisplaySize{width, height}, .lifeAttempts = lifeAttempts});
  }

  Argb PixelAt(int x, int y) const { return backend->Canvas().At(x, y) & 0xFFFFFFu; }
  // The box's pixels row by row.
  std::vector<Argb> Pixels(Box b) const {
    std::vector<Argb> out;
    for (int y = b.y; y < b.y + b.height; ++y)
      for (int x = b.x; x < b.x + b.width; ++x) out.push_back(PixelAt(x, y));
    return out;
  }
  int CountColour(Box b, Argb colour) const {
    int n = 0;
    for (Argb p : Pixels(b)) n += p == colour;
    return n;
  }

  // A copy of every live particle, oldest first.
  static std::vector<Particle> AllParticles() {
    std::vector<Particle> all;
    world().match.particleList.ForEach([&](Particle& p) { all.push_back(p); });
    return all;
  }

  HeadlessBackend* backend = nullptr;
};
