#!/usr/bin/env bash
# Installs what the build, the program and the tests need on Debian 12, then builds.
# Usage: scripts/setup.sh [build-dir] [extra cmake arguments...]
# QUORVEL_TARGETS, when set, names the targets to build instead of all of them.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config llvm clang
  libgtest-dev libgmock-dev libbenchmark-dev
  libfreetype-dev libfontconfig-dev libpng-dev libsdl2-dev libx11-dev libharfbuzz-dev libfribidi-dev
  fonts-dejavu-core fonts-liberation fonts-kacst-one fonts-lohit-deva
  xvfb xdotool x11-utils x11-xkb-utils imagemagick desktop-file-utils openbox
  weston libegl-mesa0 libgl1-mesa-dri libdecor-0-plugin-1-cairo wl-clipboard
  libdbus-1-dev dbus-daemon dbus-bin at-spi2-core python3-pyatspi
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "setup: installing ${missing[*]}"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

build=${1:-build}
shift || true
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build" -j"$(nproc)" ${QUORVEL_TARGETS:+--target $QUORVEL_TARGETS}
