#!/usr/bin/python3
"""What reading a replay may cost: a special file is refused at once, a
small file that claims much is refused before anything runs (no recording
leaves more than 2000 passes without a check, so the passes a file holds
are bounded by its size), and a file at the limits is read in bounded
memory.

    bounds.py KORVANIX

Each run is a child of its own, measured with wait4; the large files are
made in this run's temporary folder and removed after use. Memory only, no
timing: the speed figures live in `make bench`.
"""

import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "support"))

from replay_digests import fnv1a  # noqa: E402

MAX_FILE_BYTES = 64 << 20
MAX_PASSES = 10_000_000
RSS_LIMIT_KB = 512 << 10
ZERO = b"0" * 16

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print(f"FAILED: {message}", file=sys.stderr)


def run(command, timeout=120, user=None):
    """Status and standard error."""
    if user is not None:
        command = ["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups"] + command
    try:
        result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True,
                                timeout=timeout)
    except subprocess.TimeoutExpired:
        return None, f"still running after {timeout} s"
    return result.returncode, result.stderr.decode(errors="replace")


def measured(command):
    """Status, standard error and the peak memory of this one child in KB,
    from wait4."""
    with tempfile.TemporaryFile() as err:
        pid = os.fork()
        if pid == 0:  # the child: standard error to the file, then the program
            os.dup2(err.fileno(), 2)
            devnull = os.open(os.devnull, os.O_RDWR)
            os.dup2(devnull, 0)
            os.dup2(devnull, 1)
            try:
                os.execv(command[0], command)
            finally:
                os._exit(127)
        _, status, usage = os.wait4(pid, 0)
        err.seek(0)
        return os.waitstatus_to_exitcode(status), err.read().decode(errors="replace"), \
            usage.ru_maxrss


def sealed(body, passes, dump=ZERO, frame=ZERO, profile=b"none", finished=b"unfinished"):
    text = b"korvanix-replay 2\nprofile none\n" + body
    return text + b"end %s passes %d dump %s profile %s frame %s text %016x\n" % (
        finished, passes, dump, profile, frame, fnv1a(text))


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)
    return path


def special_files(binary, work):
    good = write(os.path.join(work, "good.replay"),
                 open(os.path.join(HERE, "win.replay"), "rb").read())
    fifo = os.path.join(work, "fifo.replay")
    os.mkfifo(fifo)
    os.symlink(good, os.path.join(work, "link.replay"))
    os.symlink(fifo, os.path.join(work, "link-to-fifo.replay"))
    sock = os.path.join(work, "socket.replay")
    listener = socket.socket(socket.AF_UNIX)
    listener.bind(sock)
    cases = [
        # name, path, status, words in the one line of the refusal
        ("missing", os.path.join(work, "none.replay"), 1, "No such file"),
        ("folder", work, 1, "folder"),
        ("fifo", fifo, 1, "pipe"),
        ("link_to_a_fifo", os.path.join(work, "link-to-fifo.replay"), 1, "pipe"),
        ("device", os.devnull, 1, "device"),
        ("socket", sock, 1, "cannot read the replay"),  # open() itself refuses it
        ("link_to_a_regular_file", os.path.join(work, "link.replay"), 0, "match the recording"),
    ]
    for name, path, status, words in cases:
        # A fifo that blocked would hold the run: the timeout catches it.
        got, err = run([binary, "--headless", "--replay", path], timeout=60)
        check(got == status and words in err and err.count("\n") == 1,
              f"{name}: status {got}, {err!r}")
    listener.close()
    # Unreadable: as an unprivileged user, since root reads a file of mode 0.
    locked = write(os.path.join(work, "locked.replay"), open(good, "rb").read())
    os.chmod(locked, 0)
    user = None
    if os.geteuid() == 0:
        if shutil.which("setpriv") is None:
            print("unreadable: skipped, root without setpriv")
            return len(cases)
        user = 65534
        os.chmod(work, 0o755)
    got, err = run([binary, "--headless", "--replay", locked], user=user)
    check(got == 1 and "Permission denied" in err and err.count("\n") == 1,
          f"unreadable: status {got}, {err!r}")
    return len(cases) + 1


