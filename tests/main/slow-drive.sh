#!/usr/bin/env bash
# The dialog's folder checks against a real slow drive: a FUSE file system whose lookups sleep,
# mounted in the build folder; the tests map it to a drive letter and type paths on it, start with
# a saved folder on it and change the text while a check is under way. Where /dev/fuse cannot be
# used the script says so and reports the test as skipped (77): main_tests runs the same cases
# through a seam that makes the lookups sleep.
# Usage: slow-drive.sh main_tests.exe BUILD_DIR
set -uo pipefail
export LC_ALL=C.UTF-8
TESTS_EXE="$1"
WORK="$2/slow-drive"
here="$(cd "$(dirname "$0")" && pwd)"
backing="$WORK/backing"
mnt="$WORK/mnt"
mounts=()
fs_pids=()

cleanup() {
  local m p
  for m in "${mounts[@]}"; do
    if mountpoint -q "$m" 2>/dev/null; then fusermount3 -u "$m" 2>/dev/null || umount -l "$m" 2>/dev/null; fi
  done
  for p in "${fs_pids[@]}"; do
    kill "$p" 2>/dev/null
    wait "$p" 2>/dev/null
  done
}
trap cleanup EXIT

skip() {
  echo "SKIP: $* (the seam cases of main_tests cover the checks)"
  exit 77
}

winpath() {
  printf 'Z:%s' "${1//\//\\}"
}

[ -c /dev/fuse ] || skip "no /dev/fuse"
command -v fusermount3 >/dev/null || skip "fusermount3 (fuse3) is not installed"
/usr/bin/python3 -c 'import fusepy' 2>/dev/null || skip "python3-fusepy is not installed"

# Mounts a fresh slow drive: slowfs BACKING MOUNTPOINT DELAY LOG. Fails, with the reason in
# $mount_error, when it does not mount within 10 s.
slowfs() {
  local backing="$1" mnt="$2" pid i
  mountpoint -q "$mnt" 2>/dev/null && fusermount3 -u "$mnt" 2>/dev/null
  rm -rf "$backing"
  mkdir -p "$backing" "$mnt"
  /usr/bin/python3 "$here/slowfs.py" "$backing" "$mnt" "$3" >"$4" 2>&1 </dev/null &
  pid=$!
  mounts+=("$mnt")
  fs_pids+=("$pid")
  for ((i = 0; i < 100; i++)); do
    mountpoint -q "$mnt" && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  mount_error="the file system did not mount: $(tail -n 3 "$4")"
  return 1
}

slowfs "$backing" "$mnt" 0.3 "$WORK/slowfs.log" || skip "$mount_error"

# ---- Closed while "checking", started again at once: one window -----------------------------------
# The real Varnelle.exe starts with a saved folder on the slow drive, so the window shows "正在检查目录…"
# while its question waits on the drive. The player closes it and starts the program again at once:
# the second copy must end up as the one window, although the first one's process still waits for its
# question worker.
restart_after_close() {
  local build app probe out program i
  build="$(cd "$WORK/.." && pwd)"
  app="$build/app/Varnelle.exe"
  probe="$build/tests/e2e/varnelle_probe.exe"
  out="$WORK/restart"
  program="$out/program"
  [ -n "${DISPLAY:-}" ] || { echo "FAIL: restart after close: no X display"; return 1; }
  [ -f "$app" ] && [ -f "$probe" ] || { echo "FAIL: restart after close: $app or $probe not built"; return 1; }
  rm -rf "$out" "$backing/restart"
  mkdir -p "$program" "$backing/restart/game/rez/UI/Scripts/Option"
  cp "$app" "$program/Varnelle.exe"
  printf 'new\r\n' >"$program/Option_SocialFunctionControl.txt"
  rprobe() {
    local name="$1"
    shift
    wine "$probe" "$(winpath "$out/$name.out")" "$@" >"$out/$name.log" 2>&1 </dev/null
  }
  rget() { sed -n "s/^$2=//p" "$out/$1.out" | head -n 1; }
  rstart() {
    (cd "$program" && exec wine "$program/Varnelle.exe" >"$out/app.log" 2>&1 </dev/null) &
    started=$!
  }
  rgone() {
    for ((i = 0; i < 150; i++)); do
      kill -0 "$1" 2>/dev/null || { wait "$1" 2>/dev/null; return 0; }
      sleep 0.1
    done
    return 1
  }
  rprobe reg reg-set "$(winpath "$mnt")\\restart\\game" || { echo "FAIL: cannot save the folder"; return 1; }

  rstart
  first=$started
  rprobe first window 'Varnelle - Qorvath' 15000 || { echo "FAIL: the first window did not appear"; return 1; }
  if [ "$(rget first child.1009.text)" != '正在检查目录…' ]; then
    echo "FAIL: the first window does not show the check under way: [$(rget first child.1009.text)]"
    return 1
  fi
  read -r X Y <<<"$(rget first closebox)"
  xdotool mousemove "$X" "$Y" click 1
  rstart
  second=$started
  rgone "$first" || { echo "FAIL: the first copy did not end after its close"; return 1; }
  rprobe after window 'Varnelle - Qorvath' 15000 || {
    echo "FAIL: no window after the second start (second copy running: $(kill -0 "$second" 2>/dev/null && echo yes || echo no))"
    return 1
  }
  sleep 1
  rprobe after window 'Varnelle - Qorvath' 15000
  kill -0 "$second" 2>/dev/null || { echo "FAIL: the second copy ended"; return 1; }
  [ "$(rget after captioned)" = 1 ] || { echo "FAIL: $(rget after captioned) windows after the restart"; return 1; }
  read -r X Y <<<"$(rget after closebox)"
  xdotool mousemove "$X" "$Y" click 1
  rgone "$second" || { echo "FAIL: the second copy did not end after its close"; return 1; }
  rprobe reg reg-delete
  echo "ok: closed while checking and started again at once: one window"
}
first=""
second=""
restart_after_close
restart_status=$?
for p in $first $second; do kill "$p" 2>/dev/null && wait "$p" 2>/dev/null; done
# No stale copy of the program may stay in the build folder, where the imports checks look.
rm -rf "$WORK/restart"
[ "$restart_status" = 0 ] || exit 1

VARNELLE_SLOW_MOUNT="$(winpath "$mnt")" VARNELLE_SLOW_BACKING="$(winpath "$backing")\\" \
  wine "$TESTS_EXE" --gtest_filter='MainDlgSlowDrive.*' --gtest_color=no >"$WORK/tests.log" 2>&1 </dev/null
status=$?
cat "$WORK/tests.log"

# A dead drive: each lookup sleeps far longer than the window waits. A path typed on it, then a
# correct one: the correct folder must not wait behind it.
dead_backing="$WORK/dead-backing"
dead_mnt="$WORK/dead-mnt"
if slowfs "$dead_backing" "$dead_mnt" 5 "$WORK/deadfs.log"; then
  VARNELLE_DEAD_MOUNT="$(winpath "$dead_mnt")" VARNELLE_DEAD_BACKING="$(winpath "$dead_backing")\\" \
    wine "$TESTS_EXE" --gtest_filter='MainDlgDeadDrive.*' --gtest_color=no >"$WORK/dead-tests.log" 2>&1 </dev/null
  dead_status=$?
  cat "$WORK/dead-tests.log"
  [ "$status" -eq 0 ] && status=$dead_status
else
  echo "the dead drive: $mount_error"
  status=1
fi
exit "$status"
