#!/usr/bin/env bash
# Renders the README's screenshots under Wine, in an Xvfb and a Wine prefix of their own: the
# main dialog ready, the main dialog once the game's file is the prepared copy, the main dialog
# naming the game root inside the folder chosen, and the completion dialog. Each PNG is
# the window's client area, which the program paints itself (Wine's frame is not what Windows
# shows). The scene is real: a program folder with the prepared TXT, a game folder, and the
# saved folder in the registry, so the dialog opens already checked. SCREENSHOT_DIR moves them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
export BUILD_DIR="${BUILD_DIR:-$root/build}"
out="${SCREENSHOT_DIR:-$root/docs/screenshots}"

bash "$root/tools/deps.sh"
bash "$root/tools/build.sh"

. "$root/tools/wine-env.sh"
. "$root/tools/scene.sh"
unset DISPLAY
work="$(mktemp -d /tmp/varnelle-shots.XXXXXX)"
app_pid=""
finish() {
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null; wait "$app_pid" 2>/dev/null; fi
  vw_stop
  rm -rf "$work"
}
trap finish EXIT
vw_start
scene_make

probe="$BUILD_DIR/tests/e2e/varnelle_probe.exe"

# shot NAME CAPTION STATUS ID COLOUR ARGS...: starts the program, waits for its window, for STATUS
# (if given) on its status line and for COLOUR in its child ID (on the status line, the only one of
# the three status colours), then saves its client area.
shot() {
  local name="$1" caption="$2" status="$3" id="$4" colour="$5" i c n ok=0
  shift 5
  (cd "$SCENE_PROGRAM_DIR" && exec wine "$SCENE_EXE" "$@" >"$work/app.log" 2>&1 </dev/null) &
  app_pid=$!
  for ((i = 0; i < 150 && !ok; i++)); do
    wine "$probe" "$(vw_winpath "$work/window.out")" window "$caption" 15000 \
      >/dev/null 2>&1 </dev/null || { echo "no window \"$caption\": $(cat "$work/window.out")" >&2; exit 1; }
    ok=1
    if [ -n "$status" ]; then
      [ "$(sed -n 's/^child\.1009\.text=//p' "$work/window.out")" = "$status" ] || ok=0
    fi
    if ((ok)); then
      wine "$probe" "$(vw_winpath "$work/colors.out")" colors "$caption" "$id" 64748B B91C1C 166534 "$colour" \
        >/dev/null 2>&1 </dev/null
      for c in 64748B B91C1C 166534 "$colour"; do
        n="$(sed -n "s/^color\.$c=//p" "$work/colors.out" | head -n 1)"
        if [ "$c" = "$colour" ]; then
          ((${n:-0} > 0)) || ok=0
        elif [ "$id" = 1009 ]; then
          ((${n:-1} == 0)) || ok=0
        fi
      done
    fi
    ((ok)) || sleep 0.1
  done
  ((ok)) || { echo "\"$caption\" did not show [$status] in #$colour: $(cat "$work/window.out")" >&2; exit 1; }
  local size origin
  size="$(sed -n 's/^client=//p' "$work/window.out")"
  origin="$(sed -n 's/^client\.origin=//p' "$work/window.out")"
  set -- $size $origin
  import -window root -crop "${1}x${2}+${3}+${4}" +repage -strip \
    -define png:exclude-chunks=date,time "$out/$name.png"
  kill "$app_pid" 2>/dev/null; wait "$app_pid" 2>/dev/null || true
  app_pid=""
  echo "$out/$name.png (${1}x${2})"
}

mkdir -p "$out"
scene_save_folder "$SCENE_GAME"
shot main-ready 'Varnelle - Qorvath' '目录已就绪，请先关闭游戏，再点击「替换」。' 1009 64748B
# After a replacement the game's file has the prepared copy's size and last-write time.
cp -p "$SCENE_PROGRAM_DIR/Option_SocialFunctionControl.txt" \
  "$SCENE_DRIVE/WeGameApps/穿越火线/rez/UI/Scripts/Option/Option_SocialFunctionControl.txt"
shot main-replaced 'Varnelle - Qorvath' '游戏中的配置文件已是替换后的版本，可直接登录游戏调整称号设置。' 1009 64748B
# One level too high: the folder above a game root. The game lies where the detection does not
# look, or the detection would put it in the box in place of the refused folder.
mkdir -p "$SCENE_DRIVE/Games"
mv "$SCENE_DRIVE/WeGameApps/穿越火线" "$SCENE_DRIVE/Games/"
scene_save_folder 'D:\Games'
shot main-error 'Varnelle - Qorvath' '' 1009 B91C1C
# The completion dialog: its red button painted.
shot success '替换完成' '' 1 EF4444 --preview-success
