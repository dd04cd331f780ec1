#!/usr/bin/env bash
# What the window says in the player's terms, on the real Varnelle.exe in the player's locale:
# runs 1 and 2 start from inside an archive (Explorer's zip folder, 7-Zip's folder in the user's
# temporary folder, without the TXT) and say to extract; run 3 takes a table of pasted paths one
# step off the game root in one window, fails against a held game file with no full stop before
# the code, and replaces through the path of crossfire.exe, saving the root; run 4 starts with
# that root and says the file is in place, until the game's file is rewritten.
# Usage: player-texts.sh Varnelle.exe varnelle_probe.exe
. "$(dirname "$0")/lib.sh"

# Wine takes its language, and with it the system's error texts, from the locale.
locale -a 2>/dev/null | grep -qix 'zh_CN\.utf-\?8' || fail "the zh_CN.UTF-8 locale is missing (tools/deps.sh makes it)"
export LC_ALL=zh_CN.UTF-8

FILE=Option_SocialFunctionControl.txt
READY='目录已就绪，请先关闭游戏，再点击「替换」。'
IN_PLACE='游戏中的配置文件已是替换后的版本，可直接登录游戏调整称号设置。'
IN_ARCHIVE='程序正在压缩包中运行。请先将压缩包全部解压到一个文件夹，再运行解压后的 Varnelle.exe。'
IN_ARCHIVE_LINE='程序在压缩包中：请先全部解压'
NO_GAME='未找到 rez\UI\Scripts\Option。请选择穿越火线游戏根目录。'

program="$WORK/program"
games="$WORK/games"
game="$games/穿越火线"
option="$game/rez/UI/Scripts/Option"
mkdir -p "$program" "$option" "$WORK/empty"
cp "$APP_EXE" "$program/Varnelle.exe"
printf 'MZ' >"$game/crossfire.exe"
{ printf 'varnelle source %s 称号\r\n' "$$"; head -c 4000 /dev/urandom; } | head -c 2560 >"$program/$FILE"
printf 'the game own copy %s\r\n' "$$" >"$option/$FILE"
game_win="$(winpath "$game")"

# close_main WHAT: Escape on the main window, and the process ends.
close_main() {
  window main "$MAIN_TITLE"
  centre main child.1009.rect
  xdotool mousemove "$X" "$Y" key Escape
  wait_exit "$app_pid" "$1 after Escape"
}

# put_text TEXT: puts TEXT into the folder box as a paste does (the box reports the change).
put_text() {
  probe set settext "$MAIN_TITLE" 1002 "$1" || fail "cannot set the folder text: $(probe_error set)"
}

# expect_main DESC STATUS ENABLED: reads the main window until its status line and 替换 show these
# (bounded); a failure's text may stand before 替换 comes back.
expect_main() {
  local i
  for ((i = 0; i < 150; i++)); do
    window main "$MAIN_TITLE"
    [ "$(get main child.1009.text)" = "$2" ] && [ "$(get main child.1008.enabled)" = "$3" ] && return 0
    sleep 0.1
  done
  fail "$1 (status [$(get main child.1009.text)], replace enabled $(get main child.1008.enabled))"
}

probe reg reg-delete || fail "cannot clear the profile key: $(probe_error reg)"

# ---- Runs 1 and 2: started from inside an archive -----------------------------------------------
probe temp temp-path || fail "no temporary folder: $(probe_error temp)"
temp_win="$(get temp path)"
temp_win="${temp_win%\\}"
# C:\users\root\Temp lies in the prefix's drive C:, which dosdevices maps.
temp_letter="${temp_win:0:1}"
temp_rest="${temp_win:3}"
temp_unix="${WINEPREFIX:-$HOME/.wine}/dosdevices/${temp_letter,,}:/${temp_rest//\\//}"
[ -d "$temp_unix" ] || fail "the temporary folder $temp_win is not at $temp_unix"
unpacked=()
remove_unpacked() {
  local dir
  for dir in ${unpacked[@]+"${unpacked[@]}"}; do rm -rf "$dir"; done
}
cleanup_steps+=(remove_unpacked)

for folder in "Temp1_Varnelle-1.0.0-$$.zip" "7zO1A2B$$.tmp"; do
  dir="$temp_unix/$folder"
  mkdir -p "$dir"
  unpacked+=("$dir")
  cp "$APP_EXE" "$dir/Varnelle.exe"
  start_app "$dir"
  window main "$MAIN_TITLE"
  expect_main "in $folder: the status does not say to extract" "$IN_ARCHIVE" 0
  expect_eq "in $folder: source line" "$(get main child.1007.text)" "$IN_ARCHIVE_LINE"
  status_colour "$MAIN_TITLE" red
  close_main "the run in $folder"
  note "ok: a start in $temp_win\\$folder says to extract"
