#!/usr/bin/python3
"""What the desktop window costs while nobody plays, on a virtual X server.

    desktop_idle_cpu.py KORVANIX [SECONDS]

Starts the game under xvfb-run (with openbox, so a window can be
minimised) and reports the share of one core the process takes over
SECONDS (default 20) on the title page, on a board with no command
running, and minimised during a play; then, in the replay theatre, on a
recording of the still title watched at 1x, paused, and held at its end.
A measurement, not a test: the figures depend on the machine and on what
else runs on it.
"""

import os
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "tests", "support"))

import virtual_screen  # noqa: E402

PROFILE = b"12\n3\n456\n2\n78\n"
TITLE = "Korvanix - Quelldeck"
LOGIN = (120, 115)


def run(*args):
    return subprocess.run(args, capture_output=True, text=True, timeout=30)


def wait_for(predicate, timeout=20.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.2)
    raise RuntimeError("timed out")


def find_window():
    ids = run("xdotool", "search", "--name", f"^{TITLE}$").stdout.split()
    return ids[0] if ids else None


def window_point(window, point):
    """The window position of a screen point, for the whole-number scaling."""
    values = dict(line.split("=", 1) for line in
                  run("xdotool", "getwindowgeometry", "--shell", window).stdout.split())
    width, height = int(values["WIDTH"]), int(values["HEIGHT"])
    scale = max(1, min(width // 240, height // 320))
    left, top = (width - 240 * scale) // 2, (height - 320 * scale) // 2
    return left + point[0] * scale + scale // 2, top + point[1] * scale + scale // 2


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def share(pid, seconds):
    start_cpu, start = cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    return 100.0 * (cpu_seconds(pid) - start_cpu) / (time.monotonic() - start)


def start(binary, work):
    profile = os.path.join(work, "idle.sav")
    with open(profile, "wb") as f:
        f.write(PROFILE)
    env = dict(os.environ, SDL_AUDIODRIVER="dummy", XDG_CONFIG_HOME=work)
    process = subprocess.Popen([binary, "--profile", profile], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return process, wait_for(find_window)


def record_title(binary, work, seconds):
    """A replay of the title page standing still for `seconds`, recorded in
    the window and ended by SIGTERM, which takes the close path."""
    profile = os.path.join(work, "title.sav")
    with open(profile, "wb") as f:
        f.write(PROFILE)
    replay = os.path.join(work, "title.replay")
    env = dict(os.environ, SDL_AUDIODRIVER="dummy", XDG_CONFIG_HOME=work, XDG_STATE_HOME=work)
    process = subprocess.Popen([binary, "--profile", profile, "--record", replay], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for(find_window)
    time.sleep(seconds)
    process.send_signal(signal.SIGTERM)
    process.wait(timeout=30)
    return replay


def theatre(binary, work, seconds):
    replay = record_title(binary, work, seconds + 6.0)
    env = dict(os.environ, SDL_AUDIODRIVER="dummy", XDG_CONFIG_HOME=work)
    process = subprocess.Popen([binary, "--replay", replay], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window = wait_for(find_window)
        time.sleep(2.0)
        print(f"theatre, title at 1x: {share(process.pid, seconds):5.1f} % of a core")
        run("xdotool", "windowfocus", "--sync", window)
        run("xdotool", "key", "space")
        time.sleep(1.0)
        print(f"theatre, paused:      {share(process.pid, seconds):5.1f} % of a core")
        run("xdotool", "key", "space", "End")
        time.sleep(1.0)
        print(f"theatre, held at end: {share(process.pid, seconds):5.1f} % of a core")
    finally:
        process.kill()
        process.wait()


def inside(binary, seconds):
    with virtual_screen.window_manager():
        with tempfile.TemporaryDirectory() as work:
            process, window = start(binary, work)
            try:
                time.sleep(2.0)
                print(f"title page idle:      {share(process.pid, seconds):5.1f} % of a core")
                x, y = window_point(window, LOGIN)
                run("xdotool", "mousemove", "--window", window, str(x), str(y), "click", "1")
                time.sleep(2.0)
                print(f"board, no command:    {share(process.pid, seconds):5.1f} % of a core")
                run("xdotool", "windowminimize", "--sync", window)
                time.sleep(2.0)
                print(f"minimised in a play:  {share(process.pid, seconds):5.1f} % of a core")
            finally:
                process.kill()
                process.wait()
            theatre(binary, work, seconds)
    return 0


def main():
    args = virtual_screen.inside_args()
    if args is not None and len(args) == 2:
        return inside(args[0], float(args[1]))
    if len(sys.argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    seconds = sys.argv[2] if len(sys.argv) == 3 else "20"
    return virtual_screen.rerun_inside(os.path.abspath(sys.argv[1]), seconds, size=(1280, 1024))


if __name__ == "__main__":
    sys.exit(main())
