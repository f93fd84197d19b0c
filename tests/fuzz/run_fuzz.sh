#!/usr/bin/env bash
# Builds every fuzz target of this folder (tests/fuzz/*_fuzz.cpp) with clang
# (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) against the whole
# SDK and fuzzes each for its share of a bounded time, starting from its
# seeds: tests/fuzz/seeds/<target>/, the test data a target names below, and
# for a target built with -DFUZZ_WRITE_SEEDS the records that program writes.
#   tests/fuzz/run_fuzz.sh [TOTAL_SECONDS=240] [WORK_FOLDER=build-fuzz] [TARGET...]
# Exits non-zero when a build fails or a fuzzer finds a crash, a hang or a
# leak (the input is left as crash-*/timeout-*/leak-* in
# WORK_FOLDER/<target>/); keep it in tests/data/fuzz_regressions/<target>/
# once the fault is mended.
set -euo pipefail
total=${1:-240}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=${2:-$root/build-fuzz}
shift $(( $# > 2 ? 2 : $# ))
cxx=${CXX_FUZZ:-/usr/bin/clang++}
mkdir -p "$work/obj"
work=$(cd "$work" && pwd)

flags=(-std=c++20 -g -O1 -fno-omit-frame-pointer -fsanitize=address,undefined
       -fno-sanitize-recover=undefined -I"$root/sdk/include" -I"$root/sdk" -I"$root"
       -I"$root/tests")
# The SDK and platform layer go into an archive, so each target takes only
# what its readers reach. The SHA-1 extension code is left out: clang 14
# does not know its CPU feature test.
sources=()
for src in "$root"/sdk/foundation/*.cpp "$root"/sdk/net/*.cpp "$root"/sdk/engine/*/*.cpp \
           "$root"/sdk/startup/*.cpp "$root"/platform/*.cpp; do
  [ -f "$src" ] || continue
  case "$src" in *sha1_x86_shani.cpp) continue ;; esac
  sources+=("$src")
done

objects=()
todo="$work/compile-list"
: >"$todo"
for src in "${sources[@]}"; do
  obj="$work/obj/$(echo "${src#"$root"/}" | tr '/' '_').o"
  objects+=("$obj")
  if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ]; then printf '%s\n%s\n' "$src" "$obj" >>"$todo"; fi
done
# A changed header rebuilds everything: the objects are few and cheap.
if [ -n "$(find "$root/sdk" "$root/platform" -name '*.h' -newer "$work/libfwsdk_fuzz.a" 2>/dev/null | head -1)" ]; then
  : >"$todo"
  for src in "${sources[@]}"; do
    printf '%s\n%s\n' "$src" "$work/obj/$(echo "${src#"$root"/}" | tr '/' '_').o" >>"$todo"
  done
fi
export FUZZ_CXX="$cxx" FUZZ_FLAGS="${flags[*]} -fsanitize=fuzzer-no-link"
xargs -r -d '\n' -P "${FUZZ_JOBS:-4}" -n 2 sh -c '$FUZZ_CXX $FUZZ_FLAGS -c "$0" -o "$1"' <"$todo"

archive="$work/libfwsdk_fuzz.a"
rm -f "$archive"
ar rcs "$archive" "${objects[@]}"
libs=(-lsqlite3 -lpthread -ldl)

# Test data that seeds a target besides its own seeds folder.
extra_seeds() {
  case "$1" in
    ftp_listing|flux_listing) echo "$root/tests/data/ftp_listings" ;;
  esac
}

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for file in "$here"/*_fuzz.cpp; do targets+=("$(basename "$file" _fuzz.cpp)"); done
fi
seconds=$(( total / ${#targets[@]} ))
[ "$seconds" -ge 5 ] || seconds=5

# All targets are built first, so that a build failure shows before any run.
for target in "${targets[@]}"; do
  src="$here/${target}_fuzz.cpp"
  mkdir -p "$work/$target/corpus" "$work/$target/seeds"
  "$cxx" "${flags[@]}" -fsanitize=fuzzer "$src" "$archive" "${libs[@]}" -o "$work/$target/fuzz" &
  if grep -q FUZZ_WRITE_SEEDS "$src"; then
    "$cxx" "${flags[@]}" -DFUZZ_WRITE_SEEDS "$src" "$archive" "${libs[@]}" \
      -o "$work/$target/write_seeds" &
  fi
  while [ "$(jobs -rp | wc -l)" -ge "${FUZZ_JOBS:-4}" ]; do wait -n; done
done
while [ "$(jobs -rp | wc -l)" -gt 0 ]; do wait -n; done

# The targets that reach the registry, the cache or the preferences get a
# private home of their own, never the user's.
home="$work/home"
rm -rf "$home"
mkdir -p "$home"/{config,cache,data,runtime,tmp}
chmod 700 "$home"/*
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
       XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/runtime" TMPDIR="$home/tmp" \
       FWSDK_REGISTRY="$home/registry.sqlite3"

# One target's run; its log and a mark of its findings stay in its folder.
fuzz_target() {
  local target=$1 dir="$work/$1"
  rm -f "$dir/failed"
  if [ -x "$dir/write_seeds" ] && ! "$dir/write_seeds" "$dir/seeds" >"$dir/fuzz.log" 2>&1; then
    : >"$dir/failed"
    return
  fi
  local seed_dirs=("$dir/seeds")
  [ ! -d "$here/seeds/$target" ] || seed_dirs+=("$here/seeds/$target")
  local extra
  extra=$(extra_seeds "$target")
  [ -z "$extra" ] || seed_dirs+=("$extra")
  if ! (cd "$dir" && ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0 \
        ./fuzz -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
        -malloc_limit_mb=512 -print_final_stats=1 corpus "${seed_dirs[@]}" \
        >"$dir/fuzz.log" 2>&1); then
    : >"$dir/failed"
  fi
}

# The targets run side by side, FUZZ_JOBS at a time: each still gets its
# whole share of fuzzing time, and the stage takes a fraction of the sum.
start=$(date +%s)
for target in "${targets[@]}"; do
  echo "== fuzzing $target for ${seconds}s"
  fuzz_target "$target" &
  while [ "$(jobs -rp | wc -l)" -ge "${FUZZ_JOBS:-4}" ]; do wait -n || true; done
done
while [ "$(jobs -rp | wc -l)" -gt 0 ]; do wait -n || true; done

failed=()
for target in "${targets[@]}"; do
  dir="$work/$target"
  if [ -e "$dir/failed" ]; then
    failed+=("$target")
    echo "== $target found something:"
    tail -n 60 "$dir/fuzz.log"
  fi
  echo "== $target: $(grep -E '^stat::number_of_executed_units' "$dir/fuzz.log" | tail -n 1)"
done
echo "== fuzzing took $(( $(date +%s) - start ))s"
if [ ${#failed[@]} -gt 0 ]; then
  echo "run_fuzz.sh: findings in: ${failed[*]}" >&2
  exit 1
fi
