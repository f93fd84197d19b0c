#!/usr/bin/env bash
# Checks that every tracked C and C++ file follows the project's
# .clang-format (Debian's clang-format); lists the files that do not.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.c' '*.cc' '*.cpp' '*.h' '*.hpp')
failed=()
for file in "${files[@]}"; do
  clang-format --dry-run -Werror "$file" >/dev/null 2>&1 || failed+=("$file")
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "check-format: ${#failed[@]} of ${#files[@]} files differ from .clang-format" \
       "(clang-format -i FILE mends one):" >&2
  printf '  %s\n' "${failed[@]}" >&2
  exit 1
fi
echo "check-format: all ${#files[@]} files follow .clang-format"
