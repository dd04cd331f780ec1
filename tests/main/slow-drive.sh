#!/usr/bin/env bash
# The dialog's folder checks against a real slow drive: a FUSE file system whose lookups sleep,
# mounted in the build folder; the tests map it to a drive letter and type paths on it, start with
# a saved folder on it and change the text while a check is under way. Where /dev/fuse cannot be
# used (no /dev/fuse, fusermount3 or fusepy) the script names what is missing and reports the test
# as skipped (77): main_tests runs the same cases through a seam that makes the lookups sleep.
# Usage: slow-drive.sh main_tests.exe BUILD_DIR
TESTS_EXE="$1"
build="$(cd "$2" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
set -- "$build/app/Varnelle.exe" "$build/tests/e2e/varnelle_probe.exe"
. "$here/../e2e/lib.sh"
. "$here/../e2e/fuse.sh"
cleanup_steps+=(fuse_unmount_all)
WORK_FS="$build/slow-drive"
backing="$WORK_FS/backing"
mnt="$WORK_FS/mnt"

fuse_require
[ -f "$APP_EXE" ] && [ -f "$PROBE_EXE" ] || fail "$APP_EXE or $PROBE_EXE not built"

# slowfs BACKING MOUNTPOINT DELAY LOG [LIFT_FILE]: a fresh slow drive.
slowfs() {
  rm -rf "$1"
  mkdir -p "$1" "$2"
  fuse_mount "$4" "$2" "$here/slowfs.py" "$1" "$2" "$3" ${5:+"$5"}
}

# ---- Closed while "checking", started again at once: one window -----------------------------------
# The real Varnelle.exe starts with a saved folder on a drive whose lookups hang far longer than a
# start waits for a closing copy (5 s), so the window shows "正在检查目录…". The player closes it
# and starts the program again at once: the first copy's process still waits for its question
# worker, but it has let go of the one-copy lock, so the second copy opens the one window.
hung_backing="$WORK_FS/hung-backing"
hung_mnt="$WORK_FS/hung-mnt"
lift="$WORK_FS/hung-lift"
rm -f "$lift"
lift_hang() { : >"$lift"; }
cleanup_first+=(lift_hang)
slowfs "$hung_backing" "$hung_mnt" 120 "$WORK_FS/hungfs.log" "$lift"
program="$WORK/program"
mkdir -p "$program" "$hung_backing/game/rez/UI/Scripts/Option"
cp "$APP_EXE" "$program/Varnelle.exe"
printf 'new\r\n' >"$program/Option_SocialFunctionControl.txt"
probe reg reg-set "$(winpath "$hung_mnt")\\game" || fail "cannot save the folder: $(probe_error reg)"
start_app "$program"
first="$app_pid"
read_main_until "the first window does not show the check under way" '[ "$(get main child.1009.text)" = 正在检查目录… ]'
[ -n "$(get main closebox)" ] || fail "the main window answers HTCLOSE nowhere"
click_at $(get main closebox)
wait_gone "$MAIN_TITLE"
start_app "$program"
second="$app_pid"
window after "$MAIN_TITLE"
kill -0 "$second" 2>/dev/null || fail "the second copy ended"
expect_eq "windows after the restart" "$(get after captioned)" 1
: >"$lift"
wait_exit "$first" "the first copy once its lookup ended"
close_box=$(get after closebox)
[ -n "$close_box" ] || fail "the second window answers HTCLOSE nowhere"
click_at $close_box
wait_exit "$second" "the second copy after its close"
probe reg reg-delete || fail "cannot clear the profile key: $(probe_error reg)"
note "ok: closed while a lookup hangs and started again at once: one window"

# A copy in a folder of its own: the tests write the prepared TXT beside their program, and
# main_tests may run beside this script in another lane.
own_tests="$WORK/main-tests"
mkdir -p "$own_tests"
cp "$TESTS_EXE" "$own_tests/"
TESTS_EXE="$own_tests/$(basename "$TESTS_EXE")"

slowfs "$backing" "$mnt" 0.3 "$WORK_FS/slowfs.log"
VARNELLE_SLOW_MOUNT="$(winpath "$mnt")" VARNELLE_SLOW_BACKING="$(winpath "$backing")\\" \
  wine "$TESTS_EXE" --gtest_filter='MainDlgSlowDrive.*' --gtest_color=no >"$WORK/tests.log" 2>&1 </dev/null
status=$?
cat "$WORK/tests.log"

# A dead drive: each lookup sleeps far longer than the window waits. A path typed on it, then a
# correct one: the correct folder must not wait behind it.
dead_backing="$WORK_FS/dead-backing"
dead_mnt="$WORK_FS/dead-mnt"
dead_lift="$WORK_FS/dead-lift"
rm -f "$dead_lift"
slowfs "$dead_backing" "$dead_mnt" 5 "$WORK_FS/deadfs.log" "$dead_lift"
VARNELLE_DEAD_MOUNT="$(winpath "$dead_mnt")" VARNELLE_DEAD_BACKING="$(winpath "$dead_backing")\\" \
  VARNELLE_DEAD_LIFT="$(winpath "$dead_lift")" \
  wine "$TESTS_EXE" --gtest_filter='MainDlgDeadDrive.*' --gtest_color=no >"$WORK/dead-tests.log" 2>&1 </dev/null
dead_status=$?
cat "$WORK/dead-tests.log"
[ "$status" -eq 0 ] && status=$dead_status
exit "$status"
