#!/usr/bin/env bash
# Installs the Debian packages the game, its tests and its tools need.
# Idempotent: only packages that dpkg does not report as installed are fetched.
#
#   deps.sh                  install what is missing
#   deps.sh --missing P...   print those of the packages P that are missing,
#                            one a line, and install nothing
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-net-dev
  libcurl4-openssl-dev nlohmann-json3-dev libtbb-dev
  fonts-inconsolata librsvg2-bin
  googletest libgtest-dev libbenchmark-dev
  xvfb xdotool imagemagick
  python3 openssl
)

arch="$(dpkg --print-architecture)"

# Whether package $1 is installed for this machine's architecture, or as an
# architecture-independent package. The name is always qualified: on a
# multiarch machine that also carries, say, pkg-config:i386, the bare name is
# ambiguous and dpkg refuses to answer for it.
is_installed() {
  local qualified status
  for qualified in "$1:$arch" "$1:all"; do
    status="$(dpkg-query -W -f='${db:Status-Status}' "$qualified" 2>/dev/null)" || status=""
    if [ "$status" = "installed" ]; then
      return 0
    fi
  done
  return 1
}

missing_of() {
  local p
  for p in "$@"; do
    if ! is_installed "$p"; then
      echo "$p"
    fi
  done
}

if [ "${1:-}" = "--missing" ]; then
  shift
  missing_of "$@"
  exit 0
fi

mapfile -t missing < <(missing_of "${packages[@]}")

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
