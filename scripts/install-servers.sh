#!/usr/bin/env bash
# Installs the servers the interoperability tests talk to, with apt-get.
# Idempotent: when everything is already in place it changes nothing.
#
# The tests start their own instances on free ports of 127.0.0.1 with their
# own configuration, so none of these servers may run as a system service:
# a policy-rc.d denies every service start while the packages install, and
# any of their services that is running or enabled afterwards is stopped and
# disabled.
#
# Debian's FTP servers conflict with one another (each provides ftp-server),
# so only proftpd is installed as a package; vsftpd and pure-ftpd are fetched
# with apt-get download and unpacked under /opt/fwpeers, their shared
# libraries installed as packages. Nothing of theirs is configured as a
# service. The test harness looks for a server in /usr/sbin, then under
# /opt/fwpeers.
set -euo pipefail

packages=(
  proftpd-core proftpd-mod-proxy
  python3-pyftpdlib nginx-light tinyproxy microsocks dante-server
  lighttpd squid
  python3-aiosmtpd python3-werkzeug openssl
  # shared libraries of the unpacked vsftpd and pure-ftpd
  libcap2 libpam0g libpam-modules libssl3 libwrap0 libsodium23 libcrypt1
)

# Unpacked, not installed: package name and the program that shows it is there.
unpacked=(vsftpd pure-ftpd)
unpack_root=/opt/fwpeers
declare -A unpacked_program=(
  [vsftpd]=$unpack_root/usr/sbin/vsftpd
  [pure-ftpd]=$unpack_root/usr/sbin/pure-ftpd
)

# The system services these packages bring along.
services=(proftpd nginx tinyproxy microsocks danted lighttpd squid)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
missing_unpacked=()
for p in "${unpacked[@]}"; do
  [ -x "${unpacked_program[$p]}" ] || missing_unpacked+=("$p")
done

# vsftpd and pure-ftpd serve anonymous users as the system account ftp
# (home /srv/ftp), as their own packages would set it up.
have_ftp_account() { getent passwd ftp >/dev/null && [ -d /srv/ftp ]; }

if [ ${#missing[@]} -eq 0 ] && [ ${#missing_unpacked[@]} -eq 0 ] && have_ftp_account; then
  echo "install-servers: all $(( ${#packages[@]} + ${#unpacked[@]} )) packages present"
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "install-servers: missing packages (${missing[*]} ${missing_unpacked[*]}); run as root to install them" >&2
  exit 1
fi

stop_services() {
  local s
  for s in "${services[@]}"; do
    if command -v systemctl >/dev/null 2>&1; then
      # disable works without a running systemd; stop needs one.
      if [ -d /run/systemd/system ]; then systemctl stop "$s" >/dev/null 2>&1 || true; fi
      systemctl disable "$s" >/dev/null 2>&1 || true
    fi
    if [ -x "/etc/init.d/$s" ]; then
      "/etc/init.d/$s" stop >/dev/null 2>&1 || true
    fi
    if command -v update-rc.d >/dev/null 2>&1 && [ -e "/etc/init.d/$s" ]; then
      update-rc.d "$s" disable >/dev/null 2>&1 || true
    fi
  done
}

# Deny every service start while installing (exit 101: "action forbidden").
# An existing policy-rc.d is put back afterwards.
policy=/usr/sbin/policy-rc.d
saved=""
workdir=$(mktemp -d)
if [ -e "$policy" ]; then
  saved="$workdir/policy-rc.d.saved"
  cp -p "$policy" "$saved"
fi
cleanup() {
  if [ -n "$saved" ]; then
    mv -f "$saved" "$policy"
  else
    rm -f "$policy"
  fi
  rm -rf "$workdir"
}
trap cleanup EXIT
printf '#!/bin/sh\nexit 101\n' > "$policy"
chmod 0755 "$policy"

export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ] || [ ${#missing_unpacked[@]} -gt 0 ]; then
  apt-get update
fi
if [ ${#missing[@]} -gt 0 ]; then
  apt-get install -y --no-install-recommends "${missing[@]}"
fi

if [ ${#missing_unpacked[@]} -gt 0 ]; then
  # apt's sandbox user must be able to write the download folder.
  chmod 0777 "$workdir"
  (cd "$workdir" && apt-get download "${missing_unpacked[@]}")
  mkdir -p "$unpack_root"
  for deb in "$workdir"/*.deb; do
    dpkg-deb -x "$deb" "$unpack_root"
  done
  for p in "${missing_unpacked[@]}"; do
    if [ ! -x "${unpacked_program[$p]}" ]; then
      echo "install-servers: $p did not unpack ${unpacked_program[$p]}" >&2
      exit 1
    fi
  done
fi

if ! getent passwd ftp >/dev/null; then
  useradd --system --home-dir /srv/ftp --no-create-home --gid nogroup \
          --shell /usr/sbin/nologin ftp
fi
if [ ! -d /srv/ftp ]; then
  mkdir -p /srv/ftp
  chown ftp:nogroup /srv/ftp
  chmod 0755 /srv/ftp
fi

stop_services
echo "install-servers: installed ${missing[*]} ${missing_unpacked[*]}"
