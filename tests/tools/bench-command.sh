#!/usr/bin/env bash
# tools/bench.sh builds its own release form and prints one table with a figure, a floor and a
# ratio for every goal. One repetition each: this checks the command, not the figures.
# Usage: bench-command.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
export LC_ALL=C.UTF-8
ROOT="$1"
BENCH_DIR="$2/bench-command"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

log="$BENCH_DIR.log"
mkdir -p "$BENCH_DIR"
env -u DISPLAY BUILD_DIR="$BENCH_DIR" bash "$ROOT/tools/bench.sh" --reps 1 >"$log" 2>&1 </dev/null ||
  fail "bench.sh failed: $(tail -n 20 "$log")"
cat "$log"

# The table is Wine's console output: CRLF line ends.
[ -s "$BENCH_DIR/bench/last-run.txt" ] || fail "no table in $BENCH_DIR/bench/last-run.txt"
table="$BENCH_DIR/table.txt"
tr -d '\r' <"$BENCH_DIR/bench/last-run.txt" >"$table"
# measure text | must end in a ratio and a met column
for measure in "start-up to painted, idle window" "idle working set" "idle private bytes (commit)" \
  "idle private bytes (commit) [+font, picture, one ended thread]" \
  "RefreshState vs handoff floor, valid folder" "ReplaceConfigFile 64 KiB (floor flushes)" "game detection, 200 other entries"; do
  grep -E "^$(printf '%s' "$measure" | sed 's/[][()+]/\\&/g') +[0-9.]+ [a-zA-Z]+ +[0-9.]+ [a-zA-Z]+ +[0-9.]+ .*(yes|NO)$" "$table" >/dev/null ||
    fail "no row with figure, floor and ratio for: $measure"
done
grep -E '^Varnelle.exe size, stripped +[0-9.]+ KiB' "$table" >/dev/null || fail "no size row"
grep -q '^only system DLLs: yes$' "$table" || fail "the benchmark's exe imports a DLL Windows does not ship"
echo "ok: every goal has its row"
