/*
 * Keeps the one World behind a pointer, made on first use; ResetWorld replaces it, which
 * invalidates references taken from world().
 */
#include "game/world.h"

#include <memory>

namespace {
std::unique_ptr<World>& Instance() {
  static std::unique_ptr<World> instance = std::make_unique<World>();
  return instance;
}
}  // namespace

World& world() {
  return *Instance();
}

void ResetWorld() {
  Instance() = std::make_unique<World>();
}
