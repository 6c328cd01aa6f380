#!/usr/bin/python3
"""korvanix.exe's figures under Wine, beside the Linux build's.

usage: windows_figures.py LINUX_BENCH_BUILD WINDOWS_BUILD

Prints the busy board's frame against the floor of two full-frame copies
(korvanix_frame_figures, native and the .exe under Wine), the wall and
processor time of an hour of scripted play through each program (the ratio
is Wine's cost together with MinGW's code, not Windows'), and the sizes of
what a Windows player downloads. Exits non-zero only when something fails to
run; nothing here is a target, since the machine may be busy.
"""

import glob
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "windows"))
sys.path.insert(0, HERE)

import run_bench  # noqa: E402  the hour's script and profile, as Linux times them
import wine_headless  # noqa: E402  Wine's prefix and server, as the tests keep them

HOUR_RUNS = 3


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def timed(command, env=None):
    """Wall and processor seconds of one run, and what it printed."""
    cpu = children_cpu()
    started = time.monotonic()
    result = subprocess.run(command, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                            text=True, check=False)
    elapsed = time.monotonic() - started
    if result.returncode != 0:
        raise SystemExit(f"{' '.join(command)}: status {result.returncode}: {result.stderr.strip()}")
    return elapsed, children_cpu() - cpu, result.stdout


def frame_lines(output):
    return [line for line in output.splitlines() if line.strip()]


def hour(command, folder, env=None):
    script = os.path.join(folder, "hour.txt")
    profile = os.path.join(folder, "korvanixqd.sav")
    with open(script, "w", encoding="utf-8") as f:
        f.write(run_bench.HOUR_SCRIPT)
    walls, cpus = [], []
    for _ in range(HOUR_RUNS):
        with open(profile, "w", encoding="utf-8") as f:
            f.write(run_bench.RICH_PROFILE)
        elapsed, cpu, _ = timed(command + ["--headless", "--script", script, "--profile", profile],
                                env)
        walls.append(elapsed)
        cpus.append(cpu)
    return statistics.median(walls), statistics.median(cpus)


def size_line(label, path):
    if not os.path.isfile(path):
        return f"  {label:<34} (not built)"
    return f"  {label:<34} {os.path.getsize(path) / 1e6:8.2f} MB  {os.path.basename(path)}"


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip().splitlines()[2])
    linux_build, windows_build = sys.argv[1:]
    linux = os.path.join(linux_build, "korvanix")
    linux_frames = os.path.join(linux_build, "bench", "korvanix_frame_figures")
    exe = os.path.join(windows_build, "korvanix.exe")
    exe_frames = os.path.join(windows_build, "bench", "korvanix_frame_figures.exe")
    wine = wine_headless.wine_loader()
    if wine is None:
        sys.exit("windows_figures: Wine is missing (tools/install-deps windows)")
    env = wine_headless.wine_environment(exe)
    server = wine_headless.start_wine(wine, exe, env)
    try:
        print("the busy board's frame against the floor, medians of 7 rounds")
        print("  on Linux:")
        for line in frame_lines(timed([linux_frames])[2]):
            print(f"    {line}")
        print("  korvanix.exe under Wine:")
        for line in frame_lines(timed([wine, exe_frames])[2]):
            print(f"    {line}")
        with tempfile.TemporaryDirectory(prefix="korvanix-windows-figures-") as folder:
            native = hour([linux], folder)
            wined = hour([wine, exe], folder, env)
        frames = run_bench.HOUR_FRAMES
        print(f"an hour of scripted play ({frames} frames), median of {HOUR_RUNS}")
        print(f"  on Linux                 {native[0]:7.3f} s wall  {native[1]:7.3f} s cpu")
        print(f"  korvanix.exe under Wine  {wined[0]:7.3f} s wall  {wined[1]:7.3f} s cpu")
        print(f"  Wine's cost (wall)       {wined[0] / native[0]:7.2f} x, "
              "Wine's start-up in it")
    finally:
        wine_headless.stop_wine(server, env)
    print("what a Windows player downloads")
    print(size_line("korvanix.exe, as built", exe))
    for pattern, label in (("*-win64.zip", "the portable zip"), ("*-setup.exe", "the installer")):
        found = sorted(glob.glob(os.path.join(windows_build, "dist", pattern)))
        print(size_line(label, found[-1] if found else os.path.join(windows_build, "dist", pattern)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
