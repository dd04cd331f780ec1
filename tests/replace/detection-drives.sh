#!/usr/bin/env bash
# Game detection against a drive that Wine reports as a CD drive (HKLM\Software\Wine\Drives, read
# when the prefix's server starts) and a share: uninstall entries naming real game roots there are
# not proposed. Restarts the prefix's server twice (the drive type is read only at its start) and
# leaves it warm as it found it.
# Usage: detection-drives.sh detection_drives_tests.exe
set -uo pipefail
export LC_ALL=C.UTF-8
TEST_EXE="$1"
: "${WINEPREFIX:?WINEPREFIX must name the test prefix}"
WORK="$(mktemp -d /tmp/varnelle-drives.XXXXXX)"
devices="$WINEPREFIX/dosdevices"

letter=""
for l in r s t u v w; do
  if [ ! -e "$devices/$l:" ] && [ ! -L "$devices/$l:" ]; then
    letter="$l"
    break
  fi
done

# Every Wine launch writes to files, never to a pipe (Wine's services would hold it open).
restart_server() {
  wineserver -k >/dev/null 2>&1 </dev/null
  wineserver -w >/dev/null 2>&1 </dev/null
}

cleanup() {
  if [ -n "$letter" ]; then
    rm -f "$devices/$letter:"
    wine reg delete 'HKLM\Software\Wine\Drives' /v "$letter:" /f >/dev/null 2>&1 </dev/null
    restart_server
    wineserver -p >/dev/null 2>&1 </dev/null
    wine cmd /c exit >/dev/null 2>&1 </dev/null
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT

[ -n "$letter" ] || { echo "FAIL: no free drive letter from r: to w:" >&2; exit 1; }
mkdir -p "$WORK/cd/CrossFire/rez/UI/Scripts/Option" "$WORK/fixed/CrossFire/rez/UI/Scripts/Option"
ln -s "$WORK/cd" "$devices/$letter:"
wine reg add 'HKLM\Software\Wine\Drives' /v "$letter:" /t REG_SZ /d cdrom /f >"$WORK/reg.log" 2>&1 </dev/null ||
  { echo "FAIL: cannot mark $letter: as a CD drive: $(cat "$WORK/reg.log")" >&2; exit 1; }
restart_server

fixed="Z:${WORK//\//\\}\\fixed\\CrossFire"
VARNELLE_CD_ROOT="${letter^^}:\\CrossFire" VARNELLE_FIXED_ROOT="$fixed" \
  wine "$TEST_EXE" --gtest_color=no >"$WORK/test.log" 2>&1 </dev/null
status=$?
cat "$WORK/test.log"
exit "$status"
