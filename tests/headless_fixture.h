// A fresh headless platform and an empty world for each test; MakeWorld builds a match the
// way the program does after the title screen.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "app/setup.h"
#include "app/title_screen.h"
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

  // Opens a window and builds the world with the drawing settings the title screen leaves.
  void MakeWorld(int width = 1024, int height = 768, float lifeAttempts = 4) {
    OpenDisplay(width, height, 0, 60, 0);
    ApplyMatchDrawingSettings();
    SetupWorld(lifeAttempts);
  }

  Argb PixelAt(int x, int y) const { return backend->Canvas().At(x, y) & 0xFFFFFFu; }

  HeadlessBackend* backend = nullptr;
};
