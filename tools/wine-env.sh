# Sourced by the build and test scripts: a quiet, reproducible Wine of the project's own.
# Needs BUILD_DIR. Starts Xvfb when no display is there, makes the prefix once, warms wineserver.
# vw_xvfb starts one more Xvfb of its own.
# vw_stop ends what vw_start began.

export WINEPREFIX="$BUILD_DIR/wineprefix"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=C.UTF-8

vw_xvfb_pid=""

# vw_xvfb: starts an Xvfb on a display number it picks itself (-displayfd: the lowest free one,
# locked by the server), so two runs never share a display. Sets vw_display (":N") and
# vw_display_pid; fails when the server does not answer within 10 s or dies on the way.
vw_xvfb() {
  local file n="" i
  file="$(mktemp "${TMPDIR:-/tmp}/varnelle-xvfb.XXXXXX")"
  Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$file" >/dev/null 2>&1 </dev/null &
  vw_display_pid=$!
  for ((i = 0; i < 200; i++)); do
    n="$(head -n 1 "$file")"
    [ -n "$n" ] && [ "$(wc -l <"$file")" -ge 1 ] && break
    kill -0 "$vw_display_pid" 2>/dev/null || break
    sleep 0.05
  done
  rm -f "$file"
  if [ -z "$n" ] || ! kill -0 "$vw_display_pid" 2>/dev/null; then
    echo "Xvfb did not start (display ${n:-none})" >&2
    kill "$vw_display_pid" 2>/dev/null
    return 1
  fi
  vw_display=":$n"
}

vw_start() {
  if [ -z "${DISPLAY:-}" ]; then
    vw_xvfb
    vw_xvfb_pid="$vw_display_pid"
    export DISPLAY="$vw_display"
  fi

  # Wine's services hold an inherited pipe open until the server ends: never give them ours.
  if [ ! -e "$WINEPREFIX/.varnelle-ready" ]; then
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 </dev/null
    wine reg import "$(vw_winpath "$VW_TOOLS/wine-prefix.reg")" >/dev/null 2>&1 </dev/null
    wineserver -w >/dev/null 2>&1 </dev/null
    touch "$WINEPREFIX/.varnelle-ready"
  fi
  wineserver -p >/dev/null 2>&1 </dev/null
  wine cmd /c exit >/dev/null 2>&1 </dev/null
}

vw_stop() {
  # -k returns before the server has gone: the next start would meet the dying one.
  wineserver -k >/dev/null 2>&1 </dev/null || true
  wineserver -w >/dev/null 2>&1 </dev/null || true
  if [ -n "$vw_xvfb_pid" ]; then
    kill "$vw_xvfb_pid" 2>/dev/null || true
    wait "$vw_xvfb_pid" 2>/dev/null || true
  fi
}

# Z: maps the Unix root in every Wine prefix.
vw_winpath() {
  printf 'Z:%s' "${1//\//\\}"
}

VW_TOOLS="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
