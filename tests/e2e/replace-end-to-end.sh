#!/usr/bin/env bash
# The whole job as a person does it, on the real Varnelle.exe with real keyboard and mouse input:
# run 1 types a game folder with a Chinese name and spaces, replaces, sees the completion dialog and
# the file, the saved folder and no temporary file; run 2 starts with the saved folder and fails
# because another process holds the game's file open without sharing; run 3 replaces a game's file
# marked read-only, which stays read-only; runs 4 and 5 start with saved game roots of 300 and 1,000
# characters and put the file in place there.
# Usage: replace-end-to-end.sh Varnelle.exe varnelle_probe.exe
. "$(dirname "$0")/lib.sh"

FILE=Option_SocialFunctionControl.txt
READY='目录已就绪，请先关闭游戏，再点击「替换」。'
DONE='替换完成，请登录游戏调整称号设置。'

program="$WORK/program"
game="$WORK/Program Files/穿越火线"
option="$game/rez/UI/Scripts/Option"
mkdir -p "$program" "$option"
cp "$APP_EXE" "$program/Varnelle.exe"
# 2560 bytes of a recognisable source, and other bytes in the game's file.
{ printf 'varnelle source %s 称号\r\n' "$$"; head -c 4000 /dev/urandom; } | head -c 2560 >"$program/$FILE"
printf 'the game own copy %s\r\n' "$$" >"$option/$FILE"
cp "$program/$FILE" "$OUT/source.bytes"
cp "$option/$FILE" "$OUT/game.bytes"
game_win="$(winpath "$game")"

no_temp_files() {
  local left
  left="$(find "$option" -maxdepth 1 -iname 'chr*' -printf '%f ')"
  [ -z "$left" ] || fail "$1: temporary files left in the option folder: $left"
}

