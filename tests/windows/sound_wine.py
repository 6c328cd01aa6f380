#!/usr/bin/python3
"""The background loop as korvanix.exe decodes it, under Wine through the
system's MPEG Layer-3 codec, against the Linux build's libmpg123.

    sound_wine.py KORVANIX_EXE LINUX_SOUND_PROBE

The sound probe built beside the exe (backends/win32/korvanix_sound_probe.exe)
and the Linux one each write the loop they would play; the two must be as
long as the loop is, and every sample within a few steps of the other's: a
loop one sample off its place, or cut at another point, is hundreds away.
Wine runs in the window test's prefix beside the exe; exits 77 (skipped)
when the exe, its probe or Wine is missing.
"""
import array
import os
import shutil
import subprocess
import sys
import tempfile

SKIPPED = 77
LOOP_SAMPLES = 529200
# Two decoders of one stream round differently, by a step or two.
MOST_APART = 8
MEAN_APART = 1.0
WINE_CANDIDATES = ["/usr/lib/wine/wine64", shutil.which("wine64") or "", shutil.which("wine") or ""]


def samples(path):
    values = array.array("h")
    with open(path, "rb") as f:
        values.frombytes(f.read())
    if sys.byteorder != "little":
        values.byteswap()
    return values


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    exe, linux_probe = sys.argv[1], sys.argv[2]
    probe = os.path.join(os.path.dirname(os.path.abspath(exe)), "backends", "win32",
                         "korvanix_sound_probe.exe")
    wine = next((p for p in WINE_CANDIDATES if p and os.access(p, os.X_OK)), None)
    if not os.path.isfile(probe) or wine is None:
        print("skipped: no sound probe beside korvanix.exe, or no Wine")
        return SKIPPED
    env = dict(os.environ, WINEDEBUG="-all",
               WINEPREFIX=os.path.join(os.path.dirname(os.path.abspath(exe)), "wineprefix-window"))
    env.pop("DISPLAY", None)
    work = tempfile.mkdtemp(prefix="korvanix-wine-sound-")
    try:
        ours = os.path.join(work, "linux.s16")
        theirs = os.path.join(work, "windows.s16")
        result = subprocess.run([linux_probe, ours], capture_output=True, text=True, timeout=120)
        if result.returncode != 0:
            print(f"FAIL: the Linux probe: {result.stderr}")
            return 1
        result = subprocess.run([wine, probe, "Z:" + theirs], env=env, capture_output=True,
                                text=True, timeout=600)
        if result.returncode != 0:
            print(f"FAIL: the Windows probe under Wine: status {result.returncode} {result.stderr}")
            return 1
        linux, windows = samples(ours), samples(theirs)
        if len(linux) != LOOP_SAMPLES or len(windows) != LOOP_SAMPLES:
            print(f"FAIL: loops of {len(linux)} (Linux) and {len(windows)} (Windows) samples, "
                  f"not {LOOP_SAMPLES}")
            return 1
        apart = [abs(a - b) for a, b in zip(linux, windows)]
        most, mean = max(apart), sum(apart) / len(apart)
        if most > MOST_APART or mean > MEAN_APART:
            worst = apart.index(most)
            print(f"FAIL: the loops part: {most} steps apart at sample {worst}, "
                  f"{mean:.2f} on average")
            return 1
        print(f"the system's codec under Wine decodes the loop as libmpg123 does: "
              f"at most {most} steps apart, {mean:.3f} on average")
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
