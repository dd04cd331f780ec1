#!/usr/bin/env bash
# The retry as administrator on real processes. Wine runs every process with an administrator's
# full token; the probe starts the program with the session's limited token instead, as UAC starts
# a player's programs. The game lies on a FUSE file system that refuses every change (EACCES, so
# code 5) while a control file exists, as Program Files refuses a program without those rights,
# and logs which process made each change that got through.
#   1. Malformed internal command lines, and a well-formed one that no window serves, end the copy
#      with a non-zero code and change nothing.
#   2. Limited: the refusal offers the retry. A retry that is refused too shows the plain box,
#      without advice to run as administrator. With the refusal lifted, the retry replaces the file
#      through a second process, and the first window shows success, the completion dialog and
#      saves the folder.
#   3. Elevated: the same refusal gives the plain error box.
#   4. An elevated start takes over a limited window with typed text; one window remains.
# Usage: elevation.sh Varnelle.exe varnelle_probe.exe
. "$(dirname "$0")/lib.sh"

FILE=Option_SocialFunctionControl.txt
READY='目录已就绪，请先关闭游戏，再点击「替换」。'
DONE='替换完成，请登录游戏调整称号设置。'
BOX_TITLE=Varnelle
RETRY='以管理员身份重试'
OFFER_INSTRUCTION='游戏装在受保护的文件夹里，需要管理员权限才能替换。'
here="$(cd "$(dirname "$0")" && pwd)"

program="$WORK/program"
backing="$WORK/backing"
mnt="$WORK/mnt"
deny="$WORK/deny"
changes="$WORK/changes.log"
option_rel="Program Files/穿越火线/rez/UI/Scripts/Option"
mkdir -p "$program" "$backing/$option_rel" "$mnt"
cp "$APP_EXE" "$program/Varnelle.exe"
printf 'varnelle source %s\r\n' "$$" >"$program/$FILE"
printf 'the game own copy %s\r\n' "$$" >"$backing/$option_rel/$FILE"
cp "$backing/$option_rel/$FILE" "$OUT/game.bytes"
game_win="$(winpath "$mnt/Program Files/穿越火线")"
option="$mnt/$option_rel"

. "$here/fuse.sh"
cleanup_steps+=(fuse_unmount_all)
fuse_require
fuse_mount "$OUT/denyfs.log" "$mnt" "$here/denyfs.py" "$backing" "$mnt" "$deny" "$changes"

no_temp_files() {
  local left
  left="$(find "$option" -maxdepth 1 -iname 'chr*' -printf '%f ')"
  [ -z "$left" ] || fail "$1: temporary files left in the option folder: $left"
}

# limited ARGS...: starts the program with the limited token; its Windows pid is in $limited_pid.
limited() {
  probe limited limited-start "$(winpath "$program/Varnelle.exe")" "$(winpath "$program")" "$@" ||
    fail "cannot start the program limited: $(probe_error limited)"
  expect_eq "the limited start's elevation" "$(get limited elevated)" 0
  limited_pid="$(get limited pid)"
  started_winpids+=("$limited_pid")
}

wait_windows_exit() {
  probe waited wait-exit "$1" "$WAIT_MS" || fail "$2: $(probe_error waited)"
}

close_main() {
  window main "$MAIN_TITLE"
  [ -n "$(get main closebox)" ] || fail "the main window answers HTCLOSE nowhere"
  click_at $(get main closebox)
}

probe sysmsg sysmsg 5 || fail "no system text for code 5: $(probe_error sysmsg)"
refused="无法在目标目录创建临时文件：$(get sysmsg text)（错误码 5）。请确认目录可写，必要时以管理员身份运行程序。"
probe reg reg-delete || fail "cannot clear the profile key: $(probe_error reg)"

