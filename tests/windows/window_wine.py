#!/usr/bin/python3
"""korvanix.exe's window under Wine, on a virtual X server of its own.

    window_wine.py KORVANIX_EXE LINUX_KORVANIX

The window opens on the title page, and the picture in it is, pixel for
pixel, the Linux headless program's shot of the same moment, each pixel a
square of the window's scale; a click on the login button starts a play (the
board's fixed parts shown as the headless shot has them); F12 writes that
board into the Pictures folder; F11 fills the screen at the largest whole
scale and Alt+Enter gives the window back; Alt+F4 through the window manager
ends the run with status 0, the profile as it was, the play kept beside it
and among the plays; the next start resumes that play on its board; resting
there it takes at most 2 % of a core, and minimised it sleeps (a tick of
processor time at most in 3 s) and wakes on its board when brought back. P
pauses as a tap on pause does. A replay watched in the window has its strip
below the picture, and Esc leaves it. A second copy on the same standing
asks (Ctrl+C then takes the box down and ends that copy); taking over
closes the first, which keeps its play, and the second
goes on with it on the board, and keeps it again at its own Alt+F4. The
session's end (wineboot --end-session) in a play waits for the play to be
kept. Killed outright 30 s into a play, the game has kept it while it
played on, and the next start brings it back on its board.

Wine runs in a throw-away prefix beside the exe (wineprefix-window, made on
the first run), WINEDEBUG=-all, openbox as the window manager; its Pictures
folder is set to one of the run's own, not the Linux home Wine links it to.
Exits 77 (skipped) when the exe, Wine, xvfb-run, xdotool, openbox,
ImageMagick's import or Pillow are missing.
"""
import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIPPED = 77
SCREEN_W, SCREEN_H = 240, 320
SCALE = 2
ROOT_W, ROOT_H = 1280, 1024
TITLE = "Korvanix - Quelldeck"
PROFILE = b"12\n3\n456\n2\n78\n"
LOGIN_BUTTON = (120, 115)
PAUSE_BUTTON = (22, 309)  # the board's P key taps here
STRIP_ROWS = 44
# What the board's frames share whatever the clock did: the button row and
# the bottom bar's buttons.
BOARD_STATIC = [(0, 164, 240, 184), (0, 300, 116, 320), (196, 300, 240, 320)]
WHOLE = [(0, 0, SCREEN_W, SCREEN_H)]
WINE_CANDIDATES = ["/usr/lib/wine/wine64", shutil.which("wine64") or "", shutil.which("wine") or ""]
UNDER_XVFB = "KORVANIX_WINE_WINDOW_XVFB"
# What the game says on the way.
EXPECTED_LINES = ("korvanix: screenshot saved to ",)
WORK = [None]  # the run's folder, where the screenshots of the screen go
SHELL_FOLDERS = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders"
# Processor time the game may take in LOOK_S: resting on a still board,
# 2 % of a core; asleep, a tick of the kernel's clock at most (its look for
# a signal, four times a second), where resting takes a few.
LOOK_S = 3.0
RESTING_MOST_S = 0.02 * LOOK_S
SLEEP_MOST_S = 0.01


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_until(what, predicate, timeout=60.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = predicate()
        if found:
            return found
        time.sleep(0.2)
    raise Failure(f"timed out waiting for {what}")


def run(*args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, timeout=60, **kwargs)


def wine_loader():
    return next((path for path in WINE_CANDIDATES if path and os.access(path, os.X_OK)), None)


def missing_tools():
    tools = ("xdotool", "openbox", "import", "xprop", "xwininfo")
    missing = [tool for tool in tools if not shutil.which(tool)]
    try:
        import PIL  # noqa: F401
    except ImportError:
        missing.append("python3-pil")
    return missing


# --- Wine ------------------------------------------------------------------------

class Wine:
    def __init__(self, exe):
        self.loader = wine_loader()
        self.exe = os.path.abspath(exe)
        self.env = dict(os.environ)
        self.env["WINEPREFIX"] = os.path.join(os.path.dirname(self.exe), "wineprefix-window")
        self.env["WINEDEBUG"] = "-all"
        # No sound card on a virtual server: Wine's sound goes to ALSA's null
        # device, so the game opens its wave device and plays into nothing.
        self.env["ALSA_CONFIG_PATH"] = os.path.join(os.path.dirname(self.exe),
                                                    "wine-null-sound.conf")
        with open(self.env["ALSA_CONFIG_PATH"], "w") as f:
            f.write("</usr/share/alsa/alsa.conf>\npcm.!default { type null }\n")

    def prepare(self, pictures):
        os.makedirs(pictures, exist_ok=True)
        result = subprocess.run([self.loader, "wineboot", "-i"], env=self.env,
                                capture_output=True, timeout=600)
        check(result.returncode == 0, f"wineboot failed: {result.stderr[-2000:]}")
        # Wine links the user's Pictures to the Linux home: the shots of a
        # test go to a folder of its own instead.
        result = subprocess.run(
            [self.loader, "reg", "add", SHELL_FOLDERS, "/v", "My Pictures", "/t", "REG_EXPAND_SZ",
             "/d", windows_path(pictures).replace("/", "\\"), "/f"],
            env=self.env, capture_output=True, timeout=120)
        check(result.returncode == 0, f"the Pictures folder was not set: {result.stderr}")

    def stop(self):
        server = os.path.join(os.path.dirname(self.loader), "wineserver")
        if os.access(server, os.X_OK):
            subprocess.run([server, "-k"], env=self.env, capture_output=True, timeout=60)


def windows_path(path):
    """A Linux path as the program under Wine names it: through drive Z:."""
    return "Z:" + os.path.abspath(path)


class Game:
    def __init__(self, wine, work, profile, name, *options):
        self.profile = profile
        self.log_path = os.path.join(work, f"{name}.log")
        self.log = open(self.log_path, "wb")
        where = ["--profile", windows_path(profile)] if profile else []
        self.process = subprocess.Popen(
            [wine.loader, wine.exe, *where, "--window-scale", str(SCALE), *options], env=wine.env,
            stdout=self.log, stderr=subprocess.STDOUT)
        self.window = None

    def output(self):
        with open(self.log_path, "rb") as f:
            text = f.read().decode("utf-8", "replace")
        # Wine's sound library complains of the missing card on its own.
        return "\n".join(line for line in text.splitlines() if not line.startswith("ALSA lib"))

    def title(self):
        return run("xdotool", "getwindowname", str(self.window)).stdout.strip()

    def wait_for_exit(self, timeout=60):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the game did not end within {timeout} s: {self.output()}")

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.log.close()

    def cpu_taken(self):
        """The processor time the game takes in the next LOOK_S."""
        before = self.cpu_seconds()
        time.sleep(LOOK_S)
        return self.cpu_seconds() - before

    def cpu_seconds(self):
        """User and system time of the process and every process under it."""
        total = 0
        for pid in [self.process.pid] + children_of(self.process.pid):
            try:
                with open(f"/proc/{pid}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                total += int(fields[11]) + int(fields[12])
            except OSError:
                pass
        return total / os.sysconf("SC_CLK_TCK")


def children_of(pid):
    found = []
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            for child in f.read().split():
                found.append(int(child))
                found += children_of(int(child))
    except OSError:
        pass
    return found


def kept_play_of(profile):
    folder, name = os.path.split(profile)
    return os.path.join(folder, f".{name}.kept.replay")


# --- the X server ------------------------------------------------------------------

def find_window(title=TITLE, besides=()):
    """The first window shown whose title starts so, other than `besides`."""
    result = run("xdotool", "search", "--onlyvisible", "--name", f"^{title}")
    ids = [int(found) for found in result.stdout.split() if int(found) not in besides]
    return ids[0] if ids else None


def press(window, keys):
    run("xdotool", "windowactivate", "--sync", str(window))
    run("xdotool", "key", "--clearmodifiers", keys)


def client_origin(window):
    """Where the window's client area is on the root window, and its size."""
    result = run("xwininfo", "-id", str(window))
    values = {}
    for line in result.stdout.splitlines():
        name, _, value = line.strip().partition(":")
        values[name] = value.strip()
    return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
            int(values["Width"]), int(values["Height"]))


def screenshot(work):
    from PIL import Image
    path = os.path.join(work, "screen.png")
    result = run("import", "-window", "root", path)
    check(result.returncode == 0, f"import failed: {result.stderr}")
    image = Image.open(path).convert("RGB")
    image.load()
    return image


def picture_at(window):
    """The picture's top left corner on the root window, and its scale."""
    x, y, width, height = client_origin(window)
    scale = max(1, min(width // SCREEN_W, height // SCREEN_H))
    return (x + (width - SCREEN_W * scale) // 2, y + (height - SCREEN_H * scale) // 2, scale)


def shows(work, window, reference, regions, wanted_scale=SCALE):
    """True when every region of the reference is on the screen, each pixel
    a square of the scale, with not one value off."""
    from PIL import Image, ImageChops
    x0, y0, scale = picture_at(window)
    if scale != wanted_scale:
        return False
    shot = screenshot(work)
    for (left, top, right, bottom) in regions:
        want = reference.crop((left, top, right, bottom))
        want = want.resize((want.width * scale, want.height * scale), Image.NEAREST)
        got = shot.crop((x0 + left * scale, y0 + top * scale, x0 + right * scale,
                         y0 + bottom * scale))
        if ImageChops.difference(got, want).getbbox() is not None:
            return False
    return True


def click(window, point):
    x0, y0, scale = picture_at(window)
    x = x0 + point[0] * scale + scale // 2
    y = y0 + point[1] * scale + scale // 2
    run("xdotool", "mousemove", "--sync", str(x), str(y))
    run("xdotool", "click", "1")


def close(window):
    """Alt+F4, which the window manager hands the window as its close."""
    press(window, "alt+F4")


def start_window_manager():
    manager = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_until("the window manager",
               lambda: "window id" in run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK").stdout)
    return manager


# --- the runs ------------------------------------------------------------------------

def reference_frames(linux, work):
    profile = os.path.join(work, "reference.sav")
    with open(profile, "wb") as f:
        f.write(PROFILE)
    title = os.path.join(work, "ref-title.png")
    board = os.path.join(work, "ref-board.png")
    paused = os.path.join(work, "ref-paused.png")
    script = (f"pass\nshot {title}\ntap {LOGIN_BUTTON[0]} {LOGIN_BUTTON[1]}\npass\nshot {board}\n"
              f"tap {PAUSE_BUTTON[0]} {PAUSE_BUTTON[1]}\npass\nshot {paused}\n")
    result = subprocess.run([linux, "--headless", "--script", "-", "--profile", profile],
                            input=script, capture_output=True, text=True, timeout=60)
    check(result.returncode == 0, f"headless reference run failed: {result.stderr}")
    from PIL import Image
    return tuple(Image.open(path).convert("RGB") for path in (title, board, paused))


def open_window(game, work, besides=()):
    game.window = wait_until("the game's window", lambda: find_window(besides=besides),
                             timeout=120)
    return game.window


def screenshot_key(game, window, board):
    """F12 writes the picture into the Pictures folder, the board's as the
    headless shot has it."""
    from PIL import Image
    said = "korvanix: screenshot saved to "
    before = game.output().count(said)
    press(window, "F12")
    try:
        wait_until("the screenshot's line", lambda: game.output().count(said) > before)
    except Failure as failure:
        raise Failure(f"{failure}: {game.output()}")
    path = [line for line in game.output().splitlines() if said in line][-1].split(said, 1)[1]
    pictures = os.path.join(WORK[0], "Pictures")
    check(path.startswith("Z:") and os.path.dirname(path[2:]) == pictures and
          os.path.basename(path).startswith("korvanix-") and path.endswith(".png"),
          f"the screenshot went to {path}, not the Pictures folder")
    local = path[2:]
    picture = Image.open(local).convert("RGB")
    os.remove(local)
    check(picture.size == (SCREEN_W, SCREEN_H), f"the screenshot is {picture.size}")
    for box in BOARD_STATIC:
        check(picture.crop(box).tobytes() == board.crop(box).tobytes(),
              "the screenshot is not the board the headless shot has")
    print("F12 wrote the board into the Pictures folder as the headless shot has it")


def volume_key(game, window):
    """- turns the sound down a step, as the window's title says for a moment;
    the volume it ends on."""
    import re
    press(window, "minus")
    said = wait_until("the volume on the title",
                      lambda: re.search(r" - volume (\d+)%$", game.title()))
    volume = int(said.group(1))
    check(volume % 10 == 0 and volume < 100, f"- left the volume at {volume} %")
    print(f"- turned the sound down to {volume} %, as the title said")
    wait_until("the title back", lambda: game.title() == TITLE)
    return volume


def settings_of(wine):
    pattern = os.path.join(wine.env["WINEPREFIX"], "drive_c", "users", "*", "AppData", "Roaming",
                           "korvanix", "desktop.conf")
    found = glob.glob(pattern)
    check(len(found) == 1, f"no settings file at {pattern}")
    with open(found[0]) as f:
        return f.read()


def fullscreen_key(window, board):
    """F11 fills the screen at the largest whole scale, and Alt+Enter gives
    the window back."""
    press(window, "F11")
    full = min(ROOT_W // SCREEN_W, ROOT_H // SCREEN_H)
    wait_until("fullscreen at the largest whole scale",
               lambda: client_origin(window)[2:] == (ROOT_W, ROOT_H) and
               shows(WORK[0], window, board, BOARD_STATIC, full))
    print(f"F11 filled the screen, the picture at {full} times")
    press(window, "alt+Return")
    wait_until("the window back from fullscreen",
               lambda: client_origin(window)[2:] == (SCREEN_W * SCALE, SCREEN_H * SCALE) and
               shows(WORK[0], window, board, BOARD_STATIC))
    print("Alt+Enter gave the window back at its size")


def plays_kept_since(wine, moment):
    """The kept plays' entries written since `moment`, in local application data."""
    pattern = os.path.join(wine.env["WINEPREFIX"], "drive_c", "users", "*", "AppData", "Local",
                           "korvanix", "plays", "*.about")
    return [path for path in glob.glob(pattern) if os.path.getmtime(path) >= moment]


def first_run(wine, work, profile, title, board, paused):
    started = time.time()
    game = Game(wine, work, profile, "first")
    try:
        window = open_window(game, work)
        wait_until("the title page in the window, as the headless shot has it",
                   lambda: shows(work, window, title, WHOLE))
        print("the window shows the title page pixel for pixel as the headless shot")
        click(window, LOGIN_BUTTON)
        wait_until("the board after a click on login",
                   lambda: shows(work, window, board, BOARD_STATIC))
        print("a click on the login button started a play")
        press(window, "p")
        wait_until("the paused page after P", lambda: shows(work, window, paused, WHOLE))
        press(window, "p")
        wait_until("the board after P again", lambda: shows(work, window, board, BOARD_STATIC))
        print("P paused the play as a tap on pause does, and P again went on")
        screenshot_key(game, window, board)
        volume = volume_key(game, window)
        fullscreen_key(window, board)
        close(window)
        status = game.wait_for_exit()
        check(status == 0, f"exit status {status} after Alt+F4: {game.output()}")
        with open(profile, "rb") as f:
            check(f.read() == PROFILE, "closing the window changed the profile")
        check(os.path.isfile(kept_play_of(profile)), "closing the window in a play kept nothing")
        said = [line for line in game.output().splitlines()
                if not line.startswith(EXPECTED_LINES)]
        check(not said, f"unexpected messages: {said}")
        print("Alt+F4 ended the game with status 0, the profile unchanged, the play kept")
        settings = settings_of(wine)
        check(f"volume={volume}\n" in settings, f"the volume {volume} % was not kept: {settings}")
        print(f"the volume, {volume} %, was kept in the settings in the roaming application data")
        check(plays_kept_since(wine, started), "the play was not kept among the plays")
        print("the play was kept among the plays, in the local application data")
    finally:
        game.kill()


def resumed_run(wine, work, profile, board):
    game = Game(wine, work, profile, "resumed")
    try:
        window = open_window(game, work)
        wait_until("the kept play resumed on its board",
                   lambda: shows(work, window, board, BOARD_STATIC))
        print("the next start resumed the kept play on its board")
        # Under Wine the sound is mixed in the game's own process (on Windows
        # the system's audio service does it): the game's switch turns it
        # off to see the game rest.
        press(window, "m")
        wait_until("the game resting on the board", lambda: game.cpu_taken() <= RESTING_MOST_S)
        print(f"resting on the board, the game took at most {RESTING_MOST_S:.2f} s of processor "
              f"time in {LOOK_S} s")
        run("xdotool", "windowminimize", "--sync", str(window))
        wait_until("the window minimised", lambda: find_window() is None)
        wait_until("the game asleep while minimised", lambda: game.cpu_taken() <= SLEEP_MOST_S)
        print(f"minimised, the game slept: at most {SLEEP_MOST_S} s of processor time "
              f"in {LOOK_S} s")
        run("xdotool", "windowmap", "--sync", str(window))
        run("xdotool", "windowactivate", "--sync", str(window))
        wait_until("the board again once brought back",
                   lambda: find_window() and shows(work, window, board, BOARD_STATIC))
        print("brought back, the window shows the board again")
        stopped_with_a_box_up(wine, work, profile, game)
        take_over(wine, work, profile, game, board)
    finally:
        game.kill()


def stopped_with_a_box_up(wine, work, profile, game):
    """The console's Ctrl+C (Wine hands SIGINT to the program as one) while
    a second copy asks about the first: the box goes, as its Cancel would,
    and the second copy ends at once with status 0; the first plays on, its
    kept play untouched."""
    with open(kept_play_of(profile), "rb") as f:
        kept_before = f.read()
    second = Game(wine, work, profile, "stopped")
    try:
        wait_until("the second copy's question",
                   lambda: find_window("Korvanix - open elsewhere"), timeout=120)
        second.process.send_signal(signal.SIGINT)
        status = second.wait_for_exit(timeout=10)
        check(status == 0, f"exit status {status} after Ctrl+C with a box up: {second.output()}")
        check(find_window("Korvanix - open elsewhere") is None, "the box stayed after Ctrl+C")
        check(game.process.poll() is None, "Ctrl+C to the second copy ended the first")
        with open(kept_play_of(profile), "rb") as f:
            check(f.read() == kept_before, "the second copy, stopped, changed the first's play")
        print("Ctrl+C with the second copy's box up took the box down and ended that copy")
    finally:
        second.kill()


def take_over(wine, work, profile, game, board):
    """P pauses as a tap on pause does. A replay watched in the window has its
strip below the picture, and Esc leaves it. A second copy on the same
standing asks; Yes closes the first, which
    keeps its play, and the second goes on with it."""
    with open(kept_play_of(profile), "rb") as f:
        kept_before = f.read()
    second = Game(wine, work, profile, "second")
    try:
        box = wait_until("the second copy's question",
                         lambda: find_window("Korvanix - open elsewhere"), timeout=120)
        press(box, "Return")
        status = game.wait_for_exit()
        check(status == 0, f"exit status {status} of the copy taken over: {game.output()}")
        with open(kept_play_of(profile), "rb") as f:
            check(f.read() != kept_before, "the copy taken over did not keep its play")
        print("taken over, the first copy kept its play and ended with status 0")
        window = open_window(second, work, besides=(game.window,))
        wait_until("the second copy on the board", lambda: shows(work, window, board, BOARD_STATIC))
        print("the second copy goes on with the play on its board")
        with open(kept_play_of(profile), "rb") as f:
            kept_before = f.read()
        close(window)
        status = second.wait_for_exit()
        check(status == 0, f"exit status {status} after a close: {second.output()}")
        with open(kept_play_of(profile), "rb") as f:
            check(f.read() != kept_before, "the play taken over was not kept at the close")
        print("closed, the second copy ended with status 0 and kept the play")
    finally:
        second.kill()


def theatre_run(wine, work):
    """A replay watched in the window: the strip below the picture, the
    window grown by it, and Esc leaves with status 0."""
    replay = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "replays",
                          "closed.replay")
    game = Game(wine, work, None, "theatre", "--replay", windows_path(replay))
    try:
        window = open_window(game, work)
        wait_until("the window grown by the strip",
                   lambda: client_origin(window)[2:] ==
                   (SCREEN_W * SCALE, (SCREEN_H + STRIP_ROWS) * SCALE))
        print("the theatre's window is grown by the strip below the picture")
        press(window, "Escape")
        status = game.wait_for_exit()
        check(status == 0, f"exit status {status} after Esc in the theatre: {game.output()}")
        check(": stopped at pass " in game.output(), f"Esc did not leave: {game.output()}")
        print("Esc left the theatre with status 0")
    finally:
        game.kill()


def session_end_run(wine, work, title, board):
    """The session ending (a log-off, a shut-down) in the middle of a play:
    the game holds it until the play is kept, then ends with status 0."""
    profile = os.path.join(work, "session.sav")
    with open(profile, "wb") as f:
        f.write(PROFILE)
    game = Game(wine, work, profile, "session")
    try:
        window = open_window(game, work)
        wait_until("the title page", lambda: shows(work, window, title, WHOLE))
        click(window, LOGIN_BUTTON)
        wait_until("the board", lambda: shows(work, window, board, BOARD_STATIC))
        subprocess.run([wine.loader, "wineboot", "--end-session"], env=wine.env,
                       capture_output=True, timeout=120)
        status = game.wait_for_exit()
        check(status == 0, f"exit status {status} at the session's end: {game.output()}")
        check(os.path.isfile(kept_play_of(profile)), "the session's end lost the play")
        print("the session's end waited for the play to be kept, then the game ended")
    finally:
        game.kill()


def killed_run(wine, work, title, board):
    """Killed outright in a play (the task ended, the power gone), the game
    loses no more than the last 30 s: the play is kept every 30 s of play
    while the window plays on, the next start brings it back on its board,
    and the lock of the copy killed stands in no one's way."""
    profile = os.path.join(work, "killed.sav")
    with open(profile, "wb") as f:
        f.write(PROFILE)
    kept = kept_play_of(profile)
    game = Game(wine, work, profile, "killed")
    try:
        window = open_window(game, work)
        wait_until("the title page", lambda: shows(work, window, title, WHOLE))
        click(window, LOGIN_BUTTON)
        wait_until("the board", lambda: shows(work, window, board, BOARD_STATIC))
        started = time.monotonic()
        wait_until("the play kept 30 s into it", lambda: os.path.isfile(kept), timeout=90)
        took = time.monotonic() - started
        check(took >= 25, f"the play was kept {took:.1f} s into it, not after 30 s of play")
        check(game.process.poll() is None, f"the game ended as it kept its play: {game.output()}")
        game.process.kill()
        game.process.wait()
    finally:
        game.kill()
    print(f"kept {took:.0f} s into the play while the window played on; then killed")
    again = Game(wine, work, profile, "after-kill")
    try:
        window = open_window(again, work)
        wait_until("the play kept before the kill, resumed on its board",
                   lambda: shows(work, window, board, BOARD_STATIC))
        close(window)
        status = again.wait_for_exit()
        check(status == 0, f"exit status {status} after the kill and a close: {again.output()}")
        print("the next start brought the play back on its board, and closed with status 0")
    finally:
        again.kill()


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    exe, linux = sys.argv[1], sys.argv[2]
    if not os.path.isfile(exe) or wine_loader() is None or not shutil.which("xvfb-run"):
        print("skipped: no korvanix.exe, Wine or xvfb-run")
        return SKIPPED
    missing = missing_tools()
    if missing:
        print(f"skipped: missing {', '.join(missing)}")
        return SKIPPED
    if os.environ.get(UNDER_XVFB) != "1":
        env = dict(os.environ, **{UNDER_XVFB: "1"})
        screen = f"-screen 0 {ROOT_W}x{ROOT_H}x24"
        return subprocess.run(["xvfb-run", "-a", "-s", screen, sys.executable,
                               os.path.abspath(__file__), exe, linux], env=env).returncode
    wine = Wine(exe)
    manager = None
    work = tempfile.mkdtemp(prefix="korvanix-wine-window-")
    WORK[0] = work
    try:
        wine.prepare(os.path.join(work, "Pictures"))
        manager = start_window_manager()
        title, board, paused = reference_frames(linux, work)
        profile = os.path.join(work, "player.sav")
        with open(profile, "wb") as f:
            f.write(PROFILE)
        first_run(wine, work, profile, title, board, paused)
        resumed_run(wine, work, profile, board)
        theatre_run(wine, work)
        session_end_run(wine, work, title, board)
        killed_run(wine, work, title, board)
    except Failure as failure:
        print(f"FAIL: {failure}")
        return 1
    finally:
        if manager is not None:
            manager.terminate()
            manager.wait()
        wine.stop()
        shutil.rmtree(work, ignore_errors=True)
    print("the window under Wine: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
