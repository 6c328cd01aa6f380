#!/usr/bin/python3
"""What replaying a hand-made file costs: processor time and peak memory of
a headless replay of each, small files that claim much beside files at the
limits. The targets: no file under 1 KB takes over 1 s of processor time,
none over 512 MB, whatever it holds.

usage: replay_files.py KORVANIX

The files are the ones tests/replays/bounds.py makes (its tests hold the
outcomes and the memory; this prints the times, which a test never does).
"""

import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "replays"))
import bounds  # noqa: E402  the hand-made files

SMALL_CPU_SECONDS = 1.0
PEAK_MIB = 512


def measured(command):
    pid = os.fork()
    if pid == 0:
        devnull = os.open(os.devnull, os.O_RDWR)
        for fd in (0, 1, 2):
            os.dup2(devnull, fd)
        try:
            os.execv(command[0], command)
        finally:
            os._exit(127)
    _, status, usage = os.wait4(pid, 0)
    return os.waitstatus_to_exitcode(status), usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def main():
    binary = os.path.abspath(sys.argv[1])
    win = open(os.path.join(bounds.HERE, "win.replay"), "rb").read()
    hour = open(os.path.join(bounds.HERE, "hour.replay"), "rb").read()
    files = [
        ("the recorded win (2746 passes)", lambda: win),
        ("the recorded hour (222605 passes)", lambda: hour),
        ("n 9999999 (139 bytes before)", lambda: bounds.sealed(b"n 9999999\n", 9999999)),
        ("ten million r 0 on the board",
         lambda: bounds.sealed(b"p tap 5 5 : 1000\nr 0 9999999\n", 10_000_000)),
        ("b 0 6 of ten million", lambda: bounds.sealed(b"b 0 6 10000000 AA(9999999)\n",
                                                      10_000_000)),
        ("ten million title passes, checked", lambda: bounds.blocks(b"n 2000\n", 2000).end()),
        ("a record a pass, checked, to the limit",
         lambda: bounds.blocks(b"p\n" * 2000, 2000).end()),
        ("a line a pass that never folds, 64 MiB",
         lambda: bounds.blocks(b"r 16 1\nr 17 1\n" * 1000, 2000).end(digest=0)),
    ]
    print(f"{'file':<42} {'bytes':>10} {'status':>6} {'cpu s':>7} {'peak MiB':>9}  target")
    worst = True
    with tempfile.TemporaryDirectory(prefix="korvanix-bench-files-") as work:
        for name, make in files:
            path = os.path.join(work, "file.replay")
            with open(path, "wb") as f:
                f.write(make())
            size = os.path.getsize(path)
            status, cpu, peak_kb = measured([binary, "--headless", "--replay", path])
            os.remove(path)
            small = size < 1024
            ok = (not small or cpu <= SMALL_CPU_SECONDS) and peak_kb / 1024 <= PEAK_MIB
            worst = worst and ok
            target = ("under 1 s, " if small else "") + f"under {PEAK_MIB} MiB"
            print(f"{name:<42} {size:>10} {status:>6} {cpu:>7.2f} {peak_kb / 1024:>9.1f}  "
                  f"{target}: {'met' if ok else 'MISSED'}")
    print("every file within its targets" if worst else "a file missed its target")
    return 0


if __name__ == "__main__":
    sys.exit(main())
