#!/usr/bin/env bash
# The desktop program's main job: a guaranteed download with fwclient from
# a web server this script starts on the loopback interface. The program
# runs hidden, quits when the transfer is done and reports through its
# status file; without a display it runs on a virtual one (xvfb-run).
# Usage: scripts/main-job.sh [path of fwclient]
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(realpath "${1:-build/client/fwclient}")
work=$(mktemp -d)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work/home" "$work/www"
}
trap cleanup EXIT

mkdir -p "$work/www" "$work/downloads" "$work/home"
mkdir -m 700 "$work/home/run"
head -c 4194304 /dev/urandom > "$work/www/sample.bin"
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
/usr/bin/python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work/www" \
  >/dev/null 2>&1 &
server_pid=$!
for _ in $(seq 50); do
  /usr/bin/python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 1)" \
    2>/dev/null && break
  sleep 0.1
done

# A private home, so the run leaves the user's own settings and queue alone.
run=(env HOME="$work/home" XDG_RUNTIME_DIR="$work/home/run" XDG_CONFIG_HOME="$work/home/config"
     XDG_CACHE_HOME="$work/home/cache" XDG_DATA_HOME="$work/home/data"
     FWSDK_REGISTRY="$work/home/registry.sqlite3" NO_AT_BRIDGE=1)
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  run+=(xvfb-run -a)
fi
status="$work/status.bat"
url="http://127.0.0.1:$port/sample.bin"
echo "fwclient downloads $url"
code=0
"${run[@]}" "$program" -hidden -quitWhenDone -RemoveOnError -prefNoAskSched \
  -prefDefPath "$work/downloads" -statusBAT "$status" "$url" || code=$?

file="$work/downloads/sample.bin"
echo "fwclient ended with exit code $code"
if [ -f "$file" ]; then
  echo "file:   $file"
  echo "size:   $(stat -c %s "$file") bytes"
  echo "sha256: $(sha256sum "$file" | cut -d' ' -f1)"
  echo "served: $(sha256sum "$work/www/sample.bin" | cut -d' ' -f1)"
fi
echo "status file $status:"
cat "$status" 2>/dev/null || echo "(none)"
echo
