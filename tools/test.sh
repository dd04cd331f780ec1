#!/usr/bin/env bash
# The one test command: installs what is missing, builds, and runs every test under Wine.
# Also judges the code twice more: clang-tidy (tools/lint.sh) and a second compiler (clang, in
# build-clang/, whose tests run too, those of tools/ aside: they build GCC copies of their own).
# With CI=true (as .ci/run sets) warnings of the program's own code fail the builds.
# Arguments go to ctest (both runs). $VARNELLE_CHECKS=gcc skips lint and the clang build.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
export BUILD_DIR="${BUILD_DIR:-$root/build}"
clang_dir="${CLANG_BUILD_DIR:-$root/build-clang}"
checks="${VARNELLE_CHECKS:-all}"
werror=()
if [ -n "${CI:-}" ] && [ "${CI:-}" != false ]; then werror=(-DVARNELLE_WERROR=ON); fi

bash "$root/tools/deps.sh"
bash "$root/tools/build.sh" ${werror[@]+"${werror[@]}"}
if [ "$checks" = all ]; then
  bash "$root/tools/lint.sh"
  BUILD_DIR="$clang_dir" TOOLCHAIN="$root/cmake/clang-mingw-w64-x86_64.cmake" \
    bash "$root/tools/build.sh" ${werror[@]+"${werror[@]}"}
fi

. "$root/tools/wine-env.sh"
trap vw_stop EXIT
vw_start

cd "$BUILD_DIR"
status=0
ctest --output-on-failure --timeout 600 "$@" || status=$?
if [ "$checks" = all ]; then
  # Same Wine prefix and server: the tests leave it as they found it.
  echo "Tests of the clang build ($clang_dir)"
  (cd "$clang_dir" && ctest --output-on-failure --timeout 600 -E '^tools_' "$@") || status=1
fi
exit $status
