// A fresh headless platform and an empty world for each test; MakeWorld builds a match the
// way the program does after the title screen.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "app/match_start.h"
#include "game/world.h"
#include "platform/headless_backend.h"
#include "platform/platform.h"

class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto owned = std::make_unique<HeadlessBackend>();
    backend = owned.get();
    UseBackend(std::move(owned));
    ResetWorld();
    SeedRandom(12345);
  }

  // Starts a match as the program does, in a new window on this backend.
  void MakeWorld(int width = 1024, int height = 768, float lifeAttempts = 4) {
    StartMatch({.display = DisplaySize{width, height}, .lifeAttempts = lifeAttempts});
  }

  Argb PixelAt(int x, int y) const { return backend->Canvas().At(x, y) & 0xFFFFFFu; }

  HeadlessBackend* backend = nullptr;
};
