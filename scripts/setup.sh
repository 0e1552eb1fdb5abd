#!/usr/bin/env bash
# Installs every Debian package the client, its tests and benchmarks need.
# Safe to run again: apt-get skips what is already installed.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-webengine-dev qt6-webchannel-dev
  libjsoncpp-dev libcurl4-openssl-dev libssl-dev libfmt-dev libcpp-httplib-dev
  libxcb1-dev libxcb-keysyms1-dev x11proto-dev
  googletest libgtest-dev libgmock-dev
  fonts-wqy-microhei xvfb xauth xdotool curl
  python3-pil
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${packages[@]}"
