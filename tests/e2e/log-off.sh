#!/usr/bin/env bash
# A log-off during a replacement, on the real Varnelle.exe: the game's file is marked read-only and
# held open without sharing by another process, so the replacement has taken the mark off and keeps
# retrying its swap beside a temporary file. Windows' pair of messages comes (WM_QUERYENDSESSION,
# then WM_ENDSESSION with TRUE) and the process is ended the moment the second returns, as Windows
# may end it. The holder lets go only once WM_ENDSESSION has gone out, with the replacement still
# under way: the game's file is whole, old or new, read-only and alone in its folder.
# Usage: log-off.sh Varnelle.exe varnelle_probe.exe
. "$(dirname "$0")/lib.sh"

FILE=Option_SocialFunctionControl.txt
READY='目录已就绪，请先关闭游戏，再点击「替换」。'
REPLACING='正在替换配置文件…'

program="$WORK/program"
game="$WORK/穿越火线"
option="$game/rez/UI/Scripts/Option"
mkdir -p "$program" "$option"
cp "$APP_EXE" "$program/Varnelle.exe"
printf 'varnelle source %s\r\n' "$$" >"$program/$FILE"
printf 'the game own copy %s\r\n' "$$" >"$option/$FILE"
cp "$program/$FILE" "$OUT/new.bytes"
cp "$option/$FILE" "$OUT/old.bytes"
probe attr attributes "$(winpath "$option/$FILE")" +r || fail "cannot mark the game's file: $(probe_error attr)"
probe reg reg-delete || fail "cannot clear the profile key: $(probe_error reg)"
probe regset reg-set "$(winpath "$game")" || fail "cannot save the game folder: $(probe_error regset)"

start_app "$program"
app="$app_pid"
read_main_until "the saved folder is not ready" '[ "$(get main child.1009.text)" = "$READY" ]'
# One probe holds the file, watches the replacement begin and logs off in the middle of it.
wine "$PROBE_EXE" "$(winpath "$OUT/end.out")" logoff "$MAIN_TITLE" 1009 "$REPLACING" \
  "$(winpath "$option/$FILE")" "$WAIT_MS" >"$OUT/end.log" 2>&1 </dev/null &
logoff_pid=$!
started_pids+=("$logoff_pid")
for ((i = 0; i < 100; i++)); do
  grep -q '^held=1' "$OUT/end.out" 2>/dev/null && break
  kill -0 "$logoff_pid" 2>/dev/null || fail "the log-off probe ended: $(cat "$OUT/end.out" 2>/dev/null)"
  sleep 0.1
done
grep -q '^held=1' "$OUT/end.out" || fail "the log-off probe did not open the game's file"
click main 1008
wait_exit "$logoff_pid" "the log-off probe"
[ -z "$(get end error)" ] || fail "the log-off: $(get end error)"
expect_eq "WM_QUERYENDSESSION lets the session end" "$(get end query)" 1
expect_eq "the replacement under way when WM_ENDSESSION went out" "$(get end underway)" 1
expect_eq "WM_ENDSESSION held while the replacement runs" "$(get end waiting)" 1
wait_exit "$app" "Varnelle after the log-off"

if cmp -s "$option/$FILE" "$OUT/new.bytes"; then
  note "the game's file holds the new content"
else
  cmp -s "$option/$FILE" "$OUT/old.bytes" || fail "the game's file is neither the old one nor the new one"
  note "the game's file holds the old content"
fi
probe after attributes "$(winpath "$option/$FILE")" || fail "cannot read the attributes: $(probe_error after)"
expect_eq "the game's file read-only after the log-off" "$(get after readonly)" 1
# Wine's ReplaceFileW leaves a file "rf….tmp" of its own when the replaced file is held; Windows'
# does not.
left="$(find "$option" -mindepth 1 -maxdepth 1 ! -name "$FILE" ! -iname 'rf*.tmp' -printf '%f ')"
[ -z "$left" ] || fail "the game's file is not alone: $left"
note "ok: the log-off waited for the replacement ($(get end end.ms) ms); the file is whole, read-only and alone"
