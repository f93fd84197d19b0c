#!/usr/bin/env bash
# Compares the functions a shared library exports with the FWSDK_API
# declarations of its public headers; prints the differences and fails on any.
set -euo pipefail
lib=$1
headers=$2
declared=$(mktemp)
exported=$(mktemp)
trap 'rm -f "$declared" "$exported"' EXIT

# A declaration names the function right before its '(' on the FWSDK_API line.
grep -rhE 'FWSDK_API' "$headers" | grep -v '^#' | grep -oE 'FWSDK_API[^(;]*\(' \
  | sed -E 's/\($//; s/.*[^A-Za-z0-9_]([A-Za-z_][A-Za-z0-9_]*)$/\1/' \
  | sort -u >"$declared"

# Defined dynamic symbols, leaving out weak C++ template instances of the
# standard library, which the toolchain may emit with default visibility.
nm -D --defined-only "$lib" \
  | awk '{ if (NF >= 3) print $2, $3 }' \
  | awk '!($1 ~ /^[WVu]$/ && $2 ~ /^_Z/) { print $2 }' \
  | grep -vE '^(_init|_fini|_edata|_end|__bss_start)$' \
  | sort -u >"$exported"

missing=$(comm -23 "$declared" "$exported")
extra=$(comm -13 "$declared" "$exported")
status=0
if [ -n "$missing" ]; then
  echo "declared FWSDK_API but not exported:"; echo "$missing"; status=1
fi
if [ -n "$extra" ]; then
  echo "exported but not declared FWSDK_API:"; echo "$extra"; status=1
fi
[ $status -eq 0 ] && echo "$(wc -l <"$declared") exported functions match the headers"
exit $status
