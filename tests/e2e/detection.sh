#!/usr/bin/env bash
# The game's detection at start-up, for real: the real Varnelle.exe with no saved folder.
# - Nothing to find (no uninstall entry, no usual folder): the status says so.
# - An uninstall entry names the game on C: while another fixed drive (a FUSE file system whose
#   lookups hang, linked as a drive letter; fixed once the prefix's server restarts) holds every
#   lookup: the game is proposed while those lookups still hang.
# - The same drive, answering again, with the game in a usual folder on it: proposed, so the drive
#   was one that detection asks.
# Restarts the prefix's server (a new letter is listed only then) and leaves it warm as it found it.
# Where /dev/fuse, fusermount3 or fusepy is missing the script names it and reports itself skipped.
# Usage: detection.sh Varnelle.exe varnelle_probe.exe
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/lib.sh"
. "$here/fuse.sh"
: "${WINEPREFIX:?WINEPREFIX must name the test prefix}"
fuse_require
devices="$WINEPREFIX/dosdevices"
uninstall='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\VarnelleDetectionTest'
nothing_found='没有自动找到穿越火线。请点击「选择目录」，选择游戏根目录（包含 rez 文件夹）。'
c_game="$WINEPREFIX/drive_c/VarnelleDetection/CF"

restart_server() {
  wineserver -k >/dev/null 2>&1 </dev/null
  wineserver -w >/dev/null 2>&1 </dev/null
  wineserver -p >/dev/null 2>&1 </dev/null
  wine cmd /c exit >/dev/null 2>&1 </dev/null
}

letter=""
for l in m n o p q; do
  if [ ! -e "$devices/$l:" ] && [ ! -L "$devices/$l:" ]; then
    letter="$l"
    break
  fi
done
[ -n "$letter" ] || fail "no free drive letter from m: to q:"

lift="$WORK/lift"
lift_hang() { : >"$lift"; }
undo_drive() {
  rm -f "$devices/$letter:"
  wine reg delete "$uninstall" /f >/dev/null 2>&1 </dev/null
  rm -rf "$WINEPREFIX/drive_c/VarnelleDetection"
  fuse_unmount_all
  restart_server
}
cleanup_first+=(lift_hang)
cleanup_steps+=(undo_drive)

program="$WORK/program"
mkdir -p "$program"
cp "$APP_EXE" "$program/Varnelle.exe"
printf 'new\r\n' >"$program/Option_SocialFunctionControl.txt"
probe reg reg-delete || fail "cannot clear the profile key: $(probe_error reg)"

# close_app: the close box, and the process ends.
close_app() {
  local box
  box=$(get main closebox)
  [ -n "$box" ] || fail "the main window answers HTCLOSE nowhere"
  click_at $box
  wait_exit "$app_pid" "the program after its close"
}

# ---- Nothing to find ---------------------------------------------------------------------------
start_app "$program"
read_main_until "the status does not say that nothing was found" \
  '[ "$(get main child.1009.text)" = "$nothing_found" ]'
expect_eq "the folder box" "$(get main child.1002.text)" ""
close_app
note "ok: nothing found says so"

# ---- A game on C: while a fixed drive hangs ----------------------------------------------------
backing="$WORK/slow-backing"
mnt="$WORK/slow-mnt"
mkdir -p "$backing" "$mnt"
fuse_mount "$WORK/slowfs.log" "$mnt" "$here/../main/slowfs.py" "$backing" "$mnt" 120 "$lift"
ln -s "$mnt" "$devices/$letter:"
restart_server
mkdir -p "$c_game/rez/UI/Scripts/Option"
wine reg add "$uninstall" /v DisplayName /t REG_SZ /d CrossFire /f >"$OUT/reg.log" 2>&1 </dev/null &&
  wine reg add "$uninstall" /v InstallLocation /t REG_SZ /d 'C:\VarnelleDetection\CF' /f >>"$OUT/reg.log" 2>&1 </dev/null ||
  fail "cannot write the uninstall entry: $(cat "$OUT/reg.log")"
start_app "$program"
read_main_until "the game on C: is not proposed while ${letter^^}: hangs" \
  '[ "$(get main child.1002.text)" = "C:\VarnelleDetection\CF" ]'
[ ! -e "$lift" ] || fail "the hang was lifted early"
read_main_until "the proposed game is not ready" '[ "$(get main child.1008.enabled)" = 1 ]'
lift_hang
close_app
note "ok: the game on C: is proposed while ${letter^^}: hangs"

# ---- The same drive answering, with the game in a usual folder on it ----------------------------
wine reg delete "$uninstall" /f >"$OUT/reg.log" 2>&1 </dev/null || fail "cannot remove the entry: $(cat "$OUT/reg.log")"
mkdir -p "$backing/CrossFire/rez/UI/Scripts/Option"
start_app "$program"
read_main_until "the game in ${letter^^}:\\CrossFire is not proposed: the drive is not asked" \
  '[ "$(get main child.1002.text)" = "${letter^^}:\CrossFire" ]'
close_app
note "ok: ${letter^^}: is a fixed drive that detection asks"
