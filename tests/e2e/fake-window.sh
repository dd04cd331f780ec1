#!/usr/bin/env bash
# A window that only looks like Varnelle's (the dialog class, its caption, the one-copy lock held,
# a folder box 1002), made by another program run with the session's limited token, as any program
# of the player's could. An elevated start of the real program neither reads that box, nor closes
# the window, nor brings it forward: it waits as for a lock that stays held and ends without a
# window. Once with a plain text, once with a box that claims a text length no buffer could hold.
# Usage: fake-window.sh Varnelle.exe varnelle_probe.exe
. "$(dirname "$0")/lib.sh"

program="$WORK/program"
mkdir -p "$program"
cp "$APP_EXE" "$program/Varnelle.exe"
probe reg reg-delete || fail "cannot clear the profile key: $(probe_error reg)"

for mode in huge plain; do
  fake_out="$OUT/fake-$mode.out"
  stop="$OUT/stop-$mode"
  probe limited limited-start "$(winpath "$PROBE_EXE")" "$(winpath "$WORK")" \
    "\"$(winpath "$fake_out")\" fake-main \"D:\\假的 游戏目录\" $mode \"$(winpath "$stop")\"" ||
    fail "$mode: cannot start the fake window limited: $(probe_error limited)"
  expect_eq "$mode: the fake's elevation" "$(get limited elevated)" 0
  fake_pid="$(get limited pid)"
  for ((i = 0; i < 100; i++)); do
    grep -q '^ready=1' "$fake_out" 2>/dev/null && break
    grep -q '^error=' "$fake_out" 2>/dev/null && fail "$mode: the fake window: $(grep '^error=' "$fake_out")"
    sleep 0.1
  done
  grep -q '^ready=1' "$fake_out" 2>/dev/null || fail "$mode: the fake window did not come up"

  start_app "$program"
  wait_exit "$app_pid" "$mode: the elevated start beside the fake window"
  expect_eq "$mode: the elevated start's exit status" "$exit_status" 0
  events="$(sed -n 's/^event=//p' "$fake_out" | tr '\n' ' ')"
  [ -z "$events" ] || fail "$mode: the elevated start acted on the fake window: $events"
  probe alive wait-exit "$fake_pid" 0 && fail "$mode: the fake window's process ended"
  # Read from outside only now: the probe reads every child's text.
  if [ "$mode" = plain ]; then
    window main "$MAIN_TITLE"
    expect_eq "$mode: the one window captioned $MAIN_TITLE" "$(get main pid)" "$fake_pid"
    expect_eq "$mode: windows captioned $MAIN_TITLE" "$(get main captioned)" 1
  fi
  : >"$stop"
  probe waited wait-exit "$fake_pid" "$WAIT_MS" || fail "$mode: the fake window did not end: $(probe_error waited)"
  note "ok: $mode: an elevated start leaves a window that only looks like ours alone"
done