# ---- 1. The copy alone: nothing may change, with nothing refused --------------------------------
channel=0123456789abcdef0123456789abcdef
for args in "--elevated-replace" "--elevated-replace $channel" "--elevated-replace 0123 \"$game_win\"" \
  "--elevated-replace ${channel^^} \"$game_win\"" "--elevated-replace $channel \"$game_win\" more" \
  "--elevated-replace $channel \"\"" "--elevated-replace $channel \"$game_win\""; do
  (cd "$program" && eval "timeout 60 wine \"$program/Varnelle.exe\" $args" >"$OUT/malformed.log" 2>&1 </dev/null)
  code=$?
  ((code != 0 && code != 124)) || fail "[$args] ended with $code, not a refusal"
done
[ ! -s "$changes" ] || fail "the copy alone changed files: $(cat "$changes")"
cmp -s "$option/$FILE" "$OUT/game.bytes" || fail "the copy alone changed the game's file"
note "ok: the copy alone, with a malformed command line or no window, ends non-zero and changes nothing"

# ---- 2. Limited: the offer, the retry in a second process, success in the first window ----------
: >"$deny"
limited
first_pid="$limited_pid"
window main "$MAIN_TITLE"
expect_eq "the limited window's process" "$(get main pid)" "$first_pid"
probe set settext "$MAIN_TITLE" 1002 "$game_win" || fail "cannot set the folder text: $(probe_error set)"
read_main_until "the game folder is not ready" \
  '[ "$(get main child.1009.text)" = "$READY" ] && [ "$(get main child.1008.enabled)" = 1 ]'
main_hwnd="$(get main hwnd)"
click main 1008
window offer "$BOX_TITLE"
expect_eq "the offer's owner" "$(get offer owner)" "$main_hwnd"
expect_eq "the offer's process" "$(get offer pid)" "$first_pid"
grep -qxF "child.100.text=$RETRY" "$OUT/offer.out" || fail "the offer has no \"$RETRY\" button: $(grep text= "$OUT/offer.out")"
grep -qF "$refused" "$OUT/offer.out" || fail "the offer does not show [$refused]: $(grep text= "$OUT/offer.out")"
grep -qF "$OFFER_INSTRUCTION" "$OUT/offer.out" || fail "the offer does not say [$OFFER_INSTRUCTION]: $(grep text= "$OUT/offer.out")"
window main "$MAIN_TITLE"
expect_eq "status under the offer" "$(get main child.1009.text)" "$refused"
[ ! -s "$changes" ] || fail "changes got through the refusal: $(cat "$changes")"
# An elevated start while the offer is open: that window is not idle, so it is not taken over; the
# limited copy lives on, one main window remains and the box stays in front.
start_app "$program"
wait_exit "$app_pid" "an elevated start beside the open offer"
probe alive wait-exit "$first_pid" 0 && fail "the limited copy ended at an elevated start beside its offer"
window main "$MAIN_TITLE"
expect_eq "main windows after an elevated start beside the offer" "$(get main captioned)" 1
expect_eq "the main window after an elevated start beside the offer" "$(get main hwnd)" "$main_hwnd"
window busy "$BOX_TITLE"
expect_eq "the offer after an elevated start" "$(get busy hwnd)" "$(get offer hwnd)"
expect_eq "the window in front after an elevated start" "$(get busy foreground)" "$(get offer hwnd)"

# The copy is refused as well: its own text, in the plain box, and no advice it has just followed.
click offer 100
for ((i = 0; i < 100; i++)); do
  window box "$BOX_TITLE"
  grep -q '^child\.100\.' "$OUT/box.out" || break
  sleep 0.2
done
expect_eq "the refused retry's box owner" "$(get box owner)" "$main_hwnd"
refused_again="${refused%%。请确认目录可写*}"
expect_eq "the refused retry's text" "$(get box child.65535.text)" "$refused_again"
grep -qF '以管理员身份' "$OUT/box.out" && fail "the refused retry still offers or advises administrator rights: $(grep text= "$OUT/box.out")"
click box 1
wait_gone "$BOX_TITLE"
window main "$MAIN_TITLE"
expect_eq "status after the refused retry" "$(get main child.1009.text)" "$refused_again"
[ ! -s "$changes" ] || fail "changes got through the refused retry: $(cat "$changes")"

