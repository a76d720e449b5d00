// Wall and whole-process CPU time of a stretch of frames, for the frame benchmarks.
#pragma once

#include <time.h>

#include <chrono>

#include "platform/platform.h"

// Wall and process CPU time, in ms.
struct Cost {
  double wall = 0, cpu = 0;
};

inline void Add(Cost& total, const Cost& c) {
  total.wall += c.wall, total.cpu += c.cpu;
}

class Stopwatch {
 public:
  Stopwatch() : wall_(std::chrono::steady_clock::now()), cpu_(CpuMs()) {}
  Cost Read() const {
    return {
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall_).count(),
        CpuMs() - cpu_};
  }

 private:
  static double CpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
  }
  std::chrono::steady_clock::time_point wall_;
  double cpu_;
};

// What the frame loop does at the least: clear the screen and show it.
inline void EmptyPass() {
  SetViewport(0, 0, DisplayWidth(), DisplayHeight());
  Cls();
  Flip(0);
}

// The empty frame's cost per pass on the open window, over `passes` passes.
inline Cost EmptyFrameCost(int passes) {
  for (int i = 0; i < 20; ++i) EmptyPass();  // warm up
  const Stopwatch watch;
  for (int i = 0; i < passes; ++i) EmptyPass();
  Cost c = watch.Read();
  c.wall /= passes, c.cpu /= passes;
  return c;
}