# type_into TEXT: types into the focused folder box; non-ASCII characters go slowly, as xdotool
# rebinds a key for each and a busy Wine may read the key after the binding is gone.
type_into() {
  local text="$1" i c run=""
  for ((i = 0; i < ${#text}; i++)); do
    c="${text:i:1}"
    if (($(printf '%d' "'$c") < 128)); then
      run+="$c"
    else
      [ -z "$run" ] || xdotool type --delay 30 -- "$run"
      run=""
      xdotool type --delay 150 -- "$c"
    fi
  done
  [ -z "$run" ] || xdotool type --delay 30 -- "$run"
}

probe reg reg-delete || fail "cannot clear the profile key: $(probe_error reg)"

# ---- Run 1: type the folder, replace, completion dialog -----------------------------------------
start_app "$program"
window main "$MAIN_TITLE"
expect_eq "start: folder box" "$(get main child.1002.text)" ""
# The first check and the detection answer off the window's thread; a loaded machine may show
# them a moment later. Nothing is saved and there is no game to find.
read_main_until "start: the status does not say that nothing was found" \
  '[ "$(get main child.1009.text)" = "没有自动找到穿越火线。请点击「选择目录」，选择游戏根目录（包含 rez 文件夹）。" ]'
expect_eq "start: replace enabled" "$(get main child.1008.enabled)" 0
expect_eq "start: source line" "$(get main child.1007.text)" "程序同目录文件 · 2.5 KB"

# A person checks what arrived and types again if the keyboard lost a character.
for attempt in 1 2 3; do
  click main 1002
  xdotool key ctrl+a BackSpace
  type_into "$game_win"
  window main "$MAIN_TITLE"
  [ "$(get main child.1002.text)" = "$game_win" ] && break
  note "typing attempt $attempt arrived as [$(get main child.1002.text)]"
done
expect_eq "typed folder" "$(get main child.1002.text)" "$game_win"
read_main_until "the status did not turn ready" \
  '[ "$(get main child.1009.text)" = "$READY" ] && [ "$(get main child.1008.enabled)" = 1 ]'
status_colour "$MAIN_TITLE" grey
main_hwnd="$(get main hwnd)"
main_rect="$(get main rect)"

click main 1008
window dlg "$SUCCESS_TITLE"
expect_eq "completion dialog owner" "$(get dlg owner)" "$main_hwnd"
expect_centred "completion dialog over the main window" "$(get dlg rect)" "$main_rect"
window main "$MAIN_TITLE"
expect_eq "main window while the completion dialog is open: enabled" "$(get main enabled)" 0
expect_eq "status with the completion dialog open" "$(get main child.1009.text)" "$DONE"

cmp -s "$option/$FILE" "$OUT/source.bytes" || fail "the game's file does not hold the source's bytes"
cmp -s "$program/$FILE" "$OUT/source.bytes" || fail "the source file changed"
no_temp_files "after the replacement"
probe reg reg || fail "cannot read the registry: $(probe_error reg)"
expect_eq "saved folder" "$(get reg data)" "$game_win"
expect_eq "saved folder type" "$(get reg type)" REG_SZ

click dlg 1
wait_gone "$SUCCESS_TITLE"
read_main_until "the main window is not enabled after the completion dialog" \
  '[ "$(get main enabled)" = 1 ]'
expect_eq "status after the completion dialog" "$(get main child.1009.text)" "$DONE"
expect_eq "replace enabled after success" "$(get main child.1008.enabled)" 1
status_colour "$MAIN_TITLE" green

[ -n "$(get main closebox)" ] || fail "the main window answers HTCLOSE nowhere"
click_at $(get main closebox)
wait_exit "$app_pid" "run 1 after its close box"
note "ok: run 1 replaced the file through the typed folder"

# ---- Run 2: saved folder at start-up; the game's file is held open -------------------------------
cp "$OUT/game.bytes" "$option/$FILE"
start_app "$program"
window main "$MAIN_TITLE"
expect_eq "run 2: folder box" "$(get main child.1002.text)" "$game_win"
read_main_until "run 2: the saved folder is not ready" \
  '[ "$(get main child.1009.text)" = "$READY" ] && [ "$(get main child.1008.enabled)" = 1 ]'

hold_file "$option/$FILE"

# Wine reports the held file as 32; Windows' ReplaceFileW as 1175. Both carry the hint.
hint="。请先退出游戏及占用该文件的程序，然后重试。"
probe sysmsg sysmsg 32 || fail "no system text for code 32: $(probe_error sysmsg)"
expected_32="替换失败：$(get sysmsg text)（错误码 32）$hint"
probe sysmsg sysmsg 1175 || fail "no system text for code 1175: $(probe_error sysmsg)"
expected_1175="替换失败：$(get sysmsg text)（错误码 1175）$hint"

click main 1008
window box Varnelle
expect_eq "error box class" "$(get box class)" "#32770"
expected="$(get box child.65535.text)"
[ "$expected" = "$expected_32" ] || [ "$expected" = "$expected_1175" ] ||
  fail "error box text: [$expected], not the text for 32 or 1175"
window main "$MAIN_TITLE"
expect_eq "status with the error box open" "$(get main child.1009.text)" "$expected"

click box 1
wait_gone Varnelle
read_main_until "the main window is not enabled after the error box" '[ "$(get main enabled)" = 1 ]'
expect_eq "status after the error box" "$(get main child.1009.text)" "$expected"
status_colour "$MAIN_TITLE" red
: >"$OUT/stop"
wait_exit "$hold_pid" "the holder"

cmp -s "$option/$FILE" "$OUT/game.bytes" || fail "the game's file changed although it was held"
no_temp_files "after the failed replacement"
probe reg reg || fail "cannot read the registry: $(probe_error reg)"
expect_eq "saved folder after the failure" "$(get reg data)" "$game_win"

centre main child.1009.rect
xdotool mousemove "$X" "$Y" key Escape
wait_exit "$app_pid" "run 2 after Escape"
note "ok: run 2 showed the saved folder and the sharing violation"

# ---- Run 3: the player marked the game's file read-only so that the launcher cannot revert it ----
# Windows and Wine both refuse to swap onto a read-only file: the program lifts the mark for the
# swap and puts it back on the new file.
probe attr attributes "$(winpath "$option/$FILE")" +r || fail "cannot mark the game's file: $(probe_error attr)"
expect_eq "run 3: the game's file is read-only before" "$(get attr readonly)" 1
start_app "$program"
window main "$MAIN_TITLE"
read_main_until "run 3: the saved folder is not ready" \
  '[ "$(get main child.1009.text)" = "$READY" ] && [ "$(get main child.1008.enabled)" = 1 ]'
click main 1008
window dlg "$SUCCESS_TITLE"
cmp -s "$option/$FILE" "$OUT/source.bytes" || fail "run 3: the read-only game's file does not hold the source's bytes"
no_temp_files "after replacing the read-only file"
probe attr attributes "$(winpath "$option/$FILE")" || fail "cannot read the attributes: $(probe_error attr)"
expect_eq "run 3: the new file is read-only again" "$(get attr readonly)" 1
click dlg 1
wait_gone "$SUCCESS_TITLE"
window main "$MAIN_TITLE"
centre main child.1009.rect
xdotool mousemove "$X" "$Y" key Escape
wait_exit "$app_pid" "run 3 after Escape"
note "ok: run 3 replaced the read-only file and kept its mark"

# ---- Runs 4 and 5: game roots of 300 and 1,000 characters, saved before the start -----------------
# The game's file is not there yet, so the copy is moved into place: Wine's ReplaceFileW cannot
# work in folders this deep (it names a file of its own through a MAX_PATH buffer).
for length in 300 1000; do
  root_win="$(winpath "$WORK/长路径")"
  while ((${#root_win} < length)); do
    rest=$((length - ${#root_win}))
    if ((rest == 1)); then
      root_win+="e"
      continue
    fi
    part="穿越火线 CrossFire 游戏目录 $((rest % 97)) 第二部分 长长的名字"
    ((rest - 1 >= ${#part})) || part="$(printf '%*s' $((rest - 1)) '' | tr ' ' d)"
    root_win+="\\$part"
  done
  ((${#root_win} == length)) || fail "the long root has ${#root_win} characters, not $length"
  root_unix="${root_win#Z:}"
  root_unix="${root_unix//\\//}"
  deep_option="$root_unix/rez/UI/Scripts/Option"
  mkdir -p "$deep_option" || fail "cannot make the $length-character root"
  probe regset reg-set "$root_win" || fail "cannot save the long root: $(probe_error regset)"

  start_app "$program"
  window main "$MAIN_TITLE"
  expect_eq "root of $length: folder box" "$(get main child.1002.text)" "$root_win"
  read_main_until "root of $length: the saved folder is not ready" \
    '[ "$(get main child.1009.text)" = "$READY" ] && [ "$(get main child.1008.enabled)" = 1 ]'
  click main 1008
  window dlg "$SUCCESS_TITLE"
  cmp -s "$deep_option/$FILE" "$OUT/source.bytes" || fail "root of $length: the file is not in place"
  left="$(find "$deep_option" -maxdepth 1 -iname 'chr*' -printf '%f ')"
  [ -z "$left" ] || fail "root of $length: temporary files left: $left"
  click dlg 1
  wait_gone "$SUCCESS_TITLE"
  window main "$MAIN_TITLE"
  centre main child.1009.rect
  xdotool mousemove "$X" "$Y" key Escape
  wait_exit "$app_pid" "run with the root of $length after Escape"
  note "ok: a saved root of $length characters took the file"
done
