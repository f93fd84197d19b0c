#!/usr/bin/env bash
# Checks that every tracked C and C++ file follows the project's
# .clang-format (Debian's clang-format); lists the files that do not.
# The files go to clang-format in batches, one per core at a time.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.c' '*.cc' '*.cpp' '*.h' '*.hpp')
report=$(mktemp)
trap 'rm -f "$report"' EXIT
printf '%s\0' "${files[@]}" |
  xargs -0 -r -n 40 -P "$(nproc)" clang-format --dry-run -Werror 2>"$report" >/dev/null || true
# Each difference is reported as "FILE:LINE:COLUMN: error: ...".
mapfile -t failed < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: .*/\1/p' "$report" | sort -u)
if [ ${#failed[@]} -eq 0 ] && grep -q . "$report"; then
  cat "$report" >&2
  echo "check-format: clang-format failed" >&2
  exit 1
fi
if [ ${#failed[@]} -ne 0 ]; then
  echo "check-format: ${#failed[@]} of ${#files[@]} files differ from .clang-format" \
       "(clang-format -i FILE mends one):" >&2
  printf '  %s\n' "${failed[@]}" >&2
  exit 1
fi
echo "check-format: all ${#files[@]} files follow .clang-format"
