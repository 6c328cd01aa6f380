#!/usr/bin/python3
"""Watching replays in the real window, on a virtual X server.

    watch_xvfb.py KORVANIX

A short recorded play shown in the window runs to its end as recorded, at
its recorded pace (the closing pass comes no sooner than the recording's
own time); a key stops a longer one early. Exits 77 (skipped) without
xvfb-run or xdotool.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))

import sdl_desktop_xvfb as desk  # noqa: E402

SKIPPED = 77


def recorded_seconds(binary, name):
    """The play time between the first and the last tick of a replay, from
    its dumps: the tick each pass read last."""
    result = subprocess.run([binary, "--headless", "--replay", os.path.join(HERE, name),
                             "--dump-every", "1"], capture_output=True, text=True, timeout=60)
    ticks = [json.loads(line)["tick"] for line in result.stdout.splitlines()]
    ticks = [tick for tick in ticks if tick > 0]
    return (ticks[-1] - ticks[0]) / 1000.0 if ticks else 0.0


def window_env(binary):
    # The window's kept settings go to a folder of this run, never the user's.
    config = tempfile.mkdtemp(prefix="config-", dir=os.environ.get("KORVANIX_WATCH_WORK"))
    env = dict(os.environ, SDL_AUDIODRIVER="dummy", XDG_CONFIG_HOME=config)
    # In a sanitizer build, as for the desktop test: what the system's
    # libraries keep to the end is theirs, and SDL is loaded from the start.
    suppressions = os.path.join(os.environ.get("KORVANIX_WATCH_WORK", "."), "lsan.supp")
    with open(suppressions, "w") as f:
        f.write("".join(f"leak:{library}\n" for library in desk.SYSTEM_LIBRARIES))
    env["LSAN_OPTIONS"] = (f"{env.get('LSAN_OPTIONS', '')}:suppressions={suppressions}"
                           ":print_suppressions=0")
    preload = desk.sanitizer_preload(binary)
    if preload:
        env["LD_PRELOAD"] = preload
        # The GL driver SDL loads and unloads again still leaves a block no
        # suppression can name; the replayer's own leaks are checked in the
        # unit tests.
        env["ASAN_OPTIONS"] = f"{env.get('ASAN_OPTIONS', '')}:detect_leaks=0"
    return env


def watch(binary, name, stop_after=None):
    env = window_env(binary)
    start = time.monotonic()
    process = subprocess.Popen([binary, "--replay", os.path.join(HERE, name)], env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        if stop_after is not None:
            def shown():
                if process.poll() is not None:
                    out, err = process.communicate()
                    raise desk.Failure(f"the replay ended ({process.returncode}) before its "
                                       f"window was found: {out}{err}")
                return desk.find_window()
            window = desk.wait_until("the replay's window", shown, timeout=60.0)
            time.sleep(stop_after)
            desk.key(window, "space")
        out, err = process.communicate(timeout=120)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    return process.returncode, out + err, time.monotonic() - start


def inside(binary):
    status, output, seconds = watch(binary, "closed.replay")
    desk.check(status == 0 and "watched to the end, 73 passes, as recorded" in output,
               f"watching closed.replay: status {status}, {output!r}")
    # Only frames with a tick are paced, so allow a little less than recorded.
    least = recorded_seconds(binary, "closed.replay") * 0.9
    desk.check(seconds >= least, f"closed.replay took {seconds:.1f} s, recorded {least:.1f} s")
    print(f"closed.replay watched to its end in {seconds:.1f} s")

    status, output, _ = watch(binary, "traced.replay", stop_after=3.0)
    stopped = re.search(r"stopped at pass (\d+) of (\d+)", output)
    desk.check(status == 0 and stopped and int(stopped.group(1)) < int(stopped.group(2)),
               f"a key while watching traced.replay: status {status}, {output!r}")
    print(f"a key stopped traced.replay at pass {stopped.group(1)}")

    # A replay that could not be written is told before the play, not after.
    work = os.environ.get("KORVANIX_WATCH_WORK", tempfile.gettempdir())
    start = time.monotonic()
    result = subprocess.run([binary, "--record", work], capture_output=True, text=True, timeout=60,
                            env=window_env(binary))
    desk.check(result.returncode == 1 and "cannot record the replay" in result.stderr
               and "is not a regular file" in result.stderr and desk.find_window() is None,
               f"--record onto a folder: status {result.returncode}, {result.stderr!r}")
    print(f"--record onto a folder refused at once ({time.monotonic() - start:.1f} s)")
    return 0


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--inside":
        try:
            return inside(sys.argv[2])
        except desk.Failure as failure:
            print(f"FAILED: {failure}", file=sys.stderr)
            return 1
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    missing = [t for t in ("xvfb-run", "xdotool", "xwininfo") if shutil.which(t) is None]
    if missing:
        print(f"skipped: missing {', '.join(missing)}")
        return SKIPPED
    with tempfile.TemporaryDirectory(prefix="korvanix-watch-") as work:
        result = subprocess.run(
            ["xvfb-run", "-a", "-s", f"-screen 0 {desk.ROOT_W}x{desk.ROOT_H}x24", sys.executable,
             os.path.abspath(__file__), "--inside", os.path.abspath(sys.argv[1])],
            env=dict(os.environ, KORVANIX_WATCH_WORK=work), timeout=280)
    return result.returncode


if __name__ == "__main__":
    sys.exit(main())
