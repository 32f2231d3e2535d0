#!/usr/bin/env bash
# Installs what is missing, builds the game twice (g++ optimised; clang++ at
# -O1 with sanitizers and the fuzz targets) and runs every test of both
# builds through CTest. Exits non-zero on any failure.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$ROOT/scripts/deps.sh"

configure_gcc -DZORQUIL_TESTS=ON -DZORQUIL_BENCH=ON
configure_clang -DZORQUIL_TESTS=ON -DZORQUIL_GCC_BUILD="$BUILD_GCC"
echo "== building (g++)"
cmake --build "$BUILD_GCC" -j "$JOBS"
echo "== building (clang++, sanitizers, fuzzers)"
cmake --build "$BUILD_CLANG" -j "$JOBS"

status=0
echo "== tests (g++ build)"
(cd "$BUILD_GCC" && ctest --output-on-failure -j "$JOBS") || status=1
echo "== tests (clang++ build)"
(cd "$BUILD_CLANG" && ctest --output-on-failure -j "$JOBS") || status=1
exit $status
