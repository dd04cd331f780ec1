#!/usr/bin/env bash
# The benchmark command: builds the release form of Varnelle.exe and the benchmarks into
# build-bench/ (or $BUILD_DIR), runs them under Wine and prints one table of medians, floors
# measured in the same run, and ratios. Extra arguments go to the benchmark program, e.g.
#   bash tools/bench.sh --reps 25 --only startup,refresh,replace
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
export BUILD_DIR="${BUILD_DIR:-$root/build-bench}"

bash "$root/tools/deps.sh"
# Only the targets measured here: a test that does not build yet must not stop a measurement.
mkdir -p "$BUILD_DIR"
log="$BUILD_DIR/bench-build.log"
if ! { cmake -S "$root" -B "$BUILD_DIR" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
         -DCMAKE_BUILD_TYPE=Release &&
       cmake --build "$BUILD_DIR" -j "${JOBS:-$(nproc)}" --target Varnelle bench_probed_app varnelle_bench bench_bare_window bench_bare_services bench_bare_content bench_bare_thread; } >"$log" 2>&1; then
  tail -n 30 "$log" >&2
  echo "bench: the build failed; the whole log is $log" >&2
  exit 1
fi

# Every window runs stripped, as the program ships.
out="$BUILD_DIR/bench/release"
rm -rf "$out"
mkdir -p "$out/program" "$out/floors"
app="$out/program/Varnelle.exe"
x86_64-w64-mingw32-strip -o "$app" "$BUILD_DIR/app/Varnelle.exe"
mkdir -p "$out/probed"
x86_64-w64-mingw32-strip -o "$out/probed/Varnelle.exe" "$BUILD_DIR/bench/Varnelle.exe"
x86_64-w64-mingw32-strip -o "$out/floors/BareWindow.exe" "$BUILD_DIR/bench/bench_bare_window.exe"
x86_64-w64-mingw32-strip -o "$out/floors/BareServices.exe" "$BUILD_DIR/bench/bench_bare_services.exe"
x86_64-w64-mingw32-strip -o "$out/floors/BareContent.exe" "$BUILD_DIR/bench/bench_bare_content.exe"
x86_64-w64-mingw32-strip -o "$out/floors/BareThread.exe" "$BUILD_DIR/bench/bench_bare_thread.exe"
bytes=$(stat -c %s "$app")
imports=$(x86_64-w64-mingw32-objdump -p "$app" | sed -n 's/^\s*DLL Name: //p' | paste -sd, -)
if bash "$root/tests/check-imports.sh" "$out/program" >/dev/null; then system_only=yes; else system_only=NO; fi

. "$root/tools/wine-env.sh"
trap vw_stop EXIT
vw_start

# Wine's output goes to a file, never through a pipe.
result="$BUILD_DIR/bench/last-run.txt"
wine "$BUILD_DIR/bench/varnelle_bench.exe" \
  --app "$(vw_winpath "$app")" --app-timed "$(vw_winpath "$out/probed/Varnelle.exe")" --bare "$(vw_winpath "$out/floors/BareWindow.exe")" \
  --bare-services "$(vw_winpath "$out/floors/BareServices.exe")" \
  --bare-content "$(vw_winpath "$out/floors/BareContent.exe")" \
  --bare-thread "$(vw_winpath "$out/floors/BareThread.exe")" \
  --exe-bytes "$bytes" --imports "$imports" --imports-system-only "$system_only" "$@" \
  >"$result" </dev/null
{
  echo "Varnelle benchmarks, $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown), $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo "Release build (-Os, link-time optimisation), stripped; $(wine --version 2>/dev/null </dev/null); $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "figure and floor are medians of repetitions interleaved in this run; ratio = figure / floor"
  echo
  cat "$result"
} | tee "$result.tmp"
mv "$result.tmp" "$result"
