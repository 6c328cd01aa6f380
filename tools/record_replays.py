#!/usr/bin/python3
"""Records the replay fixtures: real plays in the real window, on a virtual X
server, with real clicks and the real clock.

    tools/record_replays.py KORVANIX [NAME ...]

Each play is clicked through by xdotool while `korvanix --record` writes its
replay into tests/replays/NAME.replay; each is then replayed headless once to
make sure it ends as recorded. Without NAMEs every fixture is recorded again.
Needs xvfb-run, xdotool, xwininfo and openbox (tools/install-deps test).

  win      a long play from a new standing: a crack, a transfer, a second
           host, a bounced link, a trash, EXIT, and the quit from the title
  traced   a play from three points below CPU level 2 lost to the trace
           countdown, the game-over page, the quit
  closed   the window closed in the middle of a crack
  stopped  a run ended by SIGTERM in the middle of a play: the play it
           keeps, which is the recording so far (unfinished)
  hour     an hour of play from a new standing: again and again a crack, a
           transfer, a logout and EXIT, then the quit (takes the hour; not
           recorded unless named)
"""

import os
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
FIXTURES = os.path.join(ROOT, "tests", "replays")
sys.path.insert(0, os.path.join(ROOT, "tests"))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))

import sdl_desktop_xvfb as desk  # noqa: E402  the window helpers the desktop test uses
import virtual_screen  # noqa: E402

# Screen positions of what the plays tap.
LOGIN_BUTTON, TITLE_QUIT = (120, 115), (120, 165)
SLOT0, SLOT1 = (5, 35), (29, 25)
LOGIN, LOGOUT, HACK, XFER, TRASH, BNC = (20, 173), (60, 173), (100, 173), (140, 173), \
    (180, 173), (220, 173)
EXIT = (217, 310)

NEW_STANDING = b"0\n0\n100\n1\n0\n"
# A crack brings it to 99, a point short of CPU level 2: a level boundary
# that moved would show.
NEAR_LEVEL_TWO = b"97\n5\n300\n1\n120\n"
LEVEL_TWO = b"12\n3\n456\n2\n78\n"


class Window:
    def __init__(self, window):
        self.window = window
        _, _, width, height = desk.geometry(window)
        self.size = (width, height)

    def tap(self, point, then=0.6):
        desk.click(self.window, *desk.window_click_point(self.size, point))
        time.sleep(then)


def win(w, process):
    w.tap(LOGIN_BUTTON, 1.0)
    w.tap(SLOT0)
    w.tap(HACK, 10.0)             # four characters at two seconds each
    w.tap(LOGIN)
    w.tap(XFER, 8.0)              # eight dollars come over
    w.tap(LOGOUT, 46.0)           # the second host comes after 61 s of play
    w.tap(SLOT0)
    w.tap(BNC)                    # the cracked host goes into the link
    w.tap(SLOT1)
    w.tap(HACK, 13.0)             # five characters, the link buying time
    w.tap(LOGIN)
    w.tap(TRASH)
    w.tap(BNC)
    w.tap(EXIT, 1.5)              # the standing is saved, the title comes back
    w.tap(TITLE_QUIT)


def traced(w, process):
    w.tap(LOGIN_BUTTON, 1.0)
    w.tap(SLOT0)
    w.tap(HACK, 10.0)
    w.tap(LOGIN, 45.0)            # the countdown (22 s, or 37 s for an atm) runs out
    w.tap((120, 200), 1.5)        # the game-over page, any tap
    w.tap(TITLE_QUIT)


def closed(w, process):
    w.tap(LOGIN_BUTTON, 1.0)
    w.tap(SLOT0)
    w.tap(HACK, 4.0)
    desk.ask_to_close(w.window)


def stopped(w, process):
    w.tap(LOGIN_BUTTON, 3.0)
    w.tap(SLOT0, 2.0)
    process.send_signal(signal.SIGTERM)


def hour(w, process):
    start = time.monotonic()
    while time.monotonic() - start < 3600:
        w.tap(LOGIN_BUTTON, 1.0)
        w.tap(SLOT0)
        w.tap(HACK, 10.0)
        w.tap(LOGIN)
        w.tap(XFER, 8.0)
        w.tap(LOGOUT, 20.0)
        w.tap(EXIT, 1.5)
    w.tap(TITLE_QUIT, 2.0)


PLAYS = {
    "win": (win, NEW_STANDING, 0),
    "traced": (traced, NEAR_LEVEL_TWO, 0),
    "closed": (closed, LEVEL_TWO, 0),
    "stopped": (stopped, NEW_STANDING, 0),
    "hour": (hour, NEW_STANDING, 0),
}
# Recorded only when named: each takes as long as it plays.
LONG_PLAYS = {"hour"}


def record(binary, work, name):
    play, standing, expected_status = PLAYS[name]
    profile = os.path.join(work, f"{name}.sav")
    with open(profile, "wb") as f:
        f.write(standing)
    target = os.path.join(FIXTURES, f"{name}.replay")
    env = dict(os.environ, SDL_AUDIODRIVER="dummy")
    process = subprocess.Popen([binary, "--record", target, "--profile", profile], env=env)
    try:
        window = desk.wait_until("the game's window", desk.find_window)
        time.sleep(1.5)
        play(Window(window), process)
        status = process.wait(timeout=30)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    if status != expected_status:
        raise desk.Failure(f"{name}: exit status {status}, expected {expected_status}")
    if name == "stopped":
        # SIGTERM takes the close path; what stops the run from outside is
        # the play kept before the close, beside the profile.
        with open(os.path.join(work, f".{name}.sav.kept.replay"), "rb") as source:
            kept = source.read()
        with open(target, "wb") as f:
            f.write(kept)
    print(f"{name}: recorded, {os.path.getsize(target)} bytes")


def inside(binary, work, names):
    with virtual_screen.window_manager():
        for name in names:
            record(binary, work, name)


def main():
    args = virtual_screen.inside_args()
    if args is not None and len(args) >= 2:
        return virtual_screen.failure_told(lambda: inside(args[0], args[1], args[2:]))
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    binary = os.path.abspath(sys.argv[1])
    names = sys.argv[2:] or [name for name in PLAYS if name not in LONG_PLAYS]
    unknown = [n for n in names if n not in PLAYS]
    if unknown:
        print(f"no such play: {', '.join(unknown)}", file=sys.stderr)
        return 2
    os.makedirs(FIXTURES, exist_ok=True)
    import tempfile
    with tempfile.TemporaryDirectory() as work:
        status = virtual_screen.rerun_inside(binary, work, *names, size=(desk.ROOT_W, desk.ROOT_H))
    if status != 0:
        return status
    for name in names:
        check = subprocess.run([binary, "--headless", "--replay",
                                os.path.join(FIXTURES, f"{name}.replay")],
                               capture_output=True, text=True)
        print(check.stderr.strip())
        if check.returncode != 0:
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
