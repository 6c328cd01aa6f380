"""A script that needs a real window runs itself again on a virtual X
server of its own, and there, when it asks, under a window manager
(fullscreen and minimising need one):

    def main():
        args = virtual_screen.inside_args()
        if args is not None:                  # on the virtual server
            def checks():
                with virtual_screen.window_manager() as managed:
                    ...
            return virtual_screen.failure_told(checks)
        missing = virtual_screen.missing("xdotool")
        ...
        return virtual_screen.rerun_inside(binary, work, size=(1280, 1024), timeout=540)

Scripts elsewhere in the tree find it with
`sys.path.insert(0, os.path.join(ROOT, "tests", "support"))`.
"""

import contextlib
import os
import shutil
import subprocess
import sys
import time

INSIDE = "--inside"
WINDOW_MANAGER = "openbox"


class Failure(Exception):
    """What a check on the virtual screen found wrong: told in one line."""


def missing(*tools):
    """Which of xvfb-run and `tools` are not on the PATH."""
    return [tool for tool in ("xvfb-run", *tools) if shutil.which(tool) is None]


def rerun_inside(*args, size=(1280, 1024), flag=INSIDE, timeout=None, env=None):
    """This script again, as `SCRIPT FLAG ARGS...`, on a fresh virtual X
    server of `size` (its own display number, gone when the script ends);
    the exit status."""
    width, height = size
    script = os.path.abspath(sys.modules["__main__"].__file__)
    return subprocess.run(["xvfb-run", "-a", "-s", f"-screen 0 {width}x{height}x24",
                           sys.executable, script, flag, *args],
                          timeout=timeout, env=env).returncode


def inside_args(flag=INSIDE):
    """The arguments after FLAG when this run is one rerun_inside() made,
    else None."""
    if len(sys.argv) >= 2 and sys.argv[1] == flag:
        return sys.argv[2:]
    return None


def _managed():
    result = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True,
                            text=True, timeout=30)
    return "window id #" in result.stdout


@contextlib.contextmanager
def window_manager(timeout=40.0):
    """The window manager on this display while the block runs, up before it
    starts; yields whether there is one (False when it is not installed)."""
    if shutil.which(WINDOW_MANAGER) is None:
        yield False
        return
    manager = subprocess.Popen([WINDOW_MANAGER, "--sm-disable"], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        # Up means it has claimed the screen, not just started.
        deadline = time.monotonic() + timeout
        while not _managed():
            if time.monotonic() >= deadline:
                raise Failure("timed out waiting for the window manager")
            time.sleep(0.2)
        yield True
    finally:
        manager.terminate()
        manager.wait()


def failure_told(checks):
    """Runs `checks`; its status (0 for None), or 1 with the Failure told on
    standard error."""
    try:
        return checks() or 0
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        return 1
