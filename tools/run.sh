#!/usr/bin/env bash
# Builds Varnelle.exe and runs it under Wine, passing the arguments through.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
export BUILD_DIR="${BUILD_DIR:-$root/build}"

bash "$root/tools/deps.sh"
bash "$root/tools/build.sh"

. "$root/tools/wine-env.sh"
trap vw_stop EXIT
vw_start
wine "$BUILD_DIR/app/Varnelle.exe" "$@"
