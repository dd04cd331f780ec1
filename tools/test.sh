#!/usr/bin/env bash
# The one test command: installs what is missing, builds, and runs every test under Wine.
# Also judges the code twice more: clang-tidy (tools/lint.sh) and a second compiler (clang, in
# build-clang/, whose tests run too, those of tools/ aside: they build GCC copies of their own).
# With CI=true (as .ci/run sets) warnings of the program's own code fail the builds, and a skipped
# test fails the run unless this machine lacks what the test needs.
# Arguments go to ctest (both runs). $VARNELLE_CHECKS=gcc skips lint and the clang build, which
# otherwise run beside the GCC tests at a low priority. $JOBS is the builds' job count (default:
# the CPUs); ctest runs at least $VARNELLE_LANES + 4 tests at once. Tests run in parallel: those
# that use a window or the prefix's server take one of $VARNELLE_LANES lanes (default 2), each
# with a Wine prefix, an Xvfb display and so a profile of its own; the rest run beside them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
export BUILD_DIR="${BUILD_DIR:-$root/build}"
clang_dir="${CLANG_BUILD_DIR:-$root/build-clang}"
checks="${VARNELLE_CHECKS:-all}"
export JOBS="${JOBS:-$(nproc)}"
lane_count="${VARNELLE_LANES:-2}"
ci=0
if [ -n "${CI:-}" ] && [ "${CI:-}" != false ]; then ci=1; fi
werror=()
((ci)) && werror=(-DVARNELLE_WERROR=ON)

bash "$root/tools/deps.sh"

# Lint and the clang build run beside the GCC build and tests, which mostly wait on Wine and
# windows: at the lowest priorities, so that neither waits for them (the clang build before lint,
# as its tests come next). Each writes a log of its own, shown once the GCC tests are done.
side_pids=()
lint_pid=""
clang_pid=""
if [ "$checks" = all ]; then
  side_logs="$BUILD_DIR/side-logs"
  rm -rf "$side_logs"
  mkdir -p "$side_logs"
  # The build and the tests configure build/ again (tools/run.sh): lint reads its commands first.
  rm -f "$BUILD_DIR/lint/files.txt"
  # Each in a process group of its own, to be ended whole; not in a session of its own, where
  # the kernel's autogroups would give it an equal share whatever its nice value.
  set -m
  nice -n 19 bash "$root/tools/lint.sh" >"$side_logs/lint.log" 2>&1 </dev/null &
  lint_pid=$!
  nice -n 15 env BUILD_DIR="$clang_dir" TOOLCHAIN="$root/cmake/clang-mingw-w64-x86_64.cmake" \
    bash "$root/tools/build.sh" ${werror[@]+"${werror[@]}"} >"$side_logs/clang-build.log" 2>&1 </dev/null &
  clang_pid=$!
  set +m
  side_pids=("$lint_pid" "$clang_pid")
  while [ ! -e "$BUILD_DIR/lint/files.txt" ] && kill -0 "$lint_pid" 2>/dev/null; do sleep 0.2; done
fi
bash "$root/tools/build.sh" ${werror[@]+"${werror[@]}"}
# side_wait PID LOG TITLE: waits for one of them and shows its log; fails as it failed.
side_wait() {
  local rc=0
  wait "$1" || rc=$?
  echo "$3"
  cat "$2"
  return $rc
}

. "$root/tools/wine-env.sh"
. "$root/tests/e2e/fuse.sh"
lanes="$BUILD_DIR/lanes"
export VARNELLE_LANES_DIR="$lanes"
lane_xvfb_pids=()

