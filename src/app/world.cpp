/*
 * Owns the one World, built on first use and replaced whole on reset.
 */
#include "app/world.h"

#include <memory>

#include "platform/platform.h"

namespace {
std::unique_ptr<World>& Instance() {
  static std::unique_ptr<World> instance;
  return instance;
}
}  // namespace

World& world() {
  if (!Instance()) ResetWorld();
  return *Instance();
}

void ResetWorld() {
  auto next = std::make_unique<World>();
  next->match.random = CurrentRandomGenerator();
  UseRandomGenerator(&next->match.random);
  // Last, because the generator copied above may live in the old world.
  Instance() = std::move(next);
}
