// Asking for memory that is about to be written. An ordinary prefetch brings a line that
// another core also holds (the X server reads every frame shown) in a shared state, and the
// write then waits a second time, for that core to give the line up. Where the processor has
// it, PREFETCHW asks for the line to own at once.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace write_prefetch {

inline bool Supported() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  return __get_cpuid(0x80000001u, &a, &b, &c, &d) != 0 && (c & (1u << 8)) != 0;
#else
  return false;
#endif
}

inline const bool kSupported = Supported();

}  // namespace write_prefetch

// Asks for the line holding `p` to be brought into the cache, ready to be written.
inline void PrefetchForWriting(const void* p) {
#if defined(__x86_64__) || defined(__i386__)
  if (write_prefetch::kSupported) {
    asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(p)));
    return;
  }
#endif
  __builtin_prefetch(p, 1);
}
