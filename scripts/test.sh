#!/usr/bin/env bash
# Installs what is missing (the test set too), then builds and runs every test: the unit and
# end-to-end tests in a normal build, and the unit tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the drawing threads under ThreadSanitizer. All builds treat
# warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test
jobs=$(nproc)

# Warnings fail these builds; a plain build (the README's) only shows them.
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANDEL_WERROR=ON >/dev/null
cmake --build build/test -j"$jobs"
(cd build/test && ctest --output-on-failure -j"$jobs")

cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANDEL_SANITIZE=ON -DORVANDEL_BENCH=OFF \
  -DORVANDEL_WERROR=ON >/dev/null
cmake --build build/asan -j"$jobs"
(cd build/asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j"$jobs" -L "unit|soak")
# The soak's figures: frames run, particle and projectile maxima, memory by quarter.
grep -h '^soak:' build/asan/Testing/Temporary/LastTest.log || true

# The work shared out to threads under ThreadSanitizer: the draw list's own tests and the
# sparks' (culled for drawing, made in bursts), a short build.
cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANDEL_SANITIZE=thread \
  -DORVANDEL_BENCH=OFF -DORVANDEL_WERROR=ON >/dev/null
threaded_tests=(orvandel_drawing_tests orvandel_particle_tests)
cmake --build build/tsan -j"$jobs" --target "${threaded_tests[@]}"
for t in "${threaded_tests[@]}"; do TSAN_OPTIONS=halt_on_error=1 "build/tsan/tests/$t"; done
