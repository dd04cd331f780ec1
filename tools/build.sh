#!/usr/bin/env bash
# Configures and builds the Windows binaries into build/ (or $BUILD_DIR). "--target NAME" builds
# only NAME; "--configure" only configures (compile_commands.json for tools/lint.sh); every other
# argument goes to CMake's configure step (e.g. -DVARNELLE_LINK_QQ=...). $TOOLCHAIN picks the
# compiler: cmake/mingw-w64-x86_64.cmake (GCC, the default) or cmake/clang-mingw-w64-x86_64.cmake.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$root/build}"
configure=()
targets=()
build=1
toolchain="${TOOLCHAIN:-$root/cmake/mingw-w64-x86_64.cmake}"
while (($#)); do
  case "$1" in
    --target) targets+=(--target "$2"); shift 2 ;;
    --configure) build=0; shift ;;
    *) configure+=("$1"); shift ;;
  esac
done
cmake -S "$root" -B "$BUILD_DIR" -DCMAKE_TOOLCHAIN_FILE="$toolchain" ${configure[@]+"${configure[@]}"} >/dev/null
((build)) || exit 0
cmake --build "$BUILD_DIR" -j "${JOBS:-$(nproc)}" ${targets[@]+"${targets[@]}"}
