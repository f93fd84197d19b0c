#!/usr/bin/env bash
# Installs the dependencies and the real servers the tests start, checks
# the formatting of every C and C++ file, builds everything with
# AddressSanitizer and UndefinedBehaviorSanitizer (in build-test/) and runs
# every test, runs the suites that use threads again under ThreadSanitizer
# (build-tsan/), fuzzes every reader of outside bytes for a bounded time
# (FWSDK_FUZZ_SECONDS in all, shared by the targets), and builds the
# release configuration with its tests (build-opt/: warnings are errors)
# and runs every test but the window ones there, so what only the
# optimiser shows is caught.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/install-servers.sh
scripts/check-format.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DFWSDK_SANITIZE=ON \
      -DFWSDK_TESTS=ON -DFWSDK_BENCH=ON
cmake --build build-test
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
(cd build-test && ctest --output-on-failure -j"$(nproc)" "$@")
# The suites that use threads, again under ThreadSanitizer: their tests
# carry the ctest label `thread` (tests/CMakeLists.txt names the suites).
# Only the test programs holding them are built.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DFWSDK_TSAN=ON -DFWSDK_TESTS=ON
cmake --build build-tsan --target foundation_tests net_tests engine_tests platform_tests client_tests
(cd build-tsan && TSAN_OPTIONS=${TSAN_OPTIONS:-second_deadlock_stack=1} \
   ctest --output-on-failure -j"$(nproc)" -L thread)
tests/fuzz/run_fuzz.sh "${FWSDK_FUZZ_SECONDS:-270}" build-fuzz
cmake -S . -B build-opt -G Ninja -DCMAKE_BUILD_TYPE=Release -DFWSDK_TESTS=ON
cmake --build build-opt
(cd build-opt && ctest --output-on-failure -j"$(nproc)" -LE gui "$@")
echo "test.sh: every test passed, no race was found, the fuzz run found nothing, the release build is clean and passes"
