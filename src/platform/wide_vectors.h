// The long loops of the rules' numbers (the generator's refills, the sparks' places and
// speeds) are built twice: for the x86-64 baseline, whose vector registers hold two doubles
// or four words, and for processors with AVX2, whose registers hold twice as many. Both are
// the same C++ and give the same bits: integer operations, and IEEE arithmetic that rounds
// each operation one way in either instruction set (the build turns off fused multiply-add
// contraction, and AVX2 alone brings no fused instruction). Which one runs is decided by the
// processor, once.
//
// A wide function is a plain one's body, always inlined into a twin that carries
// ORVANDEL_WIDE_TARGET; the caller picks the twin with WideVectors().
#pragma once

#include <atomic>

#if defined(__x86_64__)
#define ORVANDEL_WIDE_TARGET [[gnu::target("avx2")]]
#else
#define ORVANDEL_WIDE_TARGET
#endif

// Whether this processor runs the wide twins.
inline bool WideVectorsUsable() {
#if defined(__x86_64__)
  static const bool usable = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return usable;
#else
  return false;
#endif
}

namespace wide_vectors_detail {
inline std::atomic<bool>& Chosen() {
  static std::atomic<bool> chosen{WideVectorsUsable()};
  return chosen;
}
}  // namespace wide_vectors_detail

// Whether the wide twins run: wherever the processor has them, unless turned off.
inline bool WideVectors() {
  return wide_vectors_detail::Chosen().load(std::memory_order_relaxed);
}

// For tests and benchmarks that compare the two builds: `on` takes effect only where the
// processor runs the wide twins.
inline void UseWideVectors(bool on) {
  wide_vectors_detail::Chosen().store(on && WideVectorsUsable(), std::memory_order_relaxed);
}
