# Shared by the end-to-end scripts: sourced with the program and the probe as $1 and $2.
# Every wait is bounded; every Wine launch writes to files, never to a pipe (Wine's services would
# hold a pipe open). cleanup runs on any exit and ends only the processes started here: those it
# recorded (Unix pids in started_pids, Windows pids in started_winpids) and any other that runs an
# image from this script's folder; then it waits until no window of the program is left. A window
# of the program open at the start fails the script at once, naming it: it is another test's.
set -uo pipefail
# Chinese captions pass through argv and are split into characters: the locale must be UTF-8.
export LC_ALL=C.UTF-8

APP_EXE="$1"
PROBE_EXE="$2"
MAIN_TITLE='Varnelle - Qorvath'
SUCCESS_TITLE='替换完成'
WAIT_MS=15000

WORK="$(mktemp -d "${TMPDIR:-/tmp}/varnelle-e2e.XXXXXX")"
OUT="$WORK/out"
mkdir -p "$OUT"
started_pids=()
started_winpids=()
cleanup_steps=()
cleanup_first=()
# ctest's timeout kills without a trap: the script ends itself a minute before, through cleanup.
TEST_LIMIT_S="${VARNELLE_TEST_LIMIT_S:-240}"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

note() {
  echo "$*"
}

cleanup() {
  local pid step left=0
  : >"$OUT/stop" 2>/dev/null
  [ -z "${watchdog_pid:-}" ] || kill "$watchdog_pid" 2>/dev/null
  # What holds a process that is to end (a hanging lookup), let go first.
  for step in ${cleanup_first[@]+"${cleanup_first[@]}"}; do "$step"; done
  for pid in ${started_pids[@]+"${started_pids[@]}"}; do
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  wine "$PROBE_EXE" "$(winpath "$OUT/end.out")" end-processes "$(winpath "$WORK")\\" \
    ${started_winpids[@]+"${started_winpids[@]}"} >/dev/null 2>&1 </dev/null
  ((${foreign:-0})) ||
    wine "$PROBE_EXE" "$(winpath "$OUT/left.out")" program-windows Varnelle.exe "$WAIT_MS" >/dev/null 2>&1 </dev/null ||
    { echo "FAIL: left behind: $(sed -n 's/^error=//p' "$OUT/left.out")" >&2; left=1; }
  for step in ${cleanup_steps[@]+"${cleanup_steps[@]}"}; do "$step"; done
  # Other tests in this prefix build their own dialogs: leave no saved folder behind.
  wine "$PROBE_EXE" "$(winpath "$WORK/reg-delete.out")" reg-delete >/dev/null 2>&1 </dev/null
  rm -rf "$WORK"
  ((left == 0)) || exit 1
}
trap cleanup EXIT

# Z: maps the Unix root in every Wine prefix.
winpath() {
  printf 'Z:%s' "${1//\//\\}"
}

[ -n "${DISPLAY:-}" ] || fail "no X display (DISPLAY is empty)"
command -v xdotool >/dev/null || fail "xdotool is not installed"
trap 'fail "still running after $TEST_LIMIT_S s"' TERM
(
  trap 'kill "$nap" 2>/dev/null; exit 0' TERM
  sleep "$TEST_LIMIT_S" &
  nap=$!
  wait "$nap" && kill -TERM $$
) >/dev/null 2>&1 </dev/null &
watchdog_pid=$!

# probe NAME ARGS...: runs the probe with its results in $OUT/NAME.out; returns its status.
probe() {
  local name="$1"
  shift
  wine "$PROBE_EXE" "$(winpath "$OUT/$name.out")" "$@" >"$OUT/$name.log" 2>&1 </dev/null
}

