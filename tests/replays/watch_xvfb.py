#!/usr/bin/python3
"""Watching replays in the real window, on a virtual X server.

    watch_xvfb.py KORVANIX

A short recorded play shown in the window runs to its end as recorded, at
its recorded pace (the closing pass comes no sooner than the recording's
own time); Esc leaves a longer one early. However the recorded run ended
(the window closed, SIGTERM, EXIT THE CONSOLE), the theatre holds its last
frame with the line that says so until Esc, and a seek back plays on. The
theatre's keys and a click on its strip move about a replay; the strip sits
below the game's screen, whose pixels stay those of a headless shot of the
same pass. SIGINT, SIGTERM and SIGHUP end a watch within a second; a watch
leaves the game's remembered window alone and keeps only the volume.
SIGINT and SIGTERM in a recording window write a finished replay. Exits 77
(skipped) without xvfb-run or xdotool.
"""

import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))

import sdl_desktop_xvfb as desk  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(HERE), "support"))
import virtual_screen  # noqa: E402
from replay_digests import reseal  # noqa: E402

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
            desk.key(window, "Escape")
        out, err = process.communicate(timeout=120)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    return process.returncode, out + err, time.monotonic() - start


STRIP_ROWS = 44
BAR_LEFT, BAR_RIGHT, BAR_TOP = 4, 235, 18
NOTE_TOP, NOTE_BOTTOM = 28, 41  # the theatre's line below the bar


def headless_shot(binary, name, passes, path):
    """The frame a straight headless replay shows after `passes` passes."""
    result = subprocess.run([binary, "--headless", "--replay", os.path.join(HERE, name),
                             "--script", "-"], input=f"pass {passes}\nshot {path}\n",
                            capture_output=True, text=True, timeout=60)
    desk.check(result.returncode == 0, f"headless shot of pass {passes}: {result.stderr}")
    from PIL import Image
    return Image.open(path).convert("RGB")