# What the tests left behind: FUSE mounts under the build folders, and the processes of the
# prefixes there (Wine servers and programs, Xvfb servers), which carry the WINEPREFIX their
# script exported. (Wine keeps a server's socket under $TMPDIR, which differs from lane to lane:
# wineserver -k from here would not find every server.)
end_mounts() {
  local point
  while read -r point; do
    case "$point" in "$BUILD_DIR"/* | "$clang_dir"/*)
      echo "test.sh: unmounting $point, left by a test" >&2
      fusermount3 -u "$point" 2>/dev/null || umount -l "$point" 2>/dev/null || true ;;
    esac
  done < <(awk '$3 ~ /^fuse/ {print $2}' /proc/self/mounts)
}
finish() {
  local p prefix
  end_mounts
  for p in /proc/[0-9]*; do
    case "$(cat "$p/comm" 2>/dev/null)" in wineserver* | *.exe | wine* | Xvfb) ;; *) continue ;; esac
    # A process may end while it is read.
    prefix="$(tr '\0' '\n' 2>/dev/null <"$p/environ" | sed -n 's/^WINEPREFIX=//p')" || continue
    case "$prefix" in "$BUILD_DIR"/* | "$clang_dir"/*) kill "${p#/proc/}" 2>/dev/null || true ;; esac
  done
  for p in ${side_pids[@]+"${side_pids[@]}"}; do
    kill -- "-$p" 2>/dev/null || true
  done
  for p in ${lane_xvfb_pids[@]+"${lane_xvfb_pids[@]}"}; do
    kill "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  vw_stop
}
trap finish EXIT
# Ctrl+C or a kill ends the run through finish too.
trap 'exit 130' INT
trap 'exit 143' TERM

# Temporary folders of the tests lie in the build folder, where finish finds their mounts.
export TMPDIR="$BUILD_DIR/test-tmp"
end_mounts
rm -rf "$TMPDIR"
mkdir -p "$TMPDIR"
vw_start

# Each lane: a copy of the ready prefix (made again when the prefix is newer), its own display.
wineserver -k >/dev/null 2>&1 </dev/null || true
wineserver -w >/dev/null 2>&1 </dev/null || true
resources=""
for ((k = 1; k <= lane_count; k++)); do
  dir="$lanes/$k"
  if [ ! -e "$dir/wineprefix/.varnelle-ready" ] ||
    [ "$WINEPREFIX/.varnelle-ready" -nt "$dir/wineprefix/.varnelle-ready" ]; then
    rm -rf "$dir/wineprefix"
    mkdir -p "$dir"
    cp -a "$WINEPREFIX" "$dir/wineprefix"
  fi
  mkdir -p "$dir/tmp"
  vw_xvfb
  lane_xvfb_pids+=("$vw_display_pid")
  printf 'export WINEPREFIX=%q DISPLAY=%q TMPDIR=%q\n' "$dir/wineprefix" "$vw_display" "$dir/tmp" >"$dir/env"
  # A server this prefix kept from an earlier run answers as well.
  (. "$dir/env" && { wineserver -p || true; } >/dev/null 2>&1 </dev/null && wine cmd /c exit >/dev/null 2>&1 </dev/null)
  resources+="${resources:+,}{\"id\":\"$k\",\"slots\":1}"
done
wineserver -p >/dev/null 2>&1 </dev/null || true
wine cmd /c exit >/dev/null 2>&1 </dev/null
spec="$lanes/resources.json"
printf '{"version":{"major":1,"minor":0},"local":[{"lanes":[%s]}]}\n' "$resources" >"$spec"

# skipped_tests JUNIT TAG: one "name (reason) [TAG]" line for each test ctest did not run.
skipped_tests() {
  python3 - "$1" "$2" <<'EOF'
import sys
import xml.etree.ElementTree as ET
try:
    cases = ET.parse(sys.argv[1]).getroot().iter("testcase")
except (OSError, ET.ParseError):
    sys.exit(0)
for case in cases:
    if case.get("status") in ("notrun", "disabled") or case.find("skipped") is not None:
        out = case.findtext("system-out") or ""
        reasons = [line[5:].strip() for line in out.splitlines() if line.startswith("SKIP:")]
        print("%s%s [%s]" % (case.get("name"), " (%s)" % reasons[0] if reasons else "", sys.argv[2]))
EOF
}

status=0
skipped=""
# The tests mostly wait, so more of them run at once than there are CPUs: one in each lane, one in
# the shared prefix, and those of tools/ (their builds run at a low priority) beside them.
test_jobs=$((JOBS > lane_count + 4 ? JOBS : lane_count + 4))
# run_ctest DIR TAG ARGS...: the tests of one build, in lanes.
run_ctest() {
  local dir="$1" tag="$2" junit="$1/Testing/junit.xml"
  shift 2
  rm -f "$junit"
  (cd "$dir" && ctest --output-on-failure --timeout 600 -j "$test_jobs" --resource-spec-file "$spec" \
    --output-junit "$junit" "$@") || status=1
  skipped+="$(skipped_tests "$junit" "$tag")"$'\n'
}
run_ctest "$BUILD_DIR" gcc "$@"
if [ "$checks" = all ]; then
  if side_wait "$clang_pid" "$side_logs/clang-build.log" "The clang build ($clang_dir)"; then
    # Same Wine prefixes and servers: the tests leave them as they found them.
    echo "Tests of the clang build ($clang_dir)"
    run_ctest "$clang_dir" clang -E '^tools_' "$@"
  else
    echo "The clang build failed: its tests did not run."
    status=1
  fi
  side_wait "$lint_pid" "$side_logs/lint.log" "Lint (tools/lint.sh)" || status=1
  side_pids=()
fi

skipped="$(printf '%s' "$skipped" | sed '/^$/d' | paste -sd ';' - | sed 's/;/; /g')"
if [ -n "$skipped" ] && ((ci)) && [ -z "$(fuse_missing)" ]; then
  echo "A test skipped on a machine that has every part the tests need: a failure under CI."
  status=1
fi
echo "Skipped tests: ${skipped:-none}"
exit $status