done

# ---- Run 3: pasted paths, a held file, a replacement through crossfire.exe ----------------------
probe sysmsg sysmsg 2 || fail "no system text for code 2: $(probe_error sysmsg)"
missing="无法访问游戏目录：$(get sysmsg text)（错误码 2）"

start_app "$program"
window main "$MAIN_TITLE"

# Each row: the pasted text, the status it gets, whether 替换 is enabled. The box keeps the text.
rows=(
  "$game_win\\crossfire.exe|$READY|1"
  "$game_win\\rez\\UI|$READY|1"
  "$(winpath "$games")|这是游戏根目录的上一级。游戏根目录是：$game_win|0"
  "$(winpath "$WORK/empty")|$NO_GAME|0"
  # A missing folder in an existing one keeps the system's text and code.
  "$(winpath "$WORK/missing")|$missing|0"
)
for row in "${rows[@]}"; do
  IFS='|' read -r text status enabled <<<"$row"
  put_text "$text"
  expect_main "pasted [$text]" "$status" "$enabled"
  expect_eq "pasted [$text]: the box keeps it" "$(get main child.1002.text)" "$text"
done

put_text "$game_win\\crossfire.exe"
expect_main "crossfire.exe again" "$READY" 1

# Wine reports the held file as 32, Windows' ReplaceFileW as 1175: the system's text, no full stop
# of its own before the code, then the hint.
hint="。请先退出游戏及占用该文件的程序，然后重试。"
probe sysmsg sysmsg 32 || fail "no system text for code 32: $(probe_error sysmsg)"
expected_32="替换失败：$(get sysmsg text)（错误码 32）$hint"
probe sysmsg sysmsg 1175 || fail "no system text for code 1175: $(probe_error sysmsg)"
expected_1175="替换失败：$(get sysmsg text)（错误码 1175）$hint"
hold_file "$option/$FILE"
click main 1008
window box Varnelle
held="$(get box child.65535.text)"
[ "$held" = "$expected_32" ] || [ "$held" = "$expected_1175" ] ||
  fail "error box text: [$held], not the text for 32 or 1175"
case "$held" in *。（*) fail "a full stop before the code: [$held]" ;; esac
note "the held file: $held"
click box 1
wait_gone Varnelle
: >"$OUT/stop"
wait_exit "$hold_pid" "the holder"

expect_main "替换 is not enabled again after the failure" "$held" 1
click main 1008
window dlg "$SUCCESS_TITLE"
cmp -s "$option/$FILE" "$program/$FILE" || fail "the game's file does not hold the source's bytes"
probe reg reg || fail "cannot read the registry: $(probe_error reg)"
expect_eq "saved folder: the root, not the pasted file" "$(get reg data)" "$game_win"
click dlg 1
wait_gone "$SUCCESS_TITLE"
window main "$MAIN_TITLE"
expect_eq "the box keeps the pasted file" "$(get main child.1002.text)" "$game_win\\crossfire.exe"
close_main "run 3"
note "ok: the pasted paths, the held file and the replacement through crossfire.exe"

# ---- Run 4: the replaced file at the next start, then rewritten --------------------------------
start_app "$program"
window main "$MAIN_TITLE"
expect_eq "run 4: folder box" "$(get main child.1002.text)" "$game_win"
expect_main "run 4: the start does not say the file is in place" "$IN_PLACE" 1
status_colour "$MAIN_TITLE" grey
# A ready start: 替换 is the default button and has the focus, so Enter replaces.
expect_eq "run 4: the default button" "$(get main defid)" 1008
expect_eq "run 4: the focus" "$(get main focus)" 1008

# recheck DESC STATUS: the folder checked again, as each change of the text does.
recheck() {
  put_text ""
  expect_main "$1: the prompt" "请先选择游戏根目录。" 0
  put_text "$game_win"
  expect_main "$1" "$2" 1
}
# A repair that writes the same bytes gives the file a new time: ready again.
touch -d '2001-02-03 04:05:06' "$option/$FILE"
recheck "the same bytes with a new time" "$READY"
cp -p "$program/$FILE" "$option/$FILE"
recheck "the prepared copy with its time" "$IN_PLACE"
# An update writes other bytes; even with the prepared copy's time it is ready again.
printf 'the game update %s\r\n' "$$" >"$option/$FILE"
touch -r "$program/$FILE" "$option/$FILE"
recheck "new bytes" "$READY"
close_main "run 4"
note "ok: the replaced file is told apart from a rewritten one"
