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

export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
