#!/usr/bin/env bash
# Compiles calls of the transfer client's numbered messages: with the
# arguments their texts ask for they compile; with a missing, extra or
# wrongly typed argument the compiler refuses them.
#   message_arguments.sh CXX SDK_FOLDER
set -euo pipefail
cxx=$1
sdk=$2

compiles() {
  printf '#include "engine/transfer/qrt_client_internal.h"\n'`
        `'void f(QRTClient *c, uint64_t size, const char *path) { (void)size; (void)path; %s; }\n' "$1" |
    "$cxx" -std=c++20 -fsyntax-only -Wall -Wextra -Wformat=2 -Werror -I"$sdk" -I"$sdk/include" \
      -x c++ - 2>/dev/null
}

status=0
# call | expected: ok or refused
while IFS='|' read -r call expected; do
  if compiles "$call"; then got=ok; else got=refused; fi
  if [ "$got" != "$expected" ]; then
    echo "$call: $got, expected $expected"
    status=1
  fi
done <<'CASES'
QRT_MESSAGE(c, Connected)|ok
QRT_MESSAGE(c, FileSize, size)|ok
QRT_MESSAGE(c, Trying, "ftp", path, 21)|ok
QRT_MESSAGE(c, ChangeDirectoryError, path, path)|ok
QRT_MESSAGE(c, Connected, path)|refused
QRT_MESSAGE(c, FileSize, path)|refused
QRT_MESSAGE(c, FileSize, 1)|refused
QRT_MESSAGE(c, LoggingIn)|refused
QRT_MESSAGE(c, LoggingIn, size)|refused
QRT_MESSAGE(c, Trying, "ftp", path, path)|refused
QRT_MESSAGE(c, ChangeDirectoryError, path)|refused
QRT_MESSAGE(c, NoSuchMessage)|refused
iQRTClient_Message(c, 18)|refused
CASES
exit $status