# get NAME KEY: a value from the probe's last NAME results, backslashes unescaped.
get() {
  local v
  v="$(sed -n "s/^${2//./\\.}=//p" "$OUT/$1.out" | head -n 1)"
  printf '%s' "${v//\\\\/\\}"
}

probe_error() {
  get "$1" error
}

# Another test's window: fail at once, and leave it to that test's own cleanup.
probe found program-windows Varnelle.exe 0 || { foreign=1; fail "before the test: $(probe_error found)"; }

# start DIR ARGS...: runs the copy of the program in DIR from DIR; its pid is in $app_pid.
start_app() {
  local dir="$1"
  shift
  (cd "$dir" && exec wine "$dir/Varnelle.exe" "$@" >"$OUT/app.log" 2>&1 </dev/null) &
  app_pid=$!
  started_pids+=("$app_pid")
}

# wait_exit PID WHAT: the process must end within WAIT_MS; once reaped, its pid is not ours and
# its exit status is in $exit_status.
wait_exit() {
  local i p kept=()
  for ((i = 0; i < WAIT_MS / 100; i++)); do
    if ! kill -0 "$1" 2>/dev/null; then
      wait "$1" 2>/dev/null
      exit_status=$?
      for p in "${started_pids[@]}"; do [ "$p" = "$1" ] || kept+=("$p"); done
      started_pids=("${kept[@]}")
      return 0
    fi
    sleep 0.1
  done
  fail "$2: the process is still running after $((WAIT_MS / 1000)) s"
}

# window NAME TITLE: waits for the window and reads it into NAME.
window() {
  local code=0
  probe "$1" window "$2" "$WAIT_MS" || code=$?
  ((code == 0)) ||
    fail "window \"$2\" did not appear: $(probe_error "$1") (probe exit $code; $(tail -c 400 "$OUT/$1.log" | tr '\r\n' '  '))"
}

# wait_gone TITLE
wait_gone() {
  probe gone gone "$1" "$WAIT_MS" || fail "window \"$1\" did not close"
}

# final_failure TEXT: a status that no state after it replaces by itself (a replacement's failure,
# a system error with its code).
final_failure() {
  case "$1" in 替换失败* | *（错误码\ *) return 0 ;; esac
  return 1
}

# read_main_until DESC TEST: reads the main window until the shell test TEST holds (bounded); ends
# at once when the status shows a final failure instead.
read_main_until() {
  local i
  for ((i = 0; i < 150; i++)); do
    window main "$MAIN_TITLE"
    eval "$2" && return 0
    final_failure "$(get main child.1009.text)" && break
    sleep 0.1
  done
  fail "$1 (status [$(get main child.1009.text)], replace enabled $(get main child.1008.enabled))"
}

# centre NAME KEY: sets X and Y to the middle of a rectangle "l t r b".
centre() {
  local l t r b
  read -r l t r b <<<"$(get "$1" "$2")"
  [ -n "$b" ] || fail "no rectangle $2 in $1"
  X=$(((l + r) / 2))
  Y=$(((t + b) / 2))
}

click_at() {
  xdotool mousemove "$1" "$2" click 1
}

# click NAME ID: a real left click in the middle of a child control.
click() {
  centre "$1" "child.$2.rect"
  click_at "$X" "$Y"
}

# Centring leaves at most one odd pixel between the two sides.
expect_centred() {
  local what="$1" l t r b L T R B
  read -r l t r b <<<"$2"
  read -r L T R B <<<"$3"
  local dx=$(((l + r) - (L + R))) dy=$(((t + b) - (T + B)))
  ((dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1)) ||
    fail "$what: window $2 is not centred in $3"
}

expect_eq() {
  [ "$2" = "$3" ] || fail "$1: expected [$3], got [$2]"
}

# status_colour TITLE grey|red|green: the status line's pixels show that text colour and neither
# of the other two (read until they do, as the repaint follows the text a moment later).
status_colour() {
  local grey=64748B red=B91C1C green=166534 want c n ok i
  want="${!2}"
  for ((i = 0; i < 50; i++)); do
    probe colors colors "$1" 1009 $grey $red $green || fail "status colours: $(probe_error colors)"
    ok=1
    for c in $grey $red $green; do
      n="$(get colors "color.$c")"
      if [ "$c" = "$want" ]; then ((n > 0)) || ok=0; else ((n == 0)) || ok=0; fi
    done
    ((ok)) && return 0
    sleep 0.1
  done
  fail "status line in $2 colour #$want: pixels #$grey $(get colors color.$grey)," \
    "#$red $(get colors color.$red), #$green $(get colors color.$green)"
}

# hold_file PATH: another process holds PATH open without sharing, as a running game does, until
# "$OUT/stop" exists; its pid is in $hold_pid.
hold_file() {
  local i
  wine "$PROBE_EXE" "$(winpath "$OUT/hold.out")" hold "$(winpath "$1")" \
    "$(winpath "$OUT/stop")" 120000 >"$OUT/hold.log" 2>&1 </dev/null &
  hold_pid=$!
  started_pids+=("$hold_pid")
  for ((i = 0; i < 100; i++)); do
    grep -q '^held=1' "$OUT/hold.out" 2>/dev/null && return 0
    kill -0 "$hold_pid" 2>/dev/null || fail "the holder ended: $(cat "$OUT/hold.out" 2>/dev/null)"
    sleep 0.1
  done
  fail "the holder did not open $1"
}
