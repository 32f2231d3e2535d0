#!/usr/bin/env bash
# Installs the Debian packages the game, its tests and its tools need.
# Idempotent: only packages that dpkg does not report as installed are fetched.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-net-dev
  libcurl4-openssl-dev nlohmann-json3-dev libtbb-dev
  fonts-inconsolata librsvg2-bin
  googletest libgtest-dev libbenchmark-dev
  xvfb xdotool imagemagick
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg -s "$p" >/dev/null 2>&1; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
