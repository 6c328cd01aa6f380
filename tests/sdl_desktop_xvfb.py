#!/usr/bin/python3
"""The desktop window, run for real on a virtual X server.

    sdl_desktop_xvfb.py KORVANIX

Starts the game under xvfb-run, compares what the screen shows with the
headless backend's frames, clicks through the title page (also on the black
bars), switches fullscreen, checks the window's title, class and icon, then
closes the window and checks the exit status, that the profile was left
alone and the play kept; then closes, signals and kills a play and resumes
it. A second run starts in fullscreen and quits from the title page.
Fullscreen needs a window manager: openbox runs on the virtual server when
it is installed, and the fullscreen checks are left out when it is not.

On a second virtual screen of 1024 x 768, the message boxes fit, and a
stop signal while one is up ends the program and takes the box with it.

With KORVANIX_XVFB_ONLY=kept (or boxes), only the kept play's (or the
boxes') runs are made.

Exits 77 (skipped) when xvfb-run, xdotool, xprop, xwininfo, ImageMagick's
import or Pillow are missing.
"""

import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))

import virtual_screen  # noqa: E402
from virtual_screen import Failure  # noqa: E402,F401  what every check here raises

SKIPPED = 77
SCREEN_W, SCREEN_H = 240, 320
ROOT_W, ROOT_H = 1280, 1024
TITLE = "Korvanix - Quelldeck"
PROFILE = b"12\n3\n456\n2\n78\n"
# What the frames of the board share whatever the clock did: the button row
# and the bottom bar's buttons (the bounced-link field between them varies).
BOARD_STATIC = [(0, 164, 240, 184), (0, 300, 116, 320), (196, 300, 240, 320)]
WHOLE = [(0, 0, SCREEN_W, SCREEN_H)]
LOGIN_BUTTON = (120, 115)
EXIT_BOX = (120, 165)
# Memory these keep until the process ends: D-Bus's connection cache (SDL
# opens the session bus) and the sanitizer runtime's own tables.
SYSTEM_LIBRARIES = ["libdbus-1.so", "libubsan.so"]


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_until(what, predicate, timeout=40.0):
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        last = predicate()
        if last:
            return last
        time.sleep(0.2)
    raise Failure(f"timed out waiting for {what}")


def run(*args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, timeout=30, **kwargs)


# --- the reference frames, from the headless backend -------------------------

def reference_frames(binary, work):
    profile = os.path.join(work, "reference.sav")
    with open(profile, "wb") as f:
        f.write(PROFILE)
    title = os.path.join(work, "ref-title.png")
    board = os.path.join(work, "ref-board.png")
    script = f"pass\nshot {title}\ntap {LOGIN_BUTTON[0]} {LOGIN_BUTTON[1]}\npass\nshot {board}\n"
    result = subprocess.run([binary, "--headless", "--script", "-", "--profile", profile],
                            input=script, capture_output=True, text=True, timeout=60)
    check(result.returncode == 0, f"headless reference run failed: {result.stderr}")
    from PIL import Image
    return Image.open(title).convert("RGB"), Image.open(board).convert("RGB")


# --- looking at the X server ----------------------------------------------------

def screenshot(work):
    from PIL import Image
    path = os.path.join(work, "screen.png")
    result = run("import", "-window", "root", path)
    check(result.returncode == 0, f"import failed: {result.stderr}")
    image = Image.open(path).convert("RGB")
    image.load()
    return image


