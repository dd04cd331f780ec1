# Sourced by the build and test scripts: a quiet, reproducible Wine of the project's own.
# Needs BUILD_DIR. Starts Xvfb when no display is there, makes the prefix once, warms wineserver.
# vw_stop ends what vw_start began.

export WINEPREFIX="$BUILD_DIR/wineprefix"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=C.UTF-8

vw_xvfb_pid=""

vw_start() {
  if [ -z "${DISPLAY:-}" ]; then
    local n=91
    while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 </dev/null &
    vw_xvfb_pid=$!
    export DISPLAY=":$n"
    local i
    for i in $(seq 1 50); do
      xdpyinfo >/dev/null 2>&1 && break
      sleep 0.1
    done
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
  wineserver -k >/dev/null 2>&1 </dev/null || true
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
