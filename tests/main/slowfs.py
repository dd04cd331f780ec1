#!/usr/bin/python3
"""A pass-through file system whose lookups are slow, like a sleeping disk or a far network share.

Usage: slowfs.py BACKING MOUNTPOINT DELAY_SECONDS [LIFT_FILE]
Runs in the foreground until unmounted (fusermount3 -u MOUNTPOINT). Every getattr below the root
sleeps DELAY_SECONDS first; the root and Wine's volume files in it answer at once, so the drive
itself is found quickly. Once LIFT_FILE exists the slowness is lifted: sleeps under way end at
once and no new one starts.
Needs Debian's python3-fusepy (module fusepy) and a usable /dev/fuse.
"""
import errno
import os
import sys
import time

import fusepy


# Wine's mount manager reads the volume's label and serial from these files beside the root: they
# answer at once, as the root does, so the drive is listed as on Windows.
WINE_VOLUME_FILES = ("/.windows-label", "/.windows-serial")


class SlowPassThrough(fusepy.Operations):
    def __init__(self, backing, delay, lift=None):
        self.backing = os.path.realpath(backing)
        self.delay = delay
        self.lift = lift

    def _sleep(self):
        if not self.lift:
            time.sleep(self.delay)
            return
        end = time.monotonic() + self.delay
        while not os.path.exists(self.lift):
            left = end - time.monotonic()
            if left <= 0:
                return
            time.sleep(min(left, 0.05))

    def _real(self, path):
        return os.path.join(self.backing, path.lstrip("/"))

    def getattr(self, path, fh=None):
        if path != "/" and not path.startswith(WINE_VOLUME_FILES) and self.delay > 0:
            self._sleep()
        try:
            st = os.lstat(self._real(path))
        except OSError as error:
            raise fusepy.FuseOSError(error.errno)
        return {key: getattr(st, key) for key in (
            "st_mode", "st_nlink", "st_uid", "st_gid", "st_size", "st_atime", "st_mtime", "st_ctime")}

    def access(self, path, mode):
        if not os.access(self._real(path), mode):
            raise fusepy.FuseOSError(errno.EACCES)

    def readdir(self, path, fh):
        return [".", ".."] + os.listdir(self._real(path))

    def readlink(self, path):
        return os.readlink(self._real(path))

    def statfs(self, path):
        st = os.statvfs(self._real(path))
        return {key: getattr(st, key) for key in (
            "f_bavail", "f_bfree", "f_blocks", "f_bsize", "f_favail", "f_ffree", "f_files", "f_flag",
            "f_frsize", "f_namemax")}

    def open(self, path, flags):
        return os.open(self._real(path), flags)

    def read(self, path, size, offset, fh):
        os.lseek(fh, offset, os.SEEK_SET)
        return os.read(fh, size)

    def release(self, path, fh):
        os.close(fh)


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    backing, mountpoint, delay = sys.argv[1], sys.argv[2], float(sys.argv[3])
    lift = sys.argv[4] if len(sys.argv) == 5 else None
    fusepy.FUSE(SlowPassThrough(backing, delay, lift), mountpoint, foreground=True, nothreads=False, ro=True)


if __name__ == "__main__":
    main()