click main 1008
window offer "$BOX_TITLE"
rm -f "$deny"
click offer 100
window dlg "$SUCCESS_TITLE"
expect_eq "completion dialog owner" "$(get dlg owner)" "$main_hwnd"
expect_eq "completion dialog's process" "$(get dlg pid)" "$first_pid"
window main "$MAIN_TITLE"
expect_eq "status after the retry" "$(get main child.1009.text)" "$DONE"
expect_eq "main windows after the retry" "$(get main captioned)" 1
cmp -s "$option/$FILE" "$program/$FILE" || fail "the game's file does not hold the source's bytes"
no_temp_files "after the retry"
probe reg reg || fail "cannot read the registry: $(probe_error reg)"
expect_eq "saved folder" "$(get reg data)" "$game_win"
# Every change came from the elevated copy, none from the window's own process. Wine's server
# makes renames and deletions on behalf of the process that asked.
[ -s "$changes" ] || fail "no change was logged"
# A file unlinked while still open is renamed .fuse_hidden* by the kernel, which removes it once the
# last handle closes: that removal has no calling process.
grep -v -e '--elevated-replace' -e 'wineserver' -e '/\.fuse_hidden[0-9a-f]*[[:space:]]' "$changes" &&
  fail "changes made by another process than the copy (above)"
grep -q '^write .*chr.*--elevated-replace' "$changes" || fail "the copy wrote no temporary file: $(cat "$changes")"
click dlg 1
wait_gone "$SUCCESS_TITLE"
close_main
wait_windows_exit "$first_pid" "the limited window after its close box"
note "ok: limited, the refusal offers the retry, and a second process replaces the file"

# ---- 3. Elevated: the same refusal gives the plain error box ------------------------------------
# Through the mount: the kernel keeps a FUSE file's size and time for a second, and a write to the
# backing folder would leave the replaced copy's stamp there, which the window reads.
cp "$OUT/game.bytes" "$option/$FILE"
: >"$changes"
: >"$deny"
start_app "$program"
read_main_until "elevated: the saved folder is not ready" \
  '[ "$(get main child.1009.text)" = "$READY" ] && [ "$(get main child.1008.enabled)" = 1 ]'
expect_eq "the window's elevation" "$(get main elevated)" 1
click main 1008
window box "$BOX_TITLE"
grep -qF "$refused" "$OUT/box.out" || fail "the box does not show [$refused]: $(grep text= "$OUT/box.out")"
grep -qF "$RETRY" "$OUT/box.out" && fail "an elevated window offers the retry"
click box 1
wait_gone "$BOX_TITLE"
window main "$MAIN_TITLE"
expect_eq "elevated: status after the box" "$(get main child.1009.text)" "$refused"
cmp -s "$backing/$option_rel/$FILE" "$OUT/game.bytes" || fail "the refused replacement changed the game's file"
close_main
wait_exit "$app_pid" "the elevated window after its close box"
rm -f "$deny"
note "ok: elevated, the refusal gives the plain error box"

# ---- 4. An elevated start takes over a limited window with typed text ---------------------------
typed='D:\未保存 的 目录'
limited
first_pid="$limited_pid"
window main "$MAIN_TITLE"
probe set settext "$MAIN_TITLE" 1002 "$typed" || fail "cannot set the folder text: $(probe_error set)"
start_app "$program"
wait_windows_exit "$first_pid" "the limited window, asked to close by the elevated start"
read_main_until "the elevated window has the typed text" '[ "$(get main child.1002.text)" = "$typed" ]'
expect_eq "the remaining window's elevation" "$(get main elevated)" 1
expect_eq "main windows after the takeover" "$(get main captioned)" 1
probe reg reg || fail "cannot read the registry: $(probe_error reg)"
expect_eq "saved folder after the takeover" "$(get reg data)" "$game_win"
close_main
wait_exit "$app_pid" "the elevated window after its close box"
note "ok: an elevated start takes over with the typed text"
