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
root=$(pwd)

# Each stage says how long the run has taken when it starts.
stage() { printf '\ntest.sh: %s (at %d:%02d)\n' "$1" $((SECONDS / 60)) $((SECONDS % 60)); }

stage "dependencies and servers"
scripts/install-deps.sh
scripts/install-servers.sh
stage "formatting"
scripts/check-format.sh

# Compilations go through ccache, shared by the build folders and by clones
# in other folders (paths below the tree are hashed relative to it).
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# The tests that run on an X server of their own take a slot of the
# resource `displays` each: half as many slots as cores, so the window-free
# tests run beside them.
cores=$(nproc)
displays=$(( cores / 2 > 0 ? cores / 2 : 1 ))
mkdir -p build-test
resources=$root/build-test/ctest-resources.json
printf '{"version":{"major":1,"minor":0},"local":[{"displays":[{"id":"xvfb","slots":%d}]}]}\n' \
  "$displays" >"$resources"
run_ctest() { ctest --output-on-failure -j"$cores" --resource-spec-file "$resources" "$@"; }

stage "AddressSanitizer and UndefinedBehaviorSanitizer build"
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DFWSDK_SANITIZE=ON \
      -DFWSDK_TESTS=ON -DFWSDK_BENCH=ON "${launcher[@]}"
cmake --build build-test
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
stage "every test, sanitized"
(cd build-test && run_ctest "$@")
# The suites that use threads, again under ThreadSanitizer: their tests
# carry the ctest label `thread` (tests/CMakeLists.txt names the suites).
# Only the test programs holding them are built.
stage "ThreadSanitizer build and the thread tests"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DFWSDK_TSAN=ON -DFWSDK_TESTS=ON \
      "${launcher[@]}"
cmake --build build-tsan --target foundation_tests net_tests engine_tests platform_tests client_tests
(cd build-tsan && TSAN_OPTIONS=${TSAN_OPTIONS:-second_deadlock_stack=1} \
   run_ctest -L thread)
stage "fuzzing"
tests/fuzz/run_fuzz.sh "${FWSDK_FUZZ_SECONDS:-270}" build-fuzz
stage "release build and its tests"
cmake -S . -B build-opt -G Ninja -DCMAKE_BUILD_TYPE=Release -DFWSDK_TESTS=ON "${launcher[@]}"
cmake --build build-opt
(cd build-opt && run_ctest -LE gui "$@")
stage "done"
echo "test.sh: every test passed, no race was found, the fuzz run found nothing, the release build is clean and passes"
