# Sourced by the scripts that mount a FUSE helper (denyfs.py, slowfs.py). A skip (exit 77) means
# only that this machine lacks a part, and says which; a helper that starts and fails, or a mount
# that does not come, fails the test with the helper's own output.
#   fuse_require                          skips unless /dev/fuse, fusermount3 and fusepy are there
#   fuse_mount LOG MOUNTPOINT HELPER ARGS  starts /usr/bin/python3 HELPER ARGS, waits for the mount
#   fuse_unmount_all                      ends every mount and helper started here (exit traps)
fuse_mounts=()
fuse_pids=()

# The parts a FUSE test needs that this machine lacks, one per line.
fuse_missing() {
  [ -c /dev/fuse ] || echo "/dev/fuse"
  command -v fusermount3 >/dev/null || echo "fusermount3 (fuse3)"
  /usr/bin/python3 -c 'import fusepy' 2>/dev/null || echo "fusepy (python3-fusepy)"
}

fuse_require() {
  local missing
  missing="$(fuse_missing | paste -sd, - | sed 's/,/, /g')"
  [ -z "$missing" ] && return 0
  echo "SKIP: this machine lacks $missing"
  exit 77
}

fuse_mount() {
  local log="$1" mnt="$2" pid i code
  shift 2
  mountpoint -q "$mnt" 2>/dev/null && fusermount3 -u "$mnt" 2>/dev/null
  /usr/bin/python3 "$@" >"$log" 2>&1 </dev/null &
  pid=$!
  fuse_mounts+=("$mnt")
  fuse_pids+=("$pid")
  for ((i = 0; i < 400; i++)); do
    mountpoint -q "$mnt" && return 0
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid" 2>/dev/null
      code=$?
      echo "FAIL: $(basename "$1") ended (code $code) before mounting $mnt:" >&2
      cat "$log" >&2
      exit 1
    fi
    sleep 0.05
  done
  echo "FAIL: $(basename "$1") did not mount $mnt within 20 s:" >&2
  cat "$log" >&2
  exit 1
}

fuse_unmount_all() {
  local m p
  for m in ${fuse_mounts[@]+"${fuse_mounts[@]}"}; do
    if mountpoint -q "$m" 2>/dev/null; then fusermount3 -u "$m" 2>/dev/null || umount -l "$m" 2>/dev/null; fi
  done
  for p in ${fuse_pids[@]+"${fuse_pids[@]}"}; do
    kill "$p" 2>/dev/null
    wait "$p" 2>/dev/null
  done
  fuse_mounts=()
  fuse_pids=()
}
