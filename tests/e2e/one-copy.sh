#!/usr/bin/env bash
# A second start of Varnelle.exe while it runs, as a player's double double-click makes it: the
# second copy ends by itself and brings the running window back, restored from the taskbar;
# one window and one process stay. The completion preview may still run beside it.
# Usage: one-copy.sh Varnelle.exe varnelle_probe.exe
. "$(dirname "$0")/lib.sh"

dir="$WORK/program"
mkdir -p "$dir"
cp "$APP_EXE" "$dir/Varnelle.exe"
probe reg reg-delete || fail "cannot clear the profile key: $(probe_error reg)"

start_app "$dir"
first_pid="$app_pid"
window first "$MAIN_TITLE"
first="$(get first hwnd)"
probe min minimize "$MAIN_TITLE" || fail "cannot minimise the window: $(probe_error min)"

start_app "$dir"
wait_exit "$app_pid" "the second copy"
kill -0 "$first_pid" 2>/dev/null || fail "the first copy ended"
window after "$MAIN_TITLE"
expect_eq "the window after the second start" "$(get after hwnd)" "$first"
expect_eq "windows captioned $MAIN_TITLE" "$(get after captioned)" 1
expect_eq "the window restored" "$(get after iconic)" 0
expect_eq "the window in front" "$(get after foreground)" "$first"
note "ok: the second copy ended and brought the first one's window back"

start_app "$dir" --preview-success
window preview "$SUCCESS_TITLE"
click preview 1
wait_exit "$app_pid" "the preview beside the running copy"
kill -0 "$first_pid" 2>/dev/null || fail "the first copy ended with the preview"
note "ok: the completion preview runs beside the running copy"

window last "$MAIN_TITLE"
[ -n "$(get last closebox)" ] || fail "the main window answers HTCLOSE nowhere"
click_at $(get last closebox)
wait_exit "$first_pid" "the first copy after its close box"
