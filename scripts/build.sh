#!/usr/bin/env bash
# Installs the dependencies, builds every deliverable (release build in
# build/) and runs the main program: without arguments its main job (a
# guaranteed download from a server started on the loopback interface),
# with arguments fwclient itself with them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DFWSDK_TESTS=OFF
cmake --build build
echo
echo "Built:"
for f in build/sdk/libfwsdk30.so build/client/fwclient build/setupcmd/setupcmd; do
  [ -e "$f" ] && echo "  $f"
done
if [ -x build/client/fwclient ]; then
  if [ $# -eq 0 ]; then
    exec scripts/main-job.sh build/client/fwclient
  fi
  exec build/client/fwclient "$@"
fi
echo "The desktop program fwclient is not built yet; the SDK library is ready above."
