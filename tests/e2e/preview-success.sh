#!/usr/bin/env bash
# Varnelle.exe --preview-success, run as a person would: only the completion dialog, centred in the
# work area with a 420-pixel client at 96 DPI; Enter, Escape, a click on its button and a click on
# its close box each end it and the process; the registry and the program's folder stay untouched.
# Usage: preview-success.sh Varnelle.exe varnelle_probe.exe
. "$(dirname "$0")/lib.sh"

# listing DIR: every file with its size and modification time.
listing() {
  find "$1" -printf '%P %s %T@\n' | sort
}

for way in Return Escape button closebox; do
  dir="$WORK/$way"
  mkdir -p "$dir"
  cp "$APP_EXE" "$dir/Varnelle.exe"
  before="$(listing "$dir")"
  probe reg reg-delete || fail "cannot clear the profile key: $(probe_error reg)"

  start_app "$dir" --preview-success
  window dlg "$SUCCESS_TITLE"
  expect_eq "$way: windows of the process" "$(get dlg toplevels)" 1
  expect_eq "$way: owner" "$(get dlg owner)" 0x0
  expect_eq "$way: DPI" "$(get dlg dpi)" 96
  read -r width height <<<"$(get dlg client)"
  expect_eq "$way: client width" "$width" 420
  expect_centred "$way" "$(get dlg rect)" "$(get dlg work)"
  expect_eq "$way: button" "$(get dlg child.1.text)" "知道了"

  case "$way" in
    Return | Escape)
      # Pointer focus: the key goes to the window under the pointer, here the body text.
      centre dlg child.2002.rect
      xdotool mousemove "$X" "$Y" key "$way"
      ;;
    button) click dlg 1 ;;
    closebox)
      [ -n "$(get dlg closebox)" ] || fail "the dialog answers HTCLOSE nowhere"
      click_at $(get dlg closebox)
      ;;
  esac
  wait_exit "$app_pid" "after $way"
  wait_gone "$SUCCESS_TITLE"

  probe reg reg || fail "cannot read the registry: $(probe_error reg)"
  expect_eq "$way: HKCU\\Software\\Qorvath" "$(get reg company)" absent
  expect_eq "$way: files of the program's folder" "$(listing "$dir")" "$before"
  note "ok: --preview-success ended by $way"
done