def picture_placement(left, top, width, height):
    """Where the game draws its screen in an area of the root window."""
    scale = max(1, min(width // SCREEN_W, height // SCREEN_H))
    return (left + (width - SCREEN_W * scale) // 2, top + (height - SCREEN_H * scale) // 2, scale)


def shows(shot, reference, placement, regions, tolerance=2):
    """True when every region of the reference appears, enlarged, at placement."""
    from PIL import Image, ImageChops
    x0, y0, scale = placement
    for (left, top, right, bottom) in regions:
        want = reference.crop((left, top, right, bottom))
        want = want.resize((want.width * scale, want.height * scale), Image.NEAREST)
        box = (x0 + left * scale, y0 + top * scale, x0 + right * scale, y0 + bottom * scale)
        got = shot.crop(box)
        difference = ImageChops.difference(got, want).convert("L")
        if difference.point(lambda v: 255 if v > tolerance else 0).getbbox() is not None:
            return False
    return True


def black(shot, box):
    if box[0] >= box[2] or box[1] >= box[3]:
        return True
    return shot.crop(box).getextrema() == ((0, 0), (0, 0), (0, 0))


def find_window():
    result = run("xdotool", "search", "--name", f"^{TITLE}$")
    ids = result.stdout.split()
    return int(ids[0]) if ids else None


def geometry(window):
    """The window's inside on the root: x, y, width, height; all 0 while it
    is not on screen."""
    result = run("xwininfo", "-id", str(window))
    values = {}
    for line in result.stdout.splitlines():
        name, _, value = line.strip().partition(":")
        values[name] = value.strip()
    if values.get("Map State") != "IsViewable":
        return (0, 0, 0, 0)
    return tuple(int(values[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y",
                                          "Width", "Height"))


def click(window, x, y):
    """A left click at window position (x, y)."""
    left, top, _, _ = geometry(window)
    result = run("xdotool", "mousemove", str(left + x), str(top + y), "click", "1")
    check(result.returncode == 0, f"xdotool click failed: {result.stderr}")


def key(window, name):
    run("xdotool", "windowfocus", "--sync", str(window))
    result = run("xdotool", "key", name)
    check(result.returncode == 0, f"xdotool key failed: {result.stderr}")


def window_click_point(window_size, screen_point):
    """The window position of the middle of a screen pixel."""
    x0, y0, scale = picture_placement(0, 0, *window_size)
    return (x0 + screen_point[0] * scale + scale // 2, y0 + screen_point[1] * scale + scale // 2)


def ask_to_close(window):
    """Sends WM_DELETE_WINDOW, as a window manager's close button does."""
    xlib = ctypes.cdll.LoadLibrary("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class XEvent(ctypes.Union):
        _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]

    xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                ctypes.POINTER(XEvent)]
    xlib.XFlush.argtypes = [ctypes.c_void_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = xlib.XOpenDisplay(None)
    check(display, "cannot open the X display")
    event = XEvent()
    event.client.type = 33  # ClientMessage
    event.client.window = window
    event.client.message_type = xlib.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.client.format = 32
    event.client.data[0] = xlib.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    xlib.XSendEvent(display, window, 0, 0, ctypes.byref(event))
    xlib.XFlush(display)
    xlib.XCloseDisplay(display)


# --- the runs ----------------------------------------------------------------------

def gl_driver_folders():
    """Where Mesa looks for its DRI drivers: LIBGL_DRIVERS_PATH, then the
    dri folder beside each GL library the loader knows."""
    folders = [f for f in os.environ.get("LIBGL_DRIVERS_PATH", "").split(":") if f]
    listing = run("/sbin/ldconfig", "-p").stdout
    for line in listing.splitlines():
        name, arrow, path = line.strip().partition(" => ")
        if arrow and name.split(" ")[0] in ("libGLX_mesa.so.0", "libGL.so.1", "libEGL_mesa.so.0"):
            folders.append(os.path.join(os.path.dirname(path), "dri"))
    return [f for f in dict.fromkeys(folders) if os.path.isdir(f)]


def software_gl_driver():
    """Mesa's software GL driver, the one a virtual X server gets, or None."""
    for folder in gl_driver_folders():
        candidate = os.path.join(folder, "swrast_dri.so")
        if os.path.isfile(candidate):
            return os.path.realpath(candidate)
    return None


def sanitizer_preload(binary):
    """In a sanitizer build, SDL and the libraries it needs, to load at start.

    The window's module brings SDL in with dlopen, and SDL's renderer loads
    Mesa's software GL driver and unloads it with libGL before the leak
    check. A block the driver keeps to the end then points from nowhere and
    is reported from <unknown module>, which no suppression can match.
    Loaded at start, the driver stays mapped to the end, so what it keeps
    stays reachable (or at least carries its name). The runtime must come
    first in the list."""
    module = os.path.join(os.path.dirname(binary), "korvanix-sdl.so")
    result = run("ldd", module)
    paths = {}
    for line in result.stdout.splitlines():
        name, arrow, rest = line.strip().partition(" => ")
        if arrow:
            paths[name.split(".so")[0]] = rest.split(" (")[0]
    if "libasan" not in paths or "libSDL2-2.0" not in paths:
        return None
    preload = [paths["libasan"], paths["libSDL2-2.0"]]
    driver = software_gl_driver()
    if driver:
        preload.append(driver)
    return " ".join(preload)


def sanitizer_environment(env, binary, work):
    """In a sanitizer build: what the system's libraries keep to the end is
    theirs, not a leak of ours (the leak check runs in the unit tests)."""
    suppressions = os.path.join(work, "lsan.supp")
    with open(suppressions, "w") as f:
        f.write("".join(f"leak:{library}\n" for library in SYSTEM_LIBRARIES))
    env["LSAN_OPTIONS"] = (f"{env.get('LSAN_OPTIONS', '')}:suppressions={suppressions}"
                           ":print_suppressions=0")
    preload = sanitizer_preload(binary)
    if preload:
        env["LD_PRELOAD"] = preload


class Game:
    def __init__(self, binary, work, name, *options, audio_driver="dummy", home=None,
                 profile_mode=None):
        self.profile = os.path.join(work, f"{name}.sav")
        if not os.path.exists(self.profile):
            with open(self.profile, "wb") as f:
                f.write(PROFILE)
        if profile_mode is not None:
            os.chmod(self.profile, profile_mode)
        self.stderr_path = os.path.join(work, f"{name}.stderr")
        # Settings and screenshots go to a home of the run's own, never the
        # user's.
        self.home = home or os.path.join(work, f"{name}-home")
        os.makedirs(self.home, exist_ok=True)
        env = dict(os.environ, SDL_AUDIODRIVER=audio_driver, HOME=self.home,
                   XDG_CONFIG_HOME=os.path.join(self.home, "config"))
        sanitizer_environment(env, binary, work)
        with open(self.stderr_path, "wb") as stderr:
            self.process = subprocess.Popen([binary, "--profile", self.profile, *options],
                                            env=env, stdout=subprocess.DEVNULL, stderr=stderr)
        self.window = wait_until("the game's window", find_window)

    def stderr(self):
        with open(self.stderr_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def wait_for_exit(self):
        try:
            return self.process.wait(timeout=15)
        except subprocess.TimeoutExpired:
            raise Failure("the game did not end") from None

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def window_shows(work, window, reference, regions, size=None, bars=False):
    """True when the window, as it stands now, shows the regions of the
    reference enlarged in its middle (of the given size, between black bars)."""
    x, y, w, h = geometry(window)
    if size is not None and (w, h) != size:
        return False
    shot = screenshot(work)
    placement = picture_placement(x, y, w, h)
    if not shows(shot, reference, placement, regions):
        return False
    if bars:
        px, py, scale = placement
        around = [(x, y, px, y + h), (px + SCREEN_W * scale, y, x + w, y + h),
                  (x, y, x + w, py), (x, py + SCREEN_H * scale, x + w, y + h)]
        return all(black(shot, box) for box in around)
    return True


def windowed_run(binary, work, title, board, with_window_manager):
    game = Game(binary, work, "windowed")
    try:
        window = game.window
        props = run("xprop", "-id", str(window), "WM_CLASS", "_NET_WM_NAME", "_NET_WM_ICON").stdout
        check('WM_CLASS(STRING) = "Korvanix", "Korvanix"' in props, f"window class: {props[:300]}")
        check(f'_NET_WM_NAME(UTF8_STRING) = "{TITLE}"' in props, f"window title: {props[:300]}")
        check("Icon (32 x 32)" in props, "the window has no 32 x 32 icon")

        # The first window: 3x fits 1280 x 1024 with room to spare.
        wait_until("the title page in a 720 x 960 window",
                   lambda: window_shows(work, window, title, WHOLE, size=(720, 960)))
        print("title page shown at 3x in a 720 x 960 window")

        # A square window: the picture at 2x between black bars.
        run("xdotool", "windowsize", "--sync", str(window), "700", "700")
        wait_until("the title page between black bars in a 700 x 700 window",
                   lambda: window_shows(work, window, title, WHOLE, size=(700, 700), bars=True))
        print("title page shown at 2x between black bars in a 700 x 700 window")

        # A click on the left bar, level with the login button, is no tap.
        login = window_click_point((700, 700), LOGIN_BUTTON)
        click(window, 50, login[1])
        time.sleep(1.0)
        check(window_shows(work, window, title, WHOLE), "a click on the bar left the title")

        click(window, *login)
        wait_until("the board after the login tap",
                   lambda: window_shows(work, window, board, BOARD_STATIC, size=(700, 700)))
        print("the login tap started a play: the board is shown")

        # Fullscreen and back, from the keyboard.
        if not with_window_manager:
            print("fullscreen not checked: no window manager")
            return close_during_play(game)
        key(window, "F11")
        wait_until("the board in fullscreen",
                   lambda: window_shows(work, window, board, BOARD_STATIC, size=(ROOT_W, ROOT_H)))
        print(f"F11: fullscreen, board at {picture_placement(0, 0, ROOT_W, ROOT_H)[2]}x")
        key(window, "alt+Return")
        wait_until("the board back in the window",
                   lambda: window_shows(work, window, board, BOARD_STATIC, size=(700, 700)))
        print("Alt+Enter: back in the 700 x 700 window")
        close_during_play(game)
    finally:
        game.kill()


def kept_play_of(game):
    folder, name = os.path.split(game.profile)
    return os.path.join(folder, f".{name}.kept.replay")


def close_during_play(game):
    """Closing in the middle of a play saves nothing, and keeps the play."""
    ask_to_close(game.window)
    status = game.wait_for_exit()
    check(status == 0, f"exit status {status} after closing the window: {game.stderr()}")
    with open(game.profile, "rb") as f:
        check(f.read() == PROFILE, "closing the window changed the profile")
    check("korvanix:" not in game.stderr(), f"unexpected messages: {game.stderr()}")
    check(os.path.isfile(kept_play_of(game)), "closing the window in a play kept nothing")
    print("closing the window ended the game with status 0, the profile unchanged, "
          "the play kept")


def quitting_run(binary, work, title, with_window_manager):
    options = ["--fullscreen"] if with_window_manager else []
    size = (ROOT_W, ROOT_H) if with_window_manager else (720, 960)
    # No sound device: the game plays silent after one line on stderr.
    game = Game(binary, work, "quitting", *options, audio_driver="no-such-driver")
    try:
        wait_until("the title page", lambda: window_shows(work, game.window, title, WHOLE, size))
        print(f"{' '.join(options) or 'windowed'}: title page in {size[0]} x {size[1]}")
        click(game.window, *window_click_point(size, EXIT_BOX))
        status = game.wait_for_exit()
        check(status == 0, f"exit status {status} after the exit box: {game.stderr()}")
        with open(game.profile, "rb") as f:
            check(f.read() == PROFILE, "quitting from the title changed the profile")
        lines = game.stderr().splitlines()
        check(len(lines) == 1 and lines[0].startswith("korvanix: no sound: "),
              f"without a sound device stderr is {game.stderr()!r}")
        print("the exit box ended the game with status 0; no sound device: one line on stderr")
    finally:
        game.kill()


def no_display_run(binary):
    """Without a display the game says so and ends, whichever video driver
    SDL would fall back to; it never runs unseen."""
    replay = os.path.join(os.path.dirname(os.path.abspath(__file__)), "replays", "closed.replay")
    cases = [
        # what, DISPLAY, SDL_VIDEODRIVER, what the program is asked
        ("X only, no DISPLAY", None, "x11", []),
        ("no DISPLAY", None, None, []),
        ("DISPLAY pointing nowhere", ":987", None, []),
        ("a replay to watch, no DISPLAY", None, None, ["--replay", replay]),
    ]
    for what, display, driver, asked in cases:
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XDG_RUNTIME_DIR")}
        if display is not None:
            env["DISPLAY"] = display
        if driver is not None:
            env["SDL_VIDEODRIVER"] = driver
        with tempfile.TemporaryDirectory() as work:
            env["HOME"] = work
            env.pop("XDG_CONFIG_HOME", None)
            sanitizer_environment(env, binary, work)
            profile = os.path.join(work, "p.sav")
            try:
                result = subprocess.run([binary, *(asked or ["--profile", profile])], env=env,
                                        capture_output=True, text=True, timeout=60)
            except subprocess.TimeoutExpired:
                raise Failure(f"{what}: the game ran on without a display") from None
            check(not os.path.exists(os.path.join(work, ".config")),
                  f"{what}: settings were written")
        check(result.returncode == 1, f"{what}: the exit status is {result.returncode}")
        # Exactly one line: none of the libraries' own about a missing
        # runtime folder or a Wayland display.
        lines = result.stderr.splitlines()
        check(len(lines) == 1 and lines[0].startswith("korvanix: no display"),
              f"{what}: stderr is {result.stderr!r}")
        print(f"{what}: no display, one line on stderr, status 1")


# --- the desktop's comforts: keys, screenshots, sleep, settings ---------------------

CLOCK = (60, 255, 140, 270)  # the play clock's seconds, drawn at (73, 258)
SOUND_SWITCH = (190, 148, 240, 164)
HINT = (0, 133, 240, 147)
CONSOLE = (0, 180, 240, 216)
STATUS = (150, 0, 240, 12)
CLOCK_SECONDS = 90


def clock_references(binary, work):
    """The clock's picture for each whole second of a play, from headless."""
    profile = os.path.join(work, "clock.sav")
    with open(profile, "wb") as f:
        f.write(PROFILE)
    folder = os.path.join(work, "clock")
    os.makedirs(folder, exist_ok=True)
    lines = [f"tap {LOGIN_BUTTON[0]} {LOGIN_BUTTON[1]}", "pass"]
    for second in range(CLOCK_SECONDS):
        lines.append(f"shot {folder}/{second}.png")
        lines.append("step 10 100")
    result = subprocess.run([binary, "--headless", "--script", "-", "--profile", profile],
                            input="\n".join(lines) + "\n", capture_output=True, text=True,
                            timeout=120)
    check(result.returncode == 0, f"headless clock run failed: {result.stderr}")
    from PIL import Image
    return [Image.open(f"{folder}/{second}.png").convert("RGB").crop(CLOCK).tobytes()
            for second in range(CLOCK_SECONDS)]


# Other points of the command buttons than the middles the keys tap: the
# console's answers to them, from headless, are what each key must show.
COMMAND_POINTS = {"l": (2, 167), "x": (122, 178), "t": (198, 167), "b": (238, 179)}


def console_references(binary, work):
    profile = os.path.join(work, "console.sav")
    with open(profile, "wb") as f:
        f.write(PROFILE)
    lines = [f"tap {LOGIN_BUTTON[0]} {LOGIN_BUTTON[1]}", "pass"]
    for name, (x, y) in COMMAND_POINTS.items():
        lines += [f"tap {x} {y}", "pass", f"shot {work}/console-{name}.png"]
    result = subprocess.run([binary, "--headless", "--script", "-", "--profile", profile],
                            input="\n".join(lines) + "\n", capture_output=True, text=True,
                            timeout=60)
    check(result.returncode == 0, f"headless console run failed: {result.stderr}")
    from PIL import Image
    return {name: Image.open(f"{work}/console-{name}.png").convert("RGB").crop(CONSOLE).tobytes()
            for name in COMMAND_POINTS}


def clock_seconds(shot, references):
    picture = shot.crop(CLOCK).tobytes()
    for second, reference in enumerate(references):
        if reference == picture:
            return second
    raise Failure("the play clock shows no second the headless run showed")


def f12(game, window):
    """Presses F12 and returns the screenshot it wrote and says it wrote."""
    before = game.stderr().count("korvanix: screenshot saved to ")
    key(window, "F12")
    wait_until("the screenshot line",
               lambda: game.stderr().count("korvanix: screenshot saved to ") > before)
    line = [l for l in game.stderr().splitlines() if "screenshot saved to " in l][-1]
    path = line.split("screenshot saved to ", 1)[1]
    # The player, looking at the window, is told too: on its title, a moment.
    name = os.path.basename(path)
    wait_until("the screenshot on the window title",
               lambda: run("xdotool", "getwindowname", str(window)).stdout.strip()
               == f"{TITLE} - screenshot saved as {name}")
    wait_until("the title back", lambda: find_window() == window, timeout=10)
    from PIL import Image
    image = Image.open(path)
    image.load()
    check(image.size == (SCREEN_W, SCREEN_H) and image.format == "PNG",
          f"the screenshot {path} is a {image.format} of {image.size}")
    return path, image.convert("RGB")


def differs(a, b, box):
    return a.crop(box).tobytes() != b.crop(box).tobytes()


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def comforts_run(binary, work, title, with_window_manager):
    """Keys tap the board's buttons, F12 shoots the screen into the pictures
    folder, and minimised the game sleeps with its clock stopped."""
    home = os.path.join(work, "comforts-home")
    os.makedirs(os.path.join(home, "config"), exist_ok=True)
    with open(os.path.join(home, "config", "user-dirs.dirs"), "w") as f:
        f.write('XDG_PICTURES_DIR="$HOME/Shots"\n')
    references = clock_references(binary, work)
    game = Game(binary, work, "comforts", "--window-scale", "2", home=home)
    try:
        window = game.window
        wait_until("the title page", lambda: window_shows(work, window, title, WHOLE, (480, 640)))
        # On the title page a board key is no tap (any tap would start a play).
        key(window, "h")
        path, shot = f12(game, window)
        check(os.path.dirname(path) == os.path.join(home, "Shots"),
              f"the screenshot went to {path}, not the XDG pictures folder")
        check(shot.tobytes() == title.tobytes(), "F12 on the title differs from a headless shot")
        print("F12: a 240 x 320 PNG in the XDG pictures folder, equal to the headless shot; "
              "H on the title page taps nothing")

        click(window, *window_click_point((480, 640), LOGIN_BUTTON))
        board = wait_until("the board", lambda: clock_ready(game, window, references))
        if with_window_manager:
            asleep_when_minimised(game, window, references)

        for name, box in (("m", SOUND_SWITCH), ("F1", BOARD_STATIC[0]), ("p", BOARD_STATIC[0])):
            _, before = f12(game, window)
            key(window, name)
            _, during = f12(game, window)
            check(differs(before, during, box), f"the key {name} tapped nothing")
            key(window, name)
            _, after = f12(game, window)
            check(not differs(before, after, box), f"the key {name} again did not undo it")
        print("M, F1 and P tap the sound switch, help and pause (and again undo them)")

        _, before = f12(game, window)
        for digit in "0123456789":
            key(window, digit)
        _, selected = f12(game, window)
        check(differs(before, selected, HINT), "the host keys 0-9 selected no host")
        # Each command key on the selected, uncracked host: its own answer on
        # the console, or a command started and aborted on the status line.
        answers = console_references(binary, work)
        last = selected
        for name, box, answer in (("l", CONSOLE, "Target is not hacked"),
                                  ("x", CONSOLE, "Can't transfer money"),
                                  ("t", CONSOLE, "Can't erase host"),
                                  ("b", CONSOLE, "Can't bounce"),
                                  ("h", STATUS, "a crack running"),
                                  ("o", STATUS, "the crack aborted")):
            key(window, name)
            _, shot = f12(game, window)
            check(differs(last, shot, box), f"the key {name.upper()} did not show {answer}")
            if name in answers:
                check(shot.crop(CONSOLE).tobytes() == answers[name],
                      f"the key {name.upper()} did not answer as its button does")
            last = shot
        print("0-9 select a host; L, X, T, B, H and O each answer on the console or status")

        key(window, "e")
        wait_until("the title page after E", lambda: f12(game, window)[1].tobytes() == title.tobytes())
        print("E leaves the play for the title page")
        ask_to_close(window)
        status = game.wait_for_exit()
        check(status == 0, f"exit status {status}: {game.stderr()}")
        check(game.stderr().count("korvanix:") == game.stderr().count("screenshot saved"),
              f"unexpected messages: {game.stderr()}")
    finally:
        game.kill()


def clock_ready(game, window, references):
    """The board's clock can be read once the play runs."""
    _, shot = f12(game, window)
    try:
        clock_seconds(shot, references)
    except Failure:
        return None
    return shot


def window_viewable(window):
    return geometry(window)[2] > 0


def asleep_when_minimised(game, window, references):
    time.sleep(1.0)
    awake_from = time.monotonic()
    _, before = f12(game, window)
    run("xdotool", "windowminimize", "--sync", str(window))
    wait_until("the window minimised", lambda: not window_viewable(window))
    # The clock runs until the game has seen itself minimised and again from
    # the moment it is brought back: on a loaded machine those moments take
    # seconds of their own, which the clock may count but the sleep may not.
    awake = time.monotonic() - awake_from
    asleep = 10.0
    time.sleep(1.0)
    spent = cpu_seconds(game.process.pid)
    time.sleep(asleep)
    spent = cpu_seconds(game.process.pid) - spent
    check(spent < 0.05 * asleep, f"minimised, the game took {spent:.2f} s of CPU in {asleep} s")
    awake_from = time.monotonic()
    run("xdotool", "windowactivate", "--sync", str(window))
    wait_until("the window back", lambda: window_viewable(window))
    _, after = f12(game, window)
    awake += time.monotonic() - awake_from
    passed = clock_seconds(after, references) - clock_seconds(before, references)
    # Only the moments awake went by on the play clock (read in whole
    # seconds at both ends, so one more may show), never the sleep.
    check(0 <= passed <= awake + 2,
          f"the play clock moved {passed} s across {asleep + 1} s minimised and {awake:.1f} s awake")
    print(f"minimised: {spent:.2f} s of CPU in {asleep:.0f} s, the play clock moved {passed} s "
          f"({awake:.1f} s awake)")


def asleep_signal_run(binary, work):
    """A sleeping game still hears SIGTERM and takes the close path."""
    game = Game(binary, work, "signal", "--window-scale", "2")
    try:
        window = game.window
        wait_until("a 480 x 640 window", lambda: geometry(window)[2:] == (480, 640))
        click(window, *window_click_point((480, 640), LOGIN_BUTTON))
        time.sleep(1.0)
        run("xdotool", "windowminimize", "--sync", str(window))
        wait_until("the window minimised", lambda: not window_viewable(window))
        time.sleep(1.0)
        game.process.send_signal(signal.SIGTERM)
        status = game.wait_for_exit()
        check(status == 0, f"exit status {status} after SIGTERM while minimised: {game.stderr()}")
        with open(game.profile, "rb") as f:
            check(f.read() == PROFILE, "SIGTERM during a play changed the profile")
        check(os.path.isfile(kept_play_of(game)), "SIGTERM while minimised kept no play")
        print("minimised, SIGTERM still ends the game by the close path (status 0, nothing "
              "saved, the play kept)")
    finally:
        game.kill()


def settings_run(binary, work, with_window_manager):
    """The window comes back as it was left; the command line overrides it;
    a damaged settings file gives the defaults and one line, and is never
    written over."""
    home = os.path.join(work, "settings-home")
    conf = os.path.join(home, "config", "korvanix", "desktop.conf")

    def one_run(*options, size=None, fullscreen_key=False, resize_to=None, said=(), volume=()):
        game = Game(binary, work, "settings", *options, home=home)
        try:
            wait_until(f"a {size} window", lambda: geometry(game.window)[2:] == size)
            # The volume keys say the level on the window title, on any page.
            for name, level in volume:
                key(game.window, name)
                wait_until(f"volume {level}% on the title",
                           lambda: run("xdotool", "getwindowname", str(game.window)).stdout.strip()
                           == f"{TITLE} - volume {level}%")
            if fullscreen_key:
                key(game.window, "F11")
                wait_until("fullscreen", lambda: geometry(game.window)[2:] == (ROOT_W, ROOT_H))
            if resize_to is not None:
                run("xdotool", "windowsize", str(game.window), *map(str, resize_to))
                wait_until(f"the window resized to {resize_to}",
                           lambda: geometry(game.window)[2:] == resize_to)
            ask_to_close(game.window)
            status = game.wait_for_exit()
            check(status == 0, f"exit status {status}: {game.stderr()}")
            lines = game.stderr().splitlines()
            check(len(lines) == len(said) and all(l.startswith(p) for l, p in zip(lines, said)),
                  f"said {game.stderr()!r}, expected lines starting {list(said)}")
        finally:
            game.kill()

    def kept():
        if not os.path.exists(conf):
            return None
        with open(conf) as f:
            return f.read()

    # Options for one run are never remembered; what the player does in the
    # window is.
    one_run("--window-scale", "1", size=(240, 320))
    check(kept() is None, f"--window-scale 1 was written to the settings: {kept()!r}")
    # A scale the display cannot hold takes the largest that fits, and says so.
    one_run("--window-scale", "9", size=(720, 960),
            said=["korvanix: --window-scale 9 does not fit this display: using 3"])
    check(kept() is None, f"--window-scale 9 was written to the settings: {kept()!r}")
    one_run(size=(720, 960), resize_to=(480, 640))
    check(kept() is not None and "window-width=480\nwindow-height=640\nfullscreen=0\n" in kept(),
          f"the settings do not hold the player's 480 x 640 window: {kept()!r}")
    one_run(size=(480, 640), volume=[("minus", 90), ("minus", 80), ("equal", 90), ("minus", 80)])
    check("volume=80\n" in kept(), f"the settings do not keep the volume: {kept()!r}")
    one_run(size=(480, 640), volume=[("equal", 90)])
    check("volume=90\n" in kept(), f"the volume did not come back at 80: {kept()!r}")
    before = kept()
    one_run("--window-scale", "1", size=(240, 320))
    check(kept() == before, f"--window-scale 1 changed the settings to {kept()!r}")
    print("settings: the player's window size comes back; --window-scale is for one run")
    if with_window_manager:
        one_run(size=(480, 640), fullscreen_key=True)
        one_run(size=(ROOT_W, ROOT_H))
        one_run("--windowed", size=(480, 640))
        one_run(size=(ROOT_W, ROOT_H))
        print("settings: fullscreen comes back; --windowed is for one run")
    damaged = b"\x00\xffnot ours\n"
    with open(conf, "wb") as f:
        f.write(damaged)
    one_run(size=(720, 960), said=[f"korvanix: settings {conf}: damaged",
                                   f"korvanix: settings {conf}: not saved"])
    with open(conf, "rb") as f:
        check(f.read() == damaged, "a settings file that is not ours was written over")
    print("settings: a damaged file gives the first window, one line, and is left as it is, "
          "with one more line at the end")


def message_box():
    """The window of the message box about the profile, or None."""
    for line in run("xwininfo", "-root", "-tree").stdout.splitlines():
        if '"Korvanix - profile not saved"' in line:
            return int(line.split()[0], 16)
    return None


def unsaved_run(binary, work, title):
    """A profile that cannot be replaced: EXIT tells the player in a message
    box, and the file is left as it was."""
    game = Game(binary, work, "unsaved", "--window-scale", "2", profile_mode=0o444)
    try:
        window = game.window
        wait_until("a 480 x 640 window", lambda: geometry(window)[2:] == (480, 640))
        time.sleep(0.5)
        click(window, *window_click_point((480, 640), LOGIN_BUTTON))
        wait_until("the play", lambda: "tap" if differs(title, f12(game, window)[1], WHOLE[0])
                   else None)
        key(window, "e")
        box = wait_until("the message box", message_box)
        check("profile not saved" in game.stderr(), f"stderr says {game.stderr()!r}")
        ask_to_close(box)
        wait_until("the message box to go", lambda: message_box() is None)
        ask_to_close(window)
        status = game.wait_for_exit()
        check(status == 0, f"exit status {status}: {game.stderr()}")
        with open(game.profile, "rb") as f:
            check(f.read() == PROFILE, "the read-only profile was changed")
        print("a read-only profile: EXIT shows a message box, the profile is unchanged")
    finally:
        game.kill()


# --- the kept play -------------------------------------------------------------

def open_elsewhere_box():
    """The window of the message box a second copy shows, or None."""
    for line in run("xwininfo", "-root", "-tree").stdout.splitlines():
        if '"Korvanix - open elsewhere"' in line:
            return int(line.split()[0], 16)
    return None


def kept_board(binary, work, path):
    """The board the kept play at `path` ends on, replayed headless to its
    end, which must match the kept state: one replay through every part."""
    shot = os.path.join(work, "kept-board.png")
    result = subprocess.run([binary, "--headless", "--replay", path, "--script", "-"],
                            input=f"pass 10000000\nshot {shot}\n", capture_output=True,
                            text=True, timeout=120)
    check(result.returncode == 0, f"the kept play does not replay headless: {result.stderr}")
    from PIL import Image
    return Image.open(shot).convert("RGB")


def kept_play_run(binary, work, references, with_window_manager):
    """A play is never lost: closing the window, SIGTERM and kill -9 keep it,
    the next start resumes it on its board with its clock where it stood,
    and EXIT ends it. A second copy takes the play over."""
    home = os.path.join(work, "kept-home")
    kept = os.path.join(work, ".kept.sav.kept.replay")
    profile = os.path.join(work, "kept.sav")
    size = (480, 640)

    def start():
        game = Game(binary, work, "kept", "--window-scale", "2", home=home)
        wait_until("a 480 x 640 window", lambda: geometry(game.window)[2:] == size)
        return game

    def board_and_clock(game):
        shot = wait_until("the board", lambda: clock_ready(game, game.window, references))
        return shot, clock_seconds(shot, references)

    def resumed(game, what):
        shot = kept_board(binary, work, kept)
        second = clock_seconds(shot, references)
        again, now = board_and_clock(game)
        # The clock stood still while the play was kept: the seconds between
        # the runs did not pass for it.
        check(second <= now <= second + 2, f"{what}: the play clock went from {second} to {now}")
        outside = [(0, 0, SCREEN_W, CLOCK[1]), (0, CLOCK[3], SCREEN_W, SCREEN_H)]
        check(all(not differs(shot, again, box) for box in outside),
              f"{what}: the board differs from the one kept")
        return now

    def unchanged_profile(what):
        with open(profile, "rb") as f:
            check(f.read() == PROFILE, f"{what} changed the profile")

    game = start()
    try:
        click(game.window, *window_click_point(size, LOGIN_BUTTON))
        board_and_clock(game)
        time.sleep(2.0)
        ask_to_close(game.window)
        check(game.wait_for_exit() == 0, f"closing: {game.stderr()}")
    finally:
        game.kill()
    check(os.path.isfile(kept), "closing the window in a play kept nothing")
    unchanged_profile("closing the window")
    # Time that must not pass for the play.
    time.sleep(3.0)
    print("closed in a play: the play is kept")

    game = start()
    try:
        second = resumed(game, "after closing")
        game.process.send_signal(signal.SIGTERM)
        check(game.wait_for_exit() == 0, f"SIGTERM: {game.stderr()}")
    finally:
        game.kill()
    unchanged_profile("SIGTERM")
    print(f"resumed at second {second} on the same board; SIGTERM kept it again")

    game = start()
    try:
        second = resumed(game, "after SIGTERM")
        time.sleep(1.0)
        game.process.kill()
        game.process.wait()
    finally:
        game.kill()
    print(f"resumed at second {second}; killed with SIGKILL")

    # Killed: the play as last kept comes back, or none; the start never fails.
    game = start()
    try:
        try:
            resumed(game, "after SIGKILL")
        except Failure:
            check(find_window() == game.window, "after SIGKILL the game did not start")
        if with_window_manager:
            # A second copy on the same standing: taking over closes this one,
            # which keeps its play, and the play goes on in the new window.
            env = dict(os.environ, SDL_AUDIODRIVER="dummy", HOME=home,
                       XDG_CONFIG_HOME=os.path.join(home, "config"))
            sanitizer_environment(env, binary, work)
            second_stderr = os.path.join(work, "kept-second.stderr")

            def second_copy_asks(answer):
                with open(second_stderr, "wb") as stderr:
                    copy = subprocess.Popen([binary, "--profile", profile, "--window-scale", "2"],
                                            env=env, stdout=subprocess.DEVNULL, stderr=stderr)
                try:
                    box = wait_until("the open-elsewhere box", open_elsewhere_box)
                    run("xdotool", "windowactivate", "--sync", str(box))
                    run("xdotool", "key", "--window", str(box), answer)
                except BaseException:
                    copy.kill()
                    copy.wait()
                    raise
                return copy

            # Esc is the box's Quit: the second copy goes, the first plays on.
            second_copy = second_copy_asks("Escape")
            try:
                check(second_copy.wait(timeout=15) == 0, "Quit in the box: not status 0")
            except subprocess.TimeoutExpired:
                second_copy.kill()
                second_copy.wait()
                raise Failure("Quit in the open-elsewhere box did not end the second copy")
            check(game.process.poll() is None, "a second copy that quit closed the first")
            second_copy = second_copy_asks("Return")
            try:
                check(game.wait_for_exit() == 0, f"taken over: {game.stderr()}")
                check(os.path.isfile(kept), "the copy taken over kept nothing")
                game.process = second_copy
                game.stderr_path = second_stderr
                game.window = wait_until("the second copy's window", find_window)
                wait_until("a 480 x 640 window", lambda: geometry(game.window)[2:] == size)
                board_and_clock(game)
                print("a second copy that quits leaves the first alone; one that takes the play "
                      "over closes the first, which keeps it")
            except BaseException:
                second_copy.kill()
                second_copy.wait()
                raise
        key(game.window, "e")
        wait_until("the kept play to go after EXIT", lambda: not os.path.exists(kept))
        ask_to_close(game.window)
        check(game.wait_for_exit() == 0, f"EXIT, then close: {game.stderr()}")
    finally:
        game.kill()
    check(not os.path.exists(kept), "closing on the title page kept a play")
    with open(profile, "rb") as f:
        check(f.read() != PROFILE, "EXIT did not save the standing")
    print("EXIT saved the standing and ended the kept play; closing on the title keeps none")


# --- message boxes: they fit the screen and give way to a stop signal ---------------

BOX_ROOT_W, BOX_ROOT_H = 1024, 768
STOP_SIGNALS = ((signal.SIGTERM, "SIGTERM"), (signal.SIGINT, "SIGINT"), (signal.SIGHUP, "SIGHUP"))


def box_named(title):
    """The window of the message box with this title, or None."""
    for line in run("xwininfo", "-root", "-tree").stdout.splitlines():
        if f'"{title}"' in line:
            return int(line.split()[0], 16)
    return None


def box_width(box):
    for line in run("xwininfo", "-id", str(box)).stdout.splitlines():
        name, _, value = line.strip().partition(":")
        if name == "Width":
            return int(value)
    raise Failure("the box has no width")


def stop_limit(binary):
    """How soon a stop signal must end the program: a second; in a
    sanitizer build, whose exit scans the whole heap for leaks, three."""
    return 3.0 if sanitizer_preload(binary) else 1.0


def windows_titled():
    return set(run("xdotool", "search", "--name", f"^{TITLE}$").stdout.split())


def plain_stop_seconds(binary, work, signal_number):
    """How long the program takes right now to end on a stop signal on its
    title page with no box up: what the machine's load makes of the close
    path itself."""
    before = windows_titled()
    env = dict(os.environ, SDL_AUDIODRIVER="dummy", HOME=work,
               XDG_CONFIG_HOME=os.path.join(work, "plain-config"))
    sanitizer_environment(env, binary, work)
    profile = os.path.join(work, "plain.sav")
    with open(profile, "wb") as f:
        f.write(PROFILE)
    game = subprocess.Popen([binary, "--profile", profile, "--window-scale", "1"], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_until("the plain run's window", lambda: windows_titled() - before)
        time.sleep(0.5)
        start = time.monotonic()
        game.send_signal(signal_number)
        game.wait(timeout=30)
        return time.monotonic() - start
    finally:
        if game.poll() is None:
            game.kill()
            game.wait()


def ended_soon(binary, work, signal_number, took):
    """Whether an end `took` seconds after a stop signal is within a second
    (three in a sanitizer build). Past it, the close path without a box is
    timed right then: a machine loaded so much that it takes as long too
    leaves the box half a second more."""
    limit = stop_limit(binary)
    if took < limit:
        return True, ""
    plain = plain_stop_seconds(binary, work, signal_number)
    return took < plain + 0.5, f" (the close path alone took {plain:.2f} s just after)"


def stopped_with_box_up(binary, work, process, title, signal_number, name):
    """Waits for the box, checks that it fits the screen, sends the signal:
    the program ends by its close path within a second, status 0, and
    takes the box with it. The box's width, and how long the end took."""
    box = wait_until(f"the box {title!r}", lambda: box_named(title))
    width = box_width(box)
    check(width < BOX_ROOT_W, f"the box {title!r} is {width} px wide on a {BOX_ROOT_W} px screen")
    time.sleep(0.5)
    start = time.monotonic()
    process.send_signal(signal_number)
    try:
        status = process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        raise Failure(f"{name} with the box {title!r} up did not end the program") from None
    took = time.monotonic() - start
    soon, why = ended_soon(binary, work, signal_number, took)
    check(status == 0 and soon,
          f"{name} with the box {title!r} up: status {status} after {took:.2f} s{why}")
    check(box_named(title) is None, f"the box {title!r} stayed on the screen after {name}")
    return width, took


def boxes_run(binary, work):
    """On a 1024 x 768 screen, the second copy's box and the box of a play
    that cannot be resumed fit; SIGTERM, SIGINT and SIGHUP while either is
    up end the program within a second, by its close path, and no box
    stays. The first copy plays on meanwhile, and keeps its play when it is
    stopped in turn."""
    home = os.path.join(work, "boxes-home")
    first = Game(binary, work, "boxes", "--window-scale", "1", home=home)
    env = dict(os.environ, SDL_AUDIODRIVER="dummy", HOME=home,
               XDG_CONFIG_HOME=os.path.join(home, "config"))
    sanitizer_environment(env, binary, work)

    def second(name):
        with open(os.path.join(work, f"boxes-{name}.stderr"), "wb") as stderr:
            return subprocess.Popen([binary, "--profile", first.profile, "--window-scale", "1"],
                                    env=env, stdout=subprocess.DEVNULL, stderr=stderr)

    _, board = reference_frames(binary, work)

    def logged_in():
        # A click the moment the window is placed may land where it was
        # before: the board is looked for, and the login tapped again.
        if window_shows(work, first.window, board, BOARD_STATIC):
            return True
        click(first.window, *window_click_point((SCREEN_W, SCREEN_H), LOGIN_BUTTON))
        time.sleep(0.5)
        return window_shows(work, first.window, board, BOARD_STATIC)

    try:
        wait_until("the first copy's 240 x 320 window",
                   lambda: geometry(first.window)[2:] == (SCREEN_W, SCREEN_H))
        time.sleep(0.5)
        wait_until("the first copy's play", logged_in)
        for number, name in STOP_SIGNALS:
            copy = second(name)
            try:
                width, took = stopped_with_box_up(binary, work, copy,
                                                  "Korvanix - open elsewhere", number, name)
            finally:
                if copy.poll() is None:
                    copy.kill()
                    copy.wait()
            check(first.process.poll() is None, f"{name} to the second copy ended the first")
            print(f"the second copy's box, {width} px wide, went with the copy on {name} "
                  f"in {took:.2f} s")
        first.process.send_signal(signal.SIGTERM)
        check(first.wait_for_exit() == 0, f"the first copy, stopped: {first.stderr()}")
    finally:
        first.kill()
    kept = kept_play_of(first)
    check(os.path.isfile(kept), "the first copy, stopped in a play, kept nothing")
    with open(first.profile, "rb") as f:
        check(f.read() == PROFILE, "the boxes' runs changed the profile")

    # A kept play that cannot be resumed: moved aside, and a box says so.
    for number, name in STOP_SIGNALS:
        with open(kept, "wb") as f:
            f.write(b"not a replay\n")
        copy = second(f"not-resumed-{name}")
        try:
            width, took = stopped_with_box_up(binary, work, copy, "Korvanix - play not resumed",
                                              number, name)
        finally:
            if copy.poll() is None:
                copy.kill()
                copy.wait()
        check(not os.path.exists(kept) and os.path.isfile(kept + ".damaged"),
              f"{name}: the kept play that could not be resumed was not moved aside")
        with open(first.profile, "rb") as f:
            check(f.read() == PROFILE, f"{name} with the box up changed the profile")
        print(f"the box of a play not resumed, {width} px wide, went with the game on {name} "
              f"in {took:.2f} s")


def inside(binary, work):
    if os.environ.get("KORVANIX_XVFB_ONLY") == "kept":
        with virtual_screen.window_manager() as managed:
            kept_play_run(binary, work, clock_references(binary, work), managed)
        return
    title, board = reference_frames(binary, work)
    with virtual_screen.window_manager() as managed:
        windowed_run(binary, work, title, board, managed)
        quitting_run(binary, work, title, managed)
        comforts_run(binary, work, title, managed)
        settings_run(binary, work, managed)
        if managed:
            asleep_signal_run(binary, work)
            unsaved_run(binary, work, title)
        kept_play_run(binary, work, clock_references(binary, work), managed)


def inside_boxes(binary, work):
    with virtual_screen.window_manager():
        boxes_run(binary, work)


def main():
    for flag, run_them in (("--inside", inside), ("--inside-boxes", inside_boxes)):
        args = virtual_screen.inside_args(flag)
        if args is not None and len(args) == 2:
            return virtual_screen.failure_told(lambda: run_them(*args))
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    binary = os.path.abspath(sys.argv[1])
    status = virtual_screen.failure_told(lambda: no_display_run(binary))
    if status != 0:
        return status
    missing = virtual_screen.missing("xdotool", "xprop", "xwininfo", "import")
    try:
        import PIL  # noqa: F401
    except ImportError:
        missing.append("Pillow")
    if missing:
        print(f"skipped: missing {', '.join(missing)}")
        return SKIPPED
    only = os.environ.get("KORVANIX_XVFB_ONLY")
    with tempfile.TemporaryDirectory() as work:
        status = 0
        if only != "boxes":
            status = virtual_screen.rerun_inside(binary, work, size=(ROOT_W, ROOT_H), timeout=540)
        if status == 0 and only in (None, "boxes"):
            status = virtual_screen.rerun_inside(binary, work, size=(BOX_ROOT_W, BOX_ROOT_H),
                                                 flag="--inside-boxes", timeout=240)
        if status != 0:
            # Keep the last screen for whoever looks into it.
            last = os.path.join(work, "screen.png")
            if os.path.exists(last):
                # Beside the program, in its own build tree: never a shared name.
                kept = os.path.join(os.path.dirname(binary), "sdl_desktop_xvfb-failure.png")
                shutil.copyfile(last, kept)
                print(f"last screen kept in {kept}", file=sys.stderr)
        return status


if __name__ == "__main__":
    sys.exit(main())
