#!/usr/bin/env bash
# tools/screenshots.sh renders the README's four pictures from its scene: client areas of the
# size each dialog has at 96 DPI, the ready and the already-replaced dialog with a grey status line
# and the refusing one with a red one.
# Usage: screenshots-command.sh BUILD_DIR
set -uo pipefail
export LC_ALL=C.UTF-8
BUILD_DIR="$1"
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
WORK="$(mktemp -d /tmp/varnelle-shots-test.XXXXXX)"
trap 'rm -rf "$WORK"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

env -u DISPLAY BUILD_DIR="$BUILD_DIR" SCREENSHOT_DIR="$WORK" bash "$ROOT/tools/screenshots.sh" \
  >"$WORK/log" 2>&1 </dev/null || fail "screenshots.sh failed: $(tail -n 20 "$WORK/log")"

# status PNG RRGGBB: pixels of that colour on the status line (36, 234, 528 x 36 at 96 DPI).
status() {
  convert "$1" -crop 528x36+36+234 +repage txt:- | grep -c "#$2"
}

# name | size | status colour that must be there | status colour that must not
for row in "main-ready|600x330|64748B|B91C1C" "main-replaced|600x330|64748B|B91C1C" "main-error|600x330|B91C1C|64748B" "success|420x202||"; do
  IFS='|' read -r name size present absent <<<"$row"
  png="$WORK/$name.png"
  [ -s "$png" ] || fail "no $name.png"
  [ "$(identify -format '%wx%h' "$png")" = "$size" ] || fail "$name.png is $(identify -format '%wx%h' "$png"), not $size"
  if [ -n "$present" ]; then
    (($(status "$png" "$present") > 0)) || fail "$name.png: no #$present on the status line"
    (($(status "$png" "$absent") == 0)) || fail "$name.png: #$absent on the status line"
  fi
  echo "ok: $name.png $size"
done
