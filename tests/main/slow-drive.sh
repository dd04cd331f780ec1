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
