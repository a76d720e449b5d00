/*
 * Starts the running program over in its own process with an extended GLIBC_TUNABLES, which glibc
 * reads only at start-up.
 */
#include "app/portable_math.h"

#include <unistd.h>

#include <cstdlib>

namespace {

constexpr const char* kHidden = "glibc.cpu.hwcaps=-AVX2,-FMA,-FMA4,-AVX";
constexpr const char* kRunAgain = "ORVANDEL_PORTABLE_MATH";

}  // namespace

std::string PortableMathTunables(const char* existing) {
  if (existing == nullptr || *existing == '\0') return kHidden;
  return std::string(existing) + ":" + kHidden;
}

void RerunWithPortableMath(char** argv) {
  if (std::getenv(kRunAgain) != nullptr) return;
  const std::string tunables = PortableMathTunables(std::getenv("GLIBC_TUNABLES"));
  // The mark passes through execv with the environment; without it each new run would start yet
  // another.
  if (setenv("GLIBC_TUNABLES", tunables.c_str(), 1) != 0 || setenv(kRunAgain, "1", 1) != 0) return;
  execv("/proc/self/exe", argv);
  // Could not run again: play on with the math as it is.
}
