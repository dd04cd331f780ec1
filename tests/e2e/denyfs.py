#!/usr/bin/python3
"""A pass-through file system that refuses every change with EACCES while a control file exists,
as a folder under Program Files refuses a program without an administrator's rights.

Usage: denyfs.py BACKING MOUNTPOINT CONTROL_FILE LOG_FILE
Runs in the foreground until unmounted (fusermount3 -u MOUNTPOINT). Each change that gets through
is logged as "OPERATION PATH<TAB>COMMAND LINE" of the process that made it, so a test can see
which process wrote. Needs Debian's python3-fusepy (module fusepy) and a usable /dev/fuse.
"""
import errno
import os
import sys

import fusepy

# The slow drive's pass-through, without its delay, serves every question that changes nothing.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "main"))
from slowfs import SlowPassThrough  # noqa: E402


def command_line(tid):
    """The command line of the process that the calling thread belongs to."""
    try:
        with open("/proc/%d/status" % tid) as status:
            tgid = next(line.split()[1] for line in status if line.startswith("Tgid:"))
        with open("/proc/%s/cmdline" % tgid, "rb") as cmdline:
            return cmdline.read().replace(b"\0", b" ").decode("utf-8", "replace").strip()
    except (OSError, StopIteration):
        return "?"


class DenyingPassThrough(SlowPassThrough):
    def __init__(self, backing, control, log):
        super().__init__(backing, 0)
        self.control = control
        self.log = log

    def _change(self, operation, path):
        if os.path.exists(self.control):
            raise fusepy.FuseOSError(errno.EACCES)
        _, _, tid = fusepy.fuse_get_context()
        with open(self.log, "a") as log:
            log.write("%s %s\t%s\n" % (operation, path, command_line(tid)))

    def access(self, path, mode):
        if mode & os.W_OK and os.path.exists(self.control):
            raise fusepy.FuseOSError(errno.EACCES)
        super().access(path, mode)

    def open(self, path, flags):
        if flags & (os.O_WRONLY | os.O_RDWR | os.O_TRUNC | os.O_APPEND):
            self._change("open-write", path)
        return super().open(path, flags)

    def create(self, path, mode, fi=None):
        self._change("create", path)
        return os.open(self._real(path), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, mode)

    def write(self, path, data, offset, fh):
        self._change("write", path)
        os.lseek(fh, offset, os.SEEK_SET)
        return os.write(fh, data)

    def truncate(self, path, length, fh=None):
        self._change("truncate", path)
        os.truncate(self._real(path), length)

    def flush(self, path, fh):
        return 0

    def fsync(self, path, datasync, fh):
        os.fsync(fh)
        return 0

    def rename(self, old, new):
        self._change("rename", old + " -> " + new)
        os.rename(self._real(old), self._real(new))

    def unlink(self, path):
        self._change("unlink", path)
        os.unlink(self._real(path))

    def mkdir(self, path, mode):
        self._change("mkdir", path)
        os.mkdir(self._real(path), mode)

    def rmdir(self, path):
        self._change("rmdir", path)
        os.rmdir(self._real(path))

    def chmod(self, path, mode):
        self._change("chmod", path)
        os.chmod(self._real(path), mode)

    def chown(self, path, uid, gid):
        self._change("chown", path)
        os.chown(self._real(path), uid, gid)

    def utimens(self, path, times=None):
        self._change("utimens", path)
        os.utime(self._real(path), times)

    def setxattr(self, path, name, value, options, position=0):
        self._change("setxattr", path)
        raise fusepy.FuseOSError(errno.ENOTSUP)

    def getxattr(self, path, name, position=0):
        raise fusepy.FuseOSError(errno.ENODATA)

    def listxattr(self, path):
        return []


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    backing, mountpoint, control, log = sys.argv[1:]
    fusepy.FUSE(DenyingPassThrough(backing, control, log), mountpoint, foreground=True, nothreads=False)


if __name__ == "__main__":
    main()
