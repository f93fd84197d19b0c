#!/usr/bin/env bash
# Builds the serializer's fuzz target with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer), writes a seed corpus of valid records and
# fuzzes for a bounded time; then the folder browser's listing reader.
#   tests/fuzz/run_fuzz.sh [SECONDS=60] [WORK_FOLDER=build-fuzz]
# Exits non-zero when the build fails or the fuzzer finds a crash or a leak
# (the input is left as crash-*/leak-* in the work folder).
set -euo pipefail
seconds=${1:-60}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=${2:-$root/build-fuzz}
cxx=${CXX_FUZZ:-/usr/bin/clang++}
mkdir -p "$work/obj" "$work/corpus" "$work/seeds"

flags=(-std=c++20 -g -O1 -fno-omit-frame-pointer -fsanitize=address,undefined
       -fno-sanitize-recover=undefined -I"$root/sdk/include" -I"$root/sdk" -I"$root")
# The foundation and platform layer go into an archive, so the target takes
# only what the serializer reaches (streams, memory, stack, files). The SHA-1
# extension code is left out: clang 14 does not know its CPU feature test.
sources=()
for src in "$root"/sdk/foundation/*.cpp "$root"/platform/*.cpp; do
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
export FUZZ_CXX="$cxx" FUZZ_FLAGS="${flags[*]} -fsanitize=fuzzer-no-link"
xargs -r -d '\n' -P "$(nproc)" -n 2 sh -c '$FUZZ_CXX $FUZZ_FLAGS -c "$0" -o "$1"' <"$todo"

archive="$work/libfwsdk_fuzz.a"
rm -f "$archive"
ar rcs "$archive" "${objects[@]}"
objects=("$archive")
libs=(-lsqlite3 -lpthread -ldl)
"$cxx" "${flags[@]}" -fsanitize=fuzzer "$here/traverse_fuzz.cpp" "${objects[@]}" "${libs[@]}" \
  -o "$work/traverse_fuzz"
"$cxx" "${flags[@]}" -DTRAVERSE_FUZZ_SEEDS "$here/traverse_fuzz.cpp" "${objects[@]}" "${libs[@]}" \
  -o "$work/traverse_fuzz_seeds"

"$work/traverse_fuzz_seeds" "$work/seeds"
cd "$work"
ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0 \
  ./traverse_fuzz -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=2048 \
  -malloc_limit_mb=512 -print_final_stats=1 corpus seeds

# The folder browser's listing reader, for a shorter time: bytes from any
# server read as listing lines. Seeds: the raw listings of the test servers
# and DOS-style lines.
flux_seconds=${FLUX_FUZZ_SECONDS:-20}
"$cxx" "${flags[@]}" -fsanitize=fuzzer "$here/flux_listing_fuzz.cpp" \
  "$root/sdk/engine/flux_listing.cpp" "${objects[@]}" "${libs[@]}" -o "$work/flux_listing_fuzz"
mkdir -p "$work/flux-corpus" "$work/flux-seeds"
cp "$root"/tests/data/ftp_listings/*-list.txt "$work/flux-seeds/"
printf '12-14-20  10:30PM       <DIR>          two words\r\n01-02-2021  09:05AM 5368709120 big.iso\r\n' \
  >"$work/flux-seeds/dos.txt"
printf 'lrwxrwxrwx 1 ftp 12 Jan  5 08:00 pub -> /srv/pub/\n' >"$work/flux-seeds/link.txt"
ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0 \
  ./flux_listing_fuzz -max_total_time="$flux_seconds" -max_len=4096 -rss_limit_mb=2048 \
  -malloc_limit_mb=512 -print_final_stats=1 flux-corpus flux-seeds
