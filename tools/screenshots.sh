#!/usr/bin/env bash
# Renders the README's screenshots under Wine, in an Xvfb and a Wine prefix of their own: the
# main dialog ready, the main dialog refusing a folder, and the completion dialog. Each PNG is
# the window's client area, which the program paints itself (Wine's frame is not what Windows
# shows). The scene is real: a program folder with the prepared TXT, a game folder, and the
# saved folder in the registry, so the dialog opens already checked.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
export BUILD_DIR="${BUILD_DIR:-$root/build}"
out="$root/docs/screenshots"

bash "$root/tools/deps.sh"
bash "$root/tools/build.sh"

. "$root/tools/wine-env.sh"
# Named wineprefix, like the tests' own, so that the import check passes over its system files.
export WINEPREFIX="$BUILD_DIR/screenshots/wineprefix"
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

# Wine takes its language from the Unix locale: a Chinese one of our own, so that the system's
# error texts read as on a Chinese Windows and Chinese file names still map.
locales="$BUILD_DIR/locale"
if [ ! -d "$locales/zh_CN.UTF-8" ]; then
  if [ ! -e /usr/share/i18n/locales/zh_CN ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends locales
  fi
  mkdir -p "$locales"
  localedef -i zh_CN -f UTF-8 "$locales/zh_CN.UTF-8"
fi

# The scene on drive D: of this prefix.
scene="$WINEPREFIX/drive_c/scene"
rm -rf "$scene"
mkdir -p "$scene/Varnelle" "$scene/WeGameApps/穿越火线/rez/UI/Scripts/Option"
ln -sfn "$scene" "$WINEPREFIX/dosdevices/d:"
cp "$BUILD_DIR/app/Varnelle.exe" "$scene/Varnelle/"
for i in $(seq 1 40); do printf 'SocialFunction%02d=1\r\n' "$i"; done >"$scene/Varnelle/Option_SocialFunctionControl.txt"
printf 'SocialFunction01=0\r\n' >"$scene/WeGameApps/穿越火线/rez/UI/Scripts/Option/Option_SocialFunctionControl.txt"

probe="$BUILD_DIR/tests/e2e/varnelle_probe.exe"

# saved_folder TEXT: the profile value the dialog reads at start (UTF-16 .reg, since wine reg
# add would mangle the Chinese name).
saved_folder() {
  {
    printf 'Windows Registry Editor Version 5.00\r\n\r\n'
    printf '[HKEY_CURRENT_USER\\Software\\Qorvath\\Varnelle\\Settings]\r\n'
    printf '"GameDirectory"="%s"\r\n' "${1//\\/\\\\}"
  } | iconv -f UTF-8 -t UTF-16 >"$work/saved.reg"
  wine reg import "$(vw_winpath "$work/saved.reg")" >/dev/null 2>&1 </dev/null
  LC_ALL=C.UTF-8 wine "$probe" "$(vw_winpath "$work/reg.out")" reg >/dev/null 2>&1 </dev/null
  grep -qxF "data=${1//\\/\\\\}" "$work/reg.out" || { echo "the saved folder did not arrive: $(cat "$work/reg.out")" >&2; exit 1; }
}

# shot NAME CAPTION ARGS...: starts the program, waits for its window and saves its client area.
shot() {
  local name="$1" caption="$2"
  shift 2
  # Chinese system texts, as a Chinese Windows gives them.
  (cd "$scene/Varnelle" && LOCPATH="$locales" LC_ALL= LANG=zh_CN.UTF-8 exec wine 'D:\Varnelle\Varnelle.exe' "$@" \
    >"$work/app.log" 2>&1 </dev/null) &
  app_pid=$!
  LC_ALL=C.UTF-8 wine "$probe" "$(vw_winpath "$work/window.out")" window "$caption" 15000 \
    >/dev/null 2>&1 </dev/null || { echo "no window \"$caption\": $(cat "$work/window.out")" >&2; exit 1; }
  local size origin
  size="$(sed -n 's/^client=//p' "$work/window.out")"
  origin="$(sed -n 's/^client\.origin=//p' "$work/window.out")"
  # Let the first paint and the state refresh finish.
  sleep 2
  set -- $size $origin
  import -window root -crop "${1}x${2}+${3}+${4}" +repage -strip \
    -define png:exclude-chunks=date,time "$out/$name.png"
  kill "$app_pid" 2>/dev/null; wait "$app_pid" 2>/dev/null || true
  app_pid=""
  echo "$out/$name.png (${1}x${2})"
}

mkdir -p "$out"
saved_folder 'D:\WeGameApps\穿越火线'
shot main-ready 'Varnelle - Qorvath'
# One level too high: the folder above the game root.
saved_folder 'D:\WeGameApps'
shot main-error 'Varnelle - Qorvath'
shot success '替换完成' --preview-success
