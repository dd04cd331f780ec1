#!/usr/bin/env bash
# The one test command: installs what is missing, builds, and runs every test under Wine.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
export BUILD_DIR="${BUILD_DIR:-$root/build}"

bash "$root/tools/deps.sh"
bash "$root/tools/build.sh"

. "$root/tools/wine-env.sh"
trap vw_stop EXIT
vw_start

cd "$BUILD_DIR"
ctest --output-on-failure --timeout 600 "$@"
