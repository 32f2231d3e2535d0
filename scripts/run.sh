#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it in its run folder.
# Arguments are passed to the game unchanged.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$ROOT/scripts/deps.sh"
configure_gcc -DZORQUIL_TESTS=OFF -DZORQUIL_BENCH=OFF
cmake --build "$BUILD_GCC" --target zorquil -j "$JOBS" >/dev/null
cd "$BUILD_GCC/run"
exec ./zorquil "$@"
