#!/usr/bin/env bash
# tools/run.sh on a machine without a display, as a newcomer runs it: it must say so, paint the
# program in an Xvfb of its own, save a screenshot of the whole window and print its path, show the
# scene ready to replace, and leave no Xvfb, Wine process or program behind, whether the window is
# closed or the script gets Ctrl+C.
# Usage: run-command.sh Varnelle.exe varnelle_probe.exe BUILD_DIR
. "$(dirname "$0")/../e2e/lib.sh"
BUILD_DIR="$3"
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
SCENE_PREFIX="$BUILD_DIR/scene/wineprefix"
READY='目录已就绪，请先关闭游戏，再点击「替换」。'

# scene_probe NAME ARGS...: the probe inside run.sh's own prefix and display.
scene_probe() {
  WINEPREFIX="$SCENE_PREFIX" DISPLAY="$display" LC_ALL=zh_CN.UTF-8 probe "$@"
}

# count PNG "W H X Y" RRGGBB: pixels of that colour in the rectangle.
count() {
  local w h x y
  read -r w h x y <<<"$2"
  convert "$1" -crop "${w}x${h}+${x}+${y}" +repage txt:- | grep -c "#$3" || true
}

# leftovers: processes of the run still alive. The scripts export WINEPREFIX before they start
# the Xvfb, so it carries the scene's prefix like every Wine process of the run. (A display number
# is no mark: another Xvfb on this machine may take it as soon as it is free.)
leftovers() {
  local p
  for p in /proc/[0-9]*; do
    if grep -qxF "WINEPREFIX=$SCENE_PREFIX" <<<"$(tr '\0' '\n' 2>/dev/null <"$p/environ")"; then
      echo "${p#/proc/} $(tr '\0' ' ' 2>/dev/null <"$p/cmdline")"
    fi
  done
}

# rect_in_shot ID: a child's screen rectangle as "W H X Y" inside the screenshot of the window
# whose top-left corner is ($l, $t).
rect_in_shot() {
  local cl ct cr cb
  read -r cl ct cr cb <<<"$(get win "child.$1.rect")"
  echo "$((cr - cl)) $((cb - ct)) $((cl - l)) $((ct - t))"
}

# case NAME | run.sh arguments | caption | how the run ends
cases=(
  "ready||Varnelle - Qorvath|close"
  "interrupted||Varnelle - Qorvath|ctrl-c"
  "bare completion dialog|--bare --preview-success|替换完成|close"
)

# A failure leaves run.sh running: Ctrl+C, as a person would, ends it with its Xvfb and Wine.
stop_run() {
  local i
  [ -n "${run_pid:-}" ] || return 0
  kill -INT -- "-$run_pid" 2>/dev/null
  for ((i = 0; i < WAIT_MS / 100; i++)); do
    kill -0 "$run_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -- "-$run_pid" 2>/dev/null
  wait "$run_pid" 2>/dev/null
}
cleanup_steps+=(stop_run)

set -m
n=0
for c in "${cases[@]}"; do
  IFS='|' read -r name args caption ending <<<"$c"
  n=$((n + 1))
  log="$OUT/run-$n.log"
  # shellcheck disable=SC2086
  env -u DISPLAY BUILD_DIR="$BUILD_DIR" bash "$ROOT/tools/run.sh" $args >"$log" 2>&1 </dev/null &
  run_pid=$!
  shot=""
  for ((i = 0; i < 1800; i++)); do
    shot="$(sed -n 's/^run: screenshot of the window: //p' "$log")"
    [ -n "$shot" ] && break
    kill -0 "$run_pid" 2>/dev/null || fail "$name: run.sh ended without a screenshot: $(cat "$log")"
    sleep 0.1
  done
  [ -n "$shot" ] || fail "$name: no screenshot after 3 minutes: $(cat "$log")"
  grep -q '^run: no display here' "$log" || fail "$name: run.sh did not say that nobody sees the window"
  display="$(sed -n 's/^run: Xvfb display //p' "$log")"
  [ -n "$display" ] || fail "$name: run.sh did not name its display"
  [ -s "$shot" ] || fail "$name: $shot is missing"

  scene_probe win window "$caption" "$WAIT_MS" || fail "$name: no window \"$caption\": $(probe_error win)"
  read -r l t r b <<<"$(get win rect)"
  expect_eq "$name: screenshot size" "$(identify -format '%w %h' "$shot")" "$((r - l)) $((b - t))"

  if [ "$caption" = "$MAIN_TITLE" ]; then
    cmp -s "$BUILD_DIR/scene/d/Varnelle/Varnelle.exe" "$APP_EXE" || fail "$name: the scene runs another exe"
    expect_eq "$name: status" "$(get win child.1009.text)" "$READY"
    expect_eq "$name: replace enabled" "$(get win child.1008.enabled)" 1
    # Ready: grey status text, neither error red nor success green; the red look of an enabled
    # replace button, not the grey fill of a disabled one.
    line="$(rect_in_shot 1009)"
    (($(count "$shot" "$line" 64748B) > 0)) || fail "$name: no grey status text in the screenshot"
    expect_eq "$name: red status pixels" "$(count "$shot" "$line" B91C1C)" 0
    expect_eq "$name: green status pixels" "$(count "$shot" "$line" 166534)" 0
    button="$(rect_in_shot 1008)"
    (($(count "$shot" "$button" EF4444) > 0)) || fail "$name: the replace button is not red in the screenshot"
    expect_eq "$name: disabled fill in the button" "$(count "$shot" "$button" F1F5F9)" 0
  else
    expect_eq "$name: button" "$(get win child.1.text)" "知道了"
  fi

  # The mark must find the run's own Xvfb while it runs, or its absence later proves nothing.
  running="$(leftovers)"
  grep -qE '^[0-9]+ Xvfb ' <<<"$running" || fail "$name: the run's Xvfb $display does not carry the scene's prefix"

  case "$ending" in
    close)
      # Escape to the window, as a person closes it.
      centre win rect
      DISPLAY="$display" xdotool mousemove "$X" "$Y" key Escape
      want=0
      ;;
    ctrl-c)
      # A terminal sends Ctrl+C's SIGINT to the whole foreground process group.
      kill -INT -- "-$run_pid"
      want=130
      ;;
  esac
  for ((i = 0; i < WAIT_MS / 100; i++)); do
    kill -0 "$run_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$run_pid" 2>/dev/null && fail "$name: run.sh still runs after the $ending"
  ended=0
  wait "$run_pid" || ended=$?
  run_pid=""
  expect_eq "$name: run.sh exit status" "$ended" "$want"
  left="$(leftovers)"
  [ -z "$left" ] || fail "$name: processes of the run are left: $left"
  note "ok: $name"
done
