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
fs_pid=""

cleanup() {
  if mountpoint -q "$mnt" 2>/dev/null; then fusermount3 -u "$mnt" 2>/dev/null || umount -l "$mnt" 2>/dev/null; fi
  if [ -n "$fs_pid" ]; then
    kill "$fs_pid" 2>/dev/null
    wait "$fs_pid" 2>/dev/null
  fi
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

mountpoint -q "$mnt" 2>/dev/null && fusermount3 -u "$mnt" 2>/dev/null
rm -rf "$backing"
mkdir -p "$backing" "$mnt"
/usr/bin/python3 "$here/slowfs.py" "$backing" "$mnt" 0.3 >"$WORK/slowfs.log" 2>&1 </dev/null &
fs_pid=$!
for ((i = 0; i < 100; i++)); do
  mountpoint -q "$mnt" && break
  kill -0 "$fs_pid" 2>/dev/null || skip "the file system did not mount: $(tail -n 3 "$WORK/slowfs.log")"
  sleep 0.1
done
mountpoint -q "$mnt" || skip "the file system did not mount within 10 s"

VARNELLE_SLOW_MOUNT="$(winpath "$mnt")" VARNELLE_SLOW_BACKING="$(winpath "$backing")\\" \
  wine "$TESTS_EXE" --gtest_filter='MainDlgSlowDrive.*' --gtest_color=no >"$WORK/tests.log" 2>&1 </dev/null
status=$?
cat "$WORK/tests.log"
exit "$status"
