# Shared by run.sh and test.sh: where the build trees live.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_GCC="$ROOT/build/gcc"
BUILD_CLANG="$ROOT/build/clang"
JOBS="$(nproc 2>/dev/null || echo 2)"

configure_gcc() {
  cmake -S "$ROOT" -B "$BUILD_GCC" -G Ninja \
    -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

configure_clang() {
  cmake -S "$ROOT" -B "$BUILD_CLANG" -G Ninja \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
    -DZORQUIL_FUZZ=ON -DZORQUIL_BENCH=OFF "$@" >/dev/null
}
