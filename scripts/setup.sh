#!/usr/bin/env bash
# Installs every Debian package the client, its tests, benchmarks and demo
# need, or given package names, those alone (what one benchmark adds:
# bench/setup-peer.sh). Touches apt only when a package is missing, so a
# machine that has them all builds and tests without root and without the
# package mirror.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  clang-14 libclang-rt-14-dev
  qt6-base-dev qt6-webengine-dev qt6-webchannel-dev
  libjsoncpp-dev libcurl4-openssl-dev libssl-dev libfmt-dev libcpp-httplib-dev
  openssl libnss3-tools
  libxcb1-dev libxcb-keysyms1-dev x11proto-dev
  googletest libgtest-dev libgmock-dev
  fonts-wqy-microhei xvfb xauth xdotool x11-utils icewm imagemagick curl linux-perf
  dpkg-dev desktop-file-utils
  python3-pil
  fcitx5 fcitx5-chinese-addons fcitx5-frontend-qt6 dbus-daemon dbus-bin xclip
  shellcheck
  xdg-desktop-portal python3-dbus python3-gi weston xwayland
  nginx iproute2
)
[ $# -eq 0 ] || packages=("$@")

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "setup: missing Debian packages (install them as root): ${missing[*]}" >&2
    exit 1
  fi
  sudo_cmd=(sudo)
fi

# Debian's nginx starts its web server on port 80 as it installs (its
# maintainer scripts run invoke-rc.d, and deb-systemd-invoke under systemd;
# both ask policy-rc.d first), and enables it for every boot. The
# tests start nginx themselves, as an ordinary process on a free port, and a
# build machine serves nothing: a policy-rc.d that refuses every start (exit
# 101) holds the server back while the packages install, unless the machine
# has a policy of its own, which stays as it is. A server that runs all the
# same (systemd, or a policy that lets it start) is stopped, and the service
# disabled. Only an nginx this run installs: one the machine had is its own.
policy=/usr/sbin/policy-rc.d
policy_made=0
remove_policy() {
  [ "$policy_made" = 0 ] || "${sudo_cmd[@]}" rm -f "$policy"
}
nginx_missing() { [[ " ${missing[*]} " == *" nginx "* ]]; }
quiet_nginx_service() {
  # systemctl disables the SysV links too, and works while systemd does not run.
  if command -v systemctl >/dev/null; then
    "${sudo_cmd[@]}" systemctl --quiet disable nginx.service 2>/dev/null
  else
    "${sudo_cmd[@]}" update-rc.d nginx disable >/dev/null
  fi
  if [ -d /run/systemd/system ]; then
    "${sudo_cmd[@]}" systemctl stop nginx.service
  elif "${sudo_cmd[@]}" /etc/init.d/nginx status >/dev/null 2>&1; then
    "${sudo_cmd[@]}" /etc/init.d/nginx stop
  fi
  if "${sudo_cmd[@]}" ss -ltnpH 'sport = :80' | grep -q '"nginx"'; then
    echo "setup: Debian's nginx still listens on port 80:" >&2
    "${sudo_cmd[@]}" ss -ltnp 'sport = :80' >&2
    exit 1
  fi
}

export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update
if nginx_missing && [ ! -e "$policy" ]; then
  trap remove_policy EXIT
  policy_made=1
  printf '#!/bin/sh\n# scripts/setup.sh: no service starts while it installs packages.\nexit 101\n' |
    "${sudo_cmd[@]}" tee "$policy" >/dev/null
  "${sudo_cmd[@]}" chmod 0755 "$policy"
fi
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
remove_policy
policy_made=0
! nginx_missing || quiet_nginx_service
