// Real time in whole ms from a clock that never goes back: for waits that must not follow
// the game's clock (which a test may hold still), such as a network's timeouts.
#pragma once

#include <chrono>
#include <cstdint>

inline std::int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