def placement_with_strip(window):
    """The game's screen in the window with the strip below it: x, y, scale
    on the root."""
    x, y, w, h = desk.geometry(window)
    scale = max(1, min(w // desk.SCREEN_W, h // (desk.SCREEN_H + STRIP_ROWS)))
    return (x + (w - desk.SCREEN_W * scale) // 2,
            y + (h - (desk.SCREEN_H + STRIP_ROWS) * scale) // 2, scale)


def head_column(shot, placement):
    """The strip's bar: the column of the middle of its white head."""
    x0, y0, scale = placement
    row = y0 + (desk.SCREEN_H + BAR_TOP) * scale
    white = [column for column in range(desk.SCREEN_W)
             if min(shot.getpixel((x0 + column * scale, row))) >= 240]
    return sum(white) / len(white) if white else None


def open_theatre(binary, name, env=None):
    """The theatre on a replay of tests/replays (or at a path)."""
    process = subprocess.Popen([binary, "--replay", os.path.join(HERE, name)],
                               env=env or window_env(binary), stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
    window = desk.wait_until("the theatre's window", desk.find_window, timeout=60.0)
    # Shown, then grown by the strip.
    desk.wait_until("the window grown by the strip", lambda: desk.geometry(window)[3] % desk.SCREEN_H != 0)
    return process, window


def replay_passes(path):
    """The passes a replay holds, from its end line."""
    with open(os.path.join(HERE, path), "rb") as f:
        found = re.search(rb"\nend (?:un)?finished passes (\d+) ", f.read())
    desk.check(found, f"{path} has an end line")
    return int(found.group(1))


def strip_box(placement, top, bottom):
    """Rows top to bottom (exclusive) of the strip, on the root."""
    x0, y0, scale = placement
    return (x0, y0 + (desk.SCREEN_H + top) * scale, x0 + desk.SCREEN_W * scale,
            y0 + (desk.SCREEN_H + bottom) * scale)


def note_line(shot, placement):
    """The pixels of the theatre's line below the bar."""
    return shot.crop(strip_box(placement, NOTE_TOP, NOTE_BOTTOM)).tobytes()


def keys_hint(work, placement):
    """The pixels of the keys' hint, the theatre's line as it starts, once
    the strip is drawn (the window grows before the replay is ready)."""
    def drawn():
        shot = desk.screenshot(work)
        box = strip_box(placement, NOTE_TOP, NOTE_BOTTOM)
        return None if desk.black(shot, box) else shot.crop(box).tobytes()
    return desk.wait_until("the strip drawn", drawn, timeout=60.0)


def at_the_end(work, placement, hint):
    """A shot of the screen once the theatre holds the end: the strip's head
    at the bar's end, and a line of its own in place of the keys' hint.
    The shot must match the next one: a grab of the root taken while the
    window takes its last fast frames can hold part of one frame and part
    of the next, so only a settled screen counts as arrived."""
    shot = desk.screenshot(work)
    column = head_column(shot, placement)
    if column is None or column < BAR_RIGHT - 2 or note_line(shot, placement) == hint:
        return None
    time.sleep(0.2)
    return shot if desk.screenshot(work).tobytes() == shot.tobytes() else None


def settled(work):
    """A shot of a paused theatre once the screen has stopped changing: on a
    loaded machine the window may still be taking in the last keys."""
    def same():
        shot = desk.screenshot(work)
        time.sleep(0.3)
        return shot if desk.screenshot(work).tobytes() == shot.tobytes() else None
    return desk.wait_until("the paused theatre still", same, timeout=20.0)


def playing_on(work, placement, hint, seen):
    """A shot once the theatre plays again after a seek back from the end:
    the head inside the bar and the keys' hint back in the line. `seen`
    gets what each look found, for the message if it never comes."""
    shot = desk.screenshot(work)
    column = head_column(shot, placement)
    hinted = note_line(shot, placement) == hint
    seen.append((column, hinted))
    if column is None or not BAR_LEFT + 3 < column < BAR_RIGHT - 3:
        return None
    return shot if hinted else None


def held_end(binary, work, what, name, faster=0, seek_back=False):
    """Watched to its end, the theatre holds: the window stays, on the last
    frame (the headless frame of the last pass), with a line of its own in
    place of the keys' hint, until Esc gives the verdict. With `seek_back`,
    Home from the end plays on, to the end again. The line's pixels, and
    the seconds from the start to the end. The seek back plays at half
    speed, so that a loaded machine has time to look before the end again."""
    passes = replay_passes(name)
    start = time.monotonic()
    process, window = open_theatre(binary, name)
    try:
        placement = placement_with_strip(window)
        hint = keys_hint(work, placement)
        for _ in range(faster):
            desk.key(window, "bracketright")
        arrived = desk.wait_until(f"{what}: the end", lambda: at_the_end(work, placement, hint),
                                  timeout=90.0)
        seconds = time.monotonic() - start
        time.sleep(1.5)
        held = desk.screenshot(work)
        desk.check(process.poll() is None and desk.find_window() == window,
                   f"{what}: the window stays at the end")
        desk.check(held.tobytes() == arrived.tobytes(), f"{what}: the end is held still")
        reference = headless_shot(binary, name, passes, os.path.join(work, "last.png"))
        desk.check(desk.shows(held, reference, placement, desk.WHOLE),
                   f"{what}: the held frame is the headless frame of the last pass, {passes}")
        line = note_line(held, placement)
        if seek_back:
            # At half speed the play runs twice its own length before its
            # end comes again: time for a loaded machine to look.
            desk.key(window, "bracketleft")
            desk.key(window, "Home")
            seen = []
            try:
                desk.wait_until(f"{what}: Home from the end plays on, with the keys' hint back",
                                lambda: playing_on(work, placement, hint, seen), timeout=10.0)
            except desk.Failure as failure:
                raise desk.Failure(f"{failure} (the head's column and the hint, look by look: "
                                   f"{seen})") from None
            desk.wait_until(f"{what}: the end again", lambda: at_the_end(work, placement, hint),
                            timeout=90.0)
        desk.key(window, "Escape")
        out, err = process.communicate(timeout=60)
        desk.check(process.returncode == 0 and
                   f"watched to the end, {passes} passes, as recorded" in out,
                   f"{what}: Esc at the end: status {process.returncode}, {out!r} {err!r}")
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    return line, seconds


def parted_end(binary, work):
    """A run that parts from its recording is held where it parts, with a
    line of its own; Esc there gives the verdict as a headless check does:
    status 3 and the pass."""
    with open(os.path.join(HERE, "win.replay"), "rb") as f:
        good = f.read()
    # The crack's tap goes one row lower, off the button: the play goes another way.
    path = os.path.join(work, "parted.replay")
    with open(path, "wb") as f:
        f.write(reseal(good.replace(b" 100 173\n", b" 100 190\n", 1)))
    process, window = open_theatre(binary, path)
    try:
        placement = placement_with_strip(window)
        hint = keys_hint(work, placement)
        for _ in range(4):
            desk.key(window, "bracketright")
        held = desk.wait_until("the parting pass", lambda: at_the_end(work, placement, hint),
                               timeout=90.0)
        line = note_line(held, placement)
        desk.key(window, "Escape")
        out, err = process.communicate(timeout=60)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    desk.check(process.returncode == 3 and re.search(r"parts from the recording .*pass \d+", err),
               f"Esc where the run parts: status {process.returncode}, {out!r} {err!r}")
    return line, err.strip()


def signal_ends_watch(binary, work, signal_number, at_end):
    """A stop signal ends a watch within a second, playing or held at the
    end, and takes its window with it."""
    process, window = open_theatre(binary, "closed.replay")
    try:
        if at_end:
            placement = placement_with_strip(window)
            hint = keys_hint(work, placement)
            desk.wait_until("the end", lambda: at_the_end(work, placement, hint), timeout=90.0)
        else:
            time.sleep(1.0)
        start = time.monotonic()
        process.send_signal(signal_number)
        try:
            out, err = process.communicate(timeout=15)
        except subprocess.TimeoutExpired:
            raise desk.Failure(f"signal {signal_number} did not end the watch") from None
        took = time.monotonic() - start
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    soon, why = desk.ended_soon(binary, work, signal_number, took)
    desk.check(process.returncode == 0 and soon,
               f"signal {signal_number}: status {process.returncode} after {took:.2f} s{why}, "
               f"{err!r}")
    desk.check(desk.find_window() is None, f"signal {signal_number}: the window stayed")
    return took


def watch_keeps_the_games_window(binary, work):
    """Resized and its volume turned down, a watch leaves the remembered
    window as it was and keeps only the volume."""
    env = window_env(binary)
    conf = os.path.join(env["XDG_CONFIG_HOME"], "korvanix", "desktop.conf")
    os.makedirs(os.path.dirname(conf))
    kept = ("# korvanix desktop settings 1\nwindow-width=480\nwindow-height=640\nfullscreen=0\n"
            "volume=50\n")
    with open(conf, "w") as f:
        f.write(kept)
    process, window = open_theatre(binary, "traced.replay", env)
    try:
        desk.run("xdotool", "windowsize", "--sync", str(window), "600", "900")
        desk.wait_until("the theatre resized", lambda: desk.geometry(window)[2:] == (600, 900))
        desk.key(window, "minus")
        desk.wait_until("the volume on the title",
                        lambda: desk.run("xdotool", "getwindowname", str(window)).stdout.strip()
                        == f"{desk.TITLE} - volume 40%")
        leave(process, window)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    with open(conf) as f:
        now = f.read()
    desk.check(now == kept.replace("volume=50", "volume=40"),
               f"after a watch the settings hold {now!r}")


def leave(process, window):
    """Esc; the pass the window stood at, as it says."""
    desk.key(window, "Escape")
    out, err = process.communicate(timeout=60)
    stopped = re.search(r"stopped at pass (\d+) of (\d+)", out)
    desk.check(process.returncode == 0 and stopped,
               f"Esc: status {process.returncode}, {out!r} {err!r}")
    return int(stopped.group(1)), int(stopped.group(2))


def theatre_landing(binary, work, name):
    """Paused, to the second event and two passes on: the game's screen above
    the strip is, pixel for pixel, the headless frame of that pass."""
    process, window = open_theatre(binary, name)
    try:
        x, y, w, h = desk.geometry(window)
        placement = placement_with_strip(window)
        desk.check(h >= (desk.SCREEN_H + STRIP_ROWS) * placement[2],
                   f"the window ({w} x {h}) has grown by the strip")
        for key in ("space", "Home", "ctrl+Right", "ctrl+Right", "period", "period"):
            desk.key(window, key)
        time.sleep(1.0)
        shot = settled(work)
        at, _ = leave(process, window)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    reference = headless_shot(binary, name, at, os.path.join(work, f"pass-{at}.png"))
    desk.check(desk.shows(shot, reference, placement, desk.WHOLE),
               f"the window's game area at pass {at} is the headless frame")
    x0, y0, scale = placement
    strip = (x0, y0 + desk.SCREEN_H * scale, x0 + desk.SCREEN_W * scale,
             y0 + (desk.SCREEN_H + STRIP_ROWS) * scale)
    desk.check(not desk.black(shot, strip), "the strip is drawn below the game's screen")
    return at


def theatre_strip(binary, work, name):
    """A click on the strip's bar seeks there; End and Home go to the ends."""
    process, window = open_theatre(binary, name)
    try:
        desk.key(window, "space")
        time.sleep(1.0)
        x, y, _, _ = desk.geometry(window)
        placement = placement_with_strip(window)
        x0, y0, scale = placement
        bar_x = (BAR_LEFT + BAR_RIGHT) // 2
        desk.click(window, (x0 - x) + bar_x * scale + scale // 2,
                   (y0 - y) + (desk.SCREEN_H + BAR_TOP + 3) * scale + scale // 2)
        time.sleep(1.0)
        middle = head_column(settled(work), placement)
        desk.check(middle is not None and abs(middle - bar_x) <= 3,
                   f"a click on the strip at column {bar_x} put the head at {middle}")
        desk.key(window, "End")
        time.sleep(1.0)
        end = head_column(settled(work), placement)
        desk.check(end is not None and abs(end - BAR_RIGHT) <= 2, f"End put the head at {end}")
        at, last = leave(process, window)
        desk.check(at == last, f"End stood at pass {at} of {last}")
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def stopped_recording(binary, work, signal_number):
    """A recording window stopped by a signal takes the close path: the
    replay is written, finished, and replays to its end."""
    folder = tempfile.mkdtemp(prefix="signal-", dir=work)
    env = window_env(binary)
    env["XDG_STATE_HOME"] = env["XDG_DATA_HOME"] = folder
    record = os.path.join(folder, "stopped.replay")
    process = subprocess.Popen([binary, "--profile", os.path.join(folder, "korvanixqd.sav"),
                                "--record", record], env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
    try:
        window = desk.wait_until("the recording window", desk.find_window, timeout=60.0)
        desk.wait_until("the window on screen", lambda: desk.geometry(window)[2] > 0)
        desk.click(window, *desk.window_click_point(desk.geometry(window)[2:], desk.LOGIN_BUTTON))
        time.sleep(1.5)
        process.send_signal(signal_number)
        out, err = process.communicate(timeout=60)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    desk.check(process.returncode == 0 and os.path.isfile(record),
               f"signal {signal_number}: status {process.returncode}, {err!r}")
    with open(record, "rb") as f:
        text = f.read()
    desk.check(b"\nend finished passes " in text, f"signal {signal_number}: the replay is finished")
    result = subprocess.run([binary, "--headless", "--replay", record], capture_output=True,
                            text=True, timeout=60)
    desk.check(result.returncode == 0 and "match the recording" in result.stderr,
               f"the replay of a run stopped by signal {signal_number}: {result.stderr!r}")
    # Kept among the plays without being asked, the same replay.
    listed = subprocess.run([binary, "--plays"], env=env, capture_output=True, text=True,
                            timeout=60)
    desk.check(listed.returncode == 0 and re.search(r"^ 1  \d{4}-\d\d-\d\d .* score 0  "
                                                     r"closed during a play$", listed.stdout, re.M),
               f"--plays after a run stopped by signal {signal_number}: {listed.stdout!r}")
    kept = [f for f in os.listdir(os.path.join(folder, "korvanix", "plays")) if f.endswith(".replay")]
    with open(os.path.join(folder, "korvanix", "plays", kept[0]), "rb") as f:
        desk.check(f.read() == text, "the kept play is the recorded replay")
    result = subprocess.run([binary, "--headless", "--replay", "last"], env=env,
                            capture_output=True, text=True, timeout=60)
    desk.check(result.returncode == 0 and "match the recording" in result.stderr,
               f"--replay last: {result.stderr!r}")
    return record, len(text)


def inside(binary):
    work = os.environ.get("KORVANIX_WATCH_WORK", tempfile.gettempdir())
    at = theatre_landing(binary, work, "traced.replay")
    print(f"the theatre's keys landed on pass {at}, shown as headless shows it")
    theatre_strip(binary, work, "traced.replay")
    print("a click on the strip and End moved the head there")

    status, output, _ = watch(binary, "traced.replay", stop_after=3.0)
    stopped = re.search(r"stopped at pass (\d+) of (\d+)", output)
    desk.check(status == 0 and stopped and int(stopped.group(1)) < int(stopped.group(2)),
               f"Esc while watching traced.replay: status {status}, {output!r}")
    print(f"Esc stopped traced.replay at pass {stopped.group(1)}")

    stopped_by = {}
    for number, name in ((signal.SIGINT, "SIGINT"), (signal.SIGTERM, "SIGTERM")):
        stopped_by[name], size = stopped_recording(binary, work, number)
        print(f"{name} while recording wrote a finished replay ({size} bytes) that replays to its end")

    # However the recorded run ended, the theatre holds its end with the
    # line that says how: the same line for a close and a SIGTERM, both
    # closing the window in a play, and another for EXIT THE CONSOLE.
    lines = {}
    for what, name, faster, seek_back in (
            ("closed in a play", "closed.replay", 0, True),
            ("SIGTERM in a play", stopped_by["SIGTERM"], 0, False),
            ("EXIT THE CONSOLE", "win.replay", 4, False)):
        lines[what], seconds = held_end(binary, work, what, name, faster, seek_back)
        if what == "closed in a play":
            # Only frames with a tick are paced, so allow a little less than recorded.
            least = recorded_seconds(binary, "closed.replay") * 0.9
            desk.check(seconds >= least,
                       f"closed.replay took {seconds:.1f} s, recorded {least:.1f} s")
        print(f"{what}: the end reached in {seconds:.1f} s and held with its line; Esc gave "
              "the verdict")
    desk.check(lines["closed in a play"] == lines["SIGTERM in a play"],
               "a close and a SIGTERM in a play end with different lines")
    desk.check(lines["closed in a play"] != lines["EXIT THE CONSOLE"],
               "a close and EXIT THE CONSOLE end with the same line")
    parted_line, verdict = parted_end(binary, work)
    desk.check(parted_line not in lines.values(), "a run that parts ends with another's line")
    print(f"a run that parts is held where it parts; Esc there: status 3, {verdict}")
    print("a seek back from the held end played on to the end again")

    for number, name in ((signal.SIGTERM, "SIGTERM"), (signal.SIGINT, "SIGINT"),
                         (signal.SIGHUP, "SIGHUP")):
        for at_end in (False, True):
            took = signal_ends_watch(binary, work, number, at_end)
            print(f"{name} ended a watch {'held at its end' if at_end else 'playing'} "
                  f"in {took:.2f} s")

    watch_keeps_the_games_window(binary, work)
    print("a watch, resized and turned down, kept the remembered window and only the volume")

    # A replay that could not be written is told before the play, not after.
    start = time.monotonic()
    result = subprocess.run([binary, "--record", work], capture_output=True, text=True, timeout=60,
                            env=window_env(binary))
    desk.check(result.returncode == 1 and "cannot record the replay" in result.stderr
               and "is not a regular file" in result.stderr and desk.find_window() is None,
               f"--record onto a folder: status {result.returncode}, {result.stderr!r}")
    print(f"--record onto a folder refused at once ({time.monotonic() - start:.1f} s)")
    return 0


def main():
    args = virtual_screen.inside_args()
    if args is not None and len(args) == 1:
        # No window manager here: nothing watched needs fullscreen or minimising.
        return virtual_screen.failure_told(lambda: inside(args[0]))
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    missing = virtual_screen.missing("xdotool", "xwininfo")
    if missing:
        print(f"skipped: missing {', '.join(missing)}")
        return SKIPPED
    with tempfile.TemporaryDirectory(prefix="korvanix-watch-") as work:
        return virtual_screen.rerun_inside(os.path.abspath(sys.argv[1]),
                                           size=(desk.ROOT_W, desk.ROOT_H), timeout=280,
                                           env=dict(os.environ, KORVANIX_WATCH_WORK=work))


if __name__ == "__main__":
    sys.exit(main())
