#!/usr/bin/env bash
# Installs everything the build and the tests need, with apt-get. Idempotent:
# when every package is already installed it changes nothing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config ccache
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev libssl-dev zlib1g-dev
  binutils clang-14 clang-format
  curl wget lftp
  libwxgtk3.2-dev libgtk-3-dev libx11-dev xvfb xauth fonts-dejavu-core imagemagick xdotool openbox trayer
  xdg-utils  # xdg-mime and xdg-open: the desktop's URL scheme handlers in the tests
  thunar  # a real file manager as drop target of the explorer drag tests
  poppler-utils  # pdfinfo and pdftotext read the built help file in its test
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages present"
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages (${missing[*]}); run as root to install them" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends "${missing[@]}"