class Checked:
    """A file made of blocks of at most 2000 passes, each followed by the
    check every recording writes that often, its text digest right (its
    state digests are not: a replay of it parts at the first check)."""

    def __init__(self):
        self.text = bytearray(b"korvanix-replay 2\nprofile none\n")
        self.digest = fnv1a(self.text)
        self.passes = 0

    def add(self, data):
        self.text += data
        self.digest = fnv1a(data, self.digest)

    def block(self, records, passes):
        self.add(records)
        self.passes += passes
        self.add(b"check %d %s %s\n" % (self.passes + 1, ZERO, b"%016x" % self.digest))

    def end(self, digest=None):
        return bytes(self.text) + b"end unfinished passes %d dump %s profile none frame none " \
            b"text %016x\n" % (self.passes, ZERO, self.digest if digest is None else digest)


def blocks(records, passes, room=200, end_digest=None, most=MAX_PASSES):
    """`records` of `passes` passes, checked, again and again while the file
    stays under the size limit and the passes under `most`."""
    made = Checked()
    size = len(records) + 60
    while len(made.text) + size + room < MAX_FILE_BYTES and made.passes + passes <= most:
        made.block(records, passes)
    return made


def floods(binary, work, sanitized):
    cases = [
        # name, file, statuses allowed, words in the message, at the size limit
        # Small files that claim hours of play: no recording leaves so many
        # passes unchecked, so they are refused before anything runs.
        ("title", lambda: sealed(b"n %d\n" % MAX_PASSES, MAX_PASSES), {2},
         "passes without a check", False),
        ("board", lambda: sealed(b"p tap 5 5 : 1000\nr 0 %d\n" % (MAX_PASSES - 1), MAX_PASSES), {2},
         "passes without a check", False),
        ("packed_repeat", lambda: sealed(b"b 0 6 %d AA(%d)\n" % (MAX_PASSES, MAX_PASSES - 1),
                                         MAX_PASSES), {2}, "passes without a check", False),
        ("packed_repeat_past_the_limit",
         lambda: sealed(b"b 0 6 99999981 AA(99999980)\n", 99999981), {2}, "expected a count",
         False),
        # The most passes a file may hold, checked as a recording is: read in
        # bounded memory, and no state is the recording's.
        ("checked_title", lambda: blocks(b"n 2000\n", 2000).end(), {3},
         "parts from the recording", False),
        ("checked_packed", lambda: blocks(b"b 0 6 2000 A(2000)\n", 2000).end(), {3},
         "parts from the recording", False),
        # As many records as a file may hold: one a pass, up to the limit.
        ("empty_pass_lines", lambda: blocks(b"p\n" * 2000, 2000).end(), {3},
         "parts from the recording", True),
        ("idle_lines", lambda: blocks(b"n 1\n" * 2000, 2000).end(), {3}, "parts from the recording",
         True),
        # Nothing folds: a record for every line, each line read to the end,
        # up to the size limit.
        ("changing_one_tick_lines",
         lambda: blocks(b"r 16 1\nr 17 1\n" * 1000, 2000).end(digest=0), {2},
         "changed after the recording", True),
    ]
    for name, make, statuses, words, large in cases:
        if large and sanitized:
            # Under the sanitizers each takes 10 to 30 s to read (and stays
            # within 100 to 370 MB); the release run holds the memory bound,
            # the sanitizers see the same reader on the small files above.
            print(f"{name}: skipped under the sanitizers (a file of the most records)")
            continue
        path = write(os.path.join(work, f"{name}.replay"), make())
        size = os.path.getsize(path)
        check(size <= MAX_FILE_BYTES, f"{name}: {size} bytes, over the limit")
        status, err, peak = measured([binary, "--headless", "--replay", path])
        os.remove(path)
        check(status in statuses and words in err and peak < RSS_LIMIT_KB,
              f"{name}: status {status}, {peak} KB at most, {err!r}")
        print(f"{name}: {size} bytes, status {status}, {peak // 1024} MB at most")
    return len(cases)


def main():
    binary = os.path.abspath(sys.argv[1])
    with open(binary, "rb") as f:
        sanitized = b"__asan_init" in f.read()
    with tempfile.TemporaryDirectory(prefix="korvanix-bounds-") as work:
        count = special_files(binary, work)
        print(f"{count} special files refused or read as the table says")
        floods(binary, work, sanitized)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
