#!/usr/bin/python3
"""Plays exported as video, moving pictures and pictures of a moment.

    check_video.py KORVANIX WEBM_PROBE

Every picture is held against the headless shot of the pass that was on
screen at that moment, the pass found by the second reader
(tests/replays/read_replay.py) from the file and the play's clock as the
format page tells it, not from the exporter's timeline.
"""

import bisect
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

from PIL import Image

BINARY, PROBE = sys.argv[1], sys.argv[2]
HERE = os.path.dirname(os.path.abspath(__file__))
REPLAYS = os.path.join(os.path.dirname(HERE), "replays")
WIN = os.path.join(REPLAYS, "win.replay")
FAILURES = []
sys.path.insert(0, REPLAYS)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "support"))
import read_replay  # noqa: E402  the second reader
from replay_digests import reseal  # noqa: E402


def check(condition, what):
    if not condition:
        FAILURES.append(what)
        print("FAIL:", what)


def run(*args, **kwargs):
    return subprocess.run([BINARY, "--headless", *args], capture_output=True, text=True,
                          timeout=600, **kwargs)


def probe(path, *wanted):
    result = subprocess.run([PROBE, path, *wanted], capture_output=True, text=True, timeout=600)
    assert result.returncode == 0, result.stderr
    return json.loads(result.stdout)


def pass_times(replay):
    """When each pass's frame went up on the play's clock, worked out by
    the second reader from the file and the format page alone."""
    book = read_replay.Book()
    with open(replay, "rb") as f:
        read_replay.read(f.read(), book)
    return read_replay.pass_times(book)


def pass_on_screen(times, ms):
    """The last pass whose frame is up at `ms`."""
    return bisect.bisect_right(times, ms)


def shot_of_pass(replay, number, folder):
    script = os.path.join(folder, f"shot{number}.txt")
    picture = os.path.join(folder, f"pass{number}.png")
    with open(script, "w") as f:
        f.write(f"pass {number}\nshot {picture}\n")
    result = run("--replay", replay, "--script", script)
    assert result.returncode == 0, result.stderr
    return Image.open(picture).convert("RGB")


def shrink(picture, scale):
    """The screen-sized picture of a scaled one, and whether every pixel
    became a whole square (no smoothing)."""
    small = picture.resize((picture.width // scale, picture.height // scale), Image.NEAREST)
    square = small.resize(picture.size, Image.NEAREST).tobytes() == picture.tobytes()
    return small, square


def mean_difference(a, b):
    pa, pb = a.tobytes(), b.tobytes()
    return sum(abs(x - y) for x, y in zip(pa, pb)) / len(pa)


def leftovers(folder, keep):
    return sorted(name for name in os.listdir(folder) if name not in keep)


def shots_of_passes(replay, first, last, folder):
    """The shots of passes first..last, from one run."""
    script = os.path.join(folder, f"shots{first}.txt")
    lines = [f"pass {first}"]
    for number in range(first, last + 1):
        if number > first:
            lines.append("pass 1")
        lines.append(f"shot {os.path.join(folder, f'p{number}.png')}")
    with open(script, "w") as f:
        f.write("\n".join(lines) + "\n")
    result = run("--replay", replay, "--script", script)
    assert result.returncode == 0, result.stderr
    return {n: Image.open(os.path.join(folder, f"p{n}.png")).convert("RGB").tobytes()
            for n in range(first, last + 1)}


def frame_ms(index):
    return (index * 1000 + 30) // 60


def test_lossless_frames(folder, times):
    """A 20 s span, lossless: 1200 frames at exactly 60 a second, the
    duration of the span, and around three moments the two frames either
    side of a change on the board each the shot of the pass on screen
    then, pixel for pixel."""
    start = 30000
    out = os.path.join(folder, "span.webm")
    result = run("--replay", WIN, "--video", out, "--from", "30", "--to", "0:50", "--lossless")
    check(result.returncode == 0, f"lossless export: {result.stderr}")
    wanted = []
    expected = {}
    for nominal in (1000, 9500, 17250):
        # Frame k shows the moment start + k/60 s.
        first = nominal * 60 // 1000
        passes = {k: pass_on_screen(times, start + k * 1000 // 60) for k in range(first, first + 121)}
        shots = shots_of_passes(WIN, passes[first], passes[first + 120], folder)
        change = next(k for k in range(first + 1, first + 121)
                      if shots[passes[k]] != shots[passes[k - 1]])
        for k in (change - 1, change):
            ppm = os.path.join(folder, f"frame{k}.ppm")
            wanted += [str(frame_ms(k)), ppm]
            expected[ppm] = (k, passes[k], shots[passes[k]])
    info = probe(out, *wanted)
    check(abs(info["durationMs"] - 20000) <= 1000 / 60, f"duration {info['durationMs']}")
    check(info["frames"] == 1200, f"{info['frames']} frames, not 1200")
    check(info["times"] == [frame_ms(k) for k in range(1200)], "frames are not 1/60 s apart")
    check((info["width"], info["height"], info["colours"]) == (480, 640, "gbr"),
          f"picture {info['width']} x {info['height']} {info['colours']}")
    check(info["keyFrames"] >= 2, f"{info['keyFrames']} key frames in 20 s")
    for ppm, (k, number, shot) in expected.items():
        frame, square = shrink(Image.open(ppm).convert("RGB"), 2)
        check(square, f"frame {k}: the pixels are not squares of 2")
        check(frame.tobytes() == shot, f"frame {k} is not pass {number}'s shot")


def test_lossy_scale(folder, times):
    """The shared kind: 4:2:0 VP9 at scale 3, close to the shots."""
    out = os.path.join(folder, "lossy.webm")
    result = run("--replay", WIN, "--video", out, "--from", "40", "--to", "45", "--scale", "3")
    check(result.returncode == 0, f"lossy export: {result.stderr}")
    info = probe(out, "2500", os.path.join(folder, "lossy.ppm"))
    check((info["width"], info["height"], info["colours"]) == (720, 960, "yuv"),
          f"scale 3: {info['width']} x {info['height']} {info['colours']}")
    check(info["frames"] == 300, f"{info['frames']} frames in 5 s")
    frame = Image.open(os.path.join(folder, "lossy.ppm")).convert("RGB")
    small = frame.resize((240, 320), Image.NEAREST)
    shot = shot_of_pass(WIN, pass_on_screen(times, 42500), folder)
    difference = mean_difference(small, shot)
    check(difference < 6, f"the lossy frame is {difference:.1f} off the shot on average")


def sound_replay(folder):
    """A play that switches the sound off at about 10 s and on at 18 s,
    kept by a headless run."""
    script = os.path.join(folder, "sound.txt")
    with open(script, "w") as f:
        f.write("pass 30\ntap 120 115\nstep 600 16\ntap 200 155\nstep 480 17\n"
                "tap 200 155\nstep 600 16\nclose\npass 2\n")
    kept = os.path.join(folder, "sound.replay")
    result = subprocess.run([BINARY, "--headless", "--script", script, "--profile",
                             os.path.join(folder, "sound.sav"), "--kept-play", kept],
                            capture_output=True, text=True, timeout=120)
    assert result.returncode == 0 and os.path.exists(kept), result.stderr
    return kept


def test_sound(folder):
    """The loop where the sound was on, silence where it was switched off,
    and no sound track for a span with the sound off throughout."""
    replay = sound_replay(folder)
    dumps = run("--replay", replay, "--dump-every", "1").stdout.splitlines()[:-1]
    times = pass_times(replay)
    changes = []
    previous = None
    for number, line in enumerate(dumps, 1):
        dump = json.loads(line)
        if dump["soundPlaying"] != previous:
            changes.append((times[number - 1], dump["soundPlaying"]))
            previous = dump["soundPlaying"]
    off = next(tick for tick, on in changes if not on)
    on_again = next(tick for tick, on in changes if on and tick > off)
    out = os.path.join(folder, "sound.webm")
    result = run("--replay", replay, "--video", out, "--to", "27")
    check(result.returncode == 0, f"sound export: {result.stderr}")
    info = probe(out)
    check(info["audio"], "no sound track though the sound was on")
    rms = info["rms"]
    check(len(rms) == 27, f"{len(rms)} seconds of sound, not 27")
    for second, level in enumerate(rms):
        start, end = second * 1000, second * 1000 + 1000
        if end <= off - 50 or start >= on_again + 50:
            check(level > 0.02, f"second {second} is silent ({level}) with the sound on")
        elif start >= off + 50 and end <= on_again - 50:
            check(level < 0.001, f"second {second} sounds ({level}) with the sound off")
    quiet = os.path.join(folder, "quiet.webm")
    result = run("--replay", replay, "--video", quiet, "--from", str(off / 1000 + 0.5),
                 "--to", str(on_again / 1000 - 0.5))
    check(result.returncode == 0, f"quiet export: {result.stderr}")
    check(not probe(quiet)["audio"], "a sound track for a span with the sound off")


def test_gif(folder, times):
    """A GIF: delays of whole 20 ms steps that add up to the span, each
    picture the shot of the pass on screen when it starts, in exactly the
    game's colours."""
    out = os.path.join(folder, "span.gif")
    result = run("--replay", WIN, "--video", out, "--from", "30", "--to", "50", "--scale", "1")
    check(result.returncode == 0, f"gif export: {result.stderr}")
    picture = Image.open(out)
    check(picture.size == (240, 320), f"gif size {picture.size}")
    starts, delays, frames = [], [], []
    elapsed = 0
    try:
        while True:
            starts.append(elapsed)
            delays.append(picture.info["duration"])
            frames.append(picture.convert("RGB").copy())
            elapsed += picture.info["duration"]
            picture.seek(picture.tell() + 1)
    except EOFError:
        pass
    check(sum(delays) == 20000, f"the delays add up to {sum(delays)} ms")
    check(all(d >= 20 and d % 20 == 0 for d in delays), "a delay off the 20 ms steps")
    check(picture.info.get("loop") == 0, "the moving picture does not loop")
    # At least one picture a second changes on the board (the clock runs).
    check(20 <= len(frames) <= 1000, f"{len(frames)} pictures")
    for index in sorted({0, len(frames) // 3, len(frames) // 2, len(frames) - 1}):
        number = pass_on_screen(times, 30000 + starts[index])
        shot = shot_of_pass(WIN, number, folder)
        check(frames[index].tobytes() == shot.tobytes(),
              f"gif picture {index} (at {starts[index]} ms) is not pass {number}'s shot")
        # Two pictures in a row differ: equal ones are one picture.
    check(all(frames[i].tobytes() != frames[i + 1].tobytes() for i in range(len(frames) - 1)),
          "two pictures in a row are the same")
    # The palette is the first picture's colours, and black to fill a power of two.
    picture.seek(0)
    palette = picture.getpalette() or []
    entries = {tuple(palette[i:i + 3]) for i in range(0, len(palette), 3)}
    colours = {colour for _, colour in frames[0].getcolors(1 << 16)}
    check(colours <= entries and entries - colours <= {(0, 0, 0)},
          f"the palette holds {len(entries - colours)} colours the picture has not")


def test_shot_at(folder, times):
    """--shot-at: at a time and at a pass, the shot of that pass."""
    for moment, number in (("41.234", pass_on_screen(times, 41234)), ("#1500", 1500)):
        out = os.path.join(folder, f"moment{number}.png")
        result = run("--replay", WIN, "--shot-at", moment, out)
        check(result.returncode == 0, f"--shot-at {moment}: {result.stderr}")
        picture = Image.open(out)
        check(picture.mode == "RGB" and picture.size == (240, 320), f"shot {picture.mode}")
        check(picture.tobytes() == shot_of_pass(WIN, number, folder).tobytes(),
              f"--shot-at {moment} is not pass {number}'s shot")


def test_machine_asleep(folder):
    """A machine put to sleep in the middle of a play (an hour between two
    passes) shows that frame for one frame, not an hour."""
    script = os.path.join(folder, "asleep.txt")
    with open(script, "w") as f:
        f.write("pass 10\ntap 120 115\nstep 120 16\nadvance 3600000\nstep 120 16\nclose\npass 2\n")
    kept = os.path.join(folder, "asleep.replay")
    result = subprocess.run([BINARY, "--headless", "--script", script, "--profile",
                             os.path.join(folder, "asleep.sav"), "--kept-play", kept],
                            capture_output=True, text=True, timeout=120)
    assert result.returncode == 0 and os.path.exists(kept), result.stderr
    dumps = run("--replay", kept, "--dump-every", "1").stdout.splitlines()[:-1]
    check(json.loads(dumps[-1])["tick"] > 3_600_000, "the script did not sleep")
    result = run("--replay", kept, "--video", os.path.join(folder, "asleep.webm"), "--to", "999:00")
    length = float(re.search(r"end at ([\d.]+) s", result.stderr).group(1)) * 1000
    # 10 title passes, 120 + 120 frames of 16 ms and the close's passes: the
    # pass after the sleep counts one frame.
    expected = pass_times(kept)[-1]
    check(abs(length - expected) <= 1 and length < 6_000,
          f"the play lasts {length} ms, not {expected}")


def test_terminal_progress(folder):
    """On a terminal, the progress is one line, rewritten in place."""
    import pty
    leader, follower = pty.openpty()
    process = subprocess.Popen([BINARY, "--headless", "--replay", WIN, "--video",
                                os.path.join(folder, "tty.webm"), "--scale", "1"],
                               stdout=subprocess.DEVNULL, stderr=follower)
    os.close(follower)
    seen = b""
    while True:
        try:
            chunk = os.read(leader, 4096)
        except OSError:
            break
        if not chunk:
            break
        seen += chunk
    os.close(leader)
    check(process.wait(timeout=300) == 0, "the export on a terminal failed")
    text = seen.decode()
    check(text.count("\r") >= 2 and "\n" not in text.rstrip("\r\n\x1b[K"),
          f"the terminal saw {text!r}")


def test_bad_input(folder):
    """What is refused: one line and its status, before anything is
    encoded, and nothing left in the folder."""
    parted = os.path.join(folder, "parted.replay")
    with open(WIN, "rb") as f:
        # The crack's tap one row lower, off its button: the play goes another way.
        edited = reseal(f.read().replace(b" 100 173\n", b" 100 190\n", 1))
    with open(parted, "wb") as f:
        f.write(edited)
    damaged = os.path.join(folder, "damaged.replay")
    with open(WIN) as f:
        lines = f.read().split("\n")
    lines[3] = lines[3] + "x"
    with open(damaged, "w") as f:
        f.write("\n".join(lines))
    out_folder = os.path.join(folder, "out")
    os.mkdir(out_folder)
    os.mkdir(os.path.join(out_folder, "taken.webm"))
    out = os.path.join(out_folder, "clip.webm")
    cases = [
        # (what, arguments, status, what the line says)
        ("damaged replay", ["--replay", damaged, "--video", out], 2, r"damaged\.replay:4: "),
        ("a replay that parts", ["--replay", parted, "--video", out], 3,
         r"parts from the recording .*pass"),
        ("missing replay", ["--replay", os.path.join(folder, "none.replay"), "--video", out], 1,
         r"none\.replay: "),
        ("missing folder", ["--replay", WIN, "--video", os.path.join(folder, "no", "c.webm")], 1,
         r"cannot write here"),
        ("a folder as the output", ["--replay", WIN, "--video",
                                    os.path.join(out_folder, "taken.webm")], 1, r"taken\.webm: "),
        ("empty span", ["--replay", WIN, "--video", out, "--from", "50", "--to", "50"], 1,
         r"is empty"),
        ("span backwards", ["--replay", WIN, "--video", out, "--from", "50", "--to", "40"], 1,
         r"is empty"),
        ("span past the end", ["--replay", WIN, "--video", out, "--to", "1:31"], 1,
         rf"past the play's end at {pass_times(WIN)[-1] / 1000:.3f} s".replace(".", r"\.")),
        ("start past the end", ["--replay", WIN, "--video", out, "--from", "95"], 1,
         r"past the play's end"),
        ("pass past the end", ["--replay", WIN, "--video", out, "--to", "#2747"], 2,
         r"passes 1 to 2746"),
        ("pass 0", ["--replay", WIN, "--video", out, "--from", "#0"], 2, r"passes 1 to 2746"),
        ("malformed time", ["--replay", WIN, "--video", out, "--from", "1:75"], 2,
         r"SS, MM:SS .* or #P"),
        ("words for a time", ["--replay", WIN, "--video", out, "--to", "soon"], 2, r"not soon"),
        ("long gif", ["--replay", WIN, "--video", os.path.join(out_folder, "clip.gif")], 1,
         r"at most 60 s"),
        ("another kind", ["--replay", WIN, "--video", os.path.join(out_folder, "clip.mp4")], 2,
         r"NAME\.webm"),
        ("scale 9", ["--replay", WIN, "--video", out, "--scale", "9"], 2, r"1 to 8"),
        ("scale 0", ["--replay", WIN, "--video", out, "--scale", "0"], 2, r"1 to 8"),
        ("--from alone", ["--replay", WIN, "--from", "3"], 2, r"go with: --video"),
        ("video without headless", None, 2, r"--video needs"),
        ("shot past the end", ["--replay", WIN, "--shot-at", "91", os.path.join(out_folder,
                                                                                "s.png")], 1,
         r"past the play's end"),
        ("shot before any frame", ["--replay", WIN, "--shot-at", "0", os.path.join(out_folder,
                                                                                   "s.png")], 1,
         r"no frame"),
    ]
    for what, arguments, status, line in cases:
        if arguments is None:
            result = subprocess.run([BINARY, "--replay", WIN, "--video", out],
                                    capture_output=True, text=True, timeout=60)
        else:
            result = run(*arguments)
        lines = result.stderr.splitlines()
        check(result.returncode == status,
              f"{what}: status {result.returncode}, not {status}: {result.stderr}")
        check(lines and re.search(line, lines[0]), f"{what}: says {lines[:1]}, not /{line}/")
        # Usage errors add the usage; every other refusal is one line.
        if not lines or not lines[0].startswith("korvanix: ") or len(lines) > 1:
            check(status == 2 and any(l.startswith("usage:") for l in lines),
                  f"{what}: more than one line: {lines}")
        check(leftovers(out_folder, {"taken.webm"}) == [],
              f"{what}: left {leftovers(out_folder, {'taken.webm'})}")


def test_stopped(folder):
    """An export stopped by a signal leaves nothing: not the video, not its
    temporary."""
    out_folder = os.path.join(folder, "stopped")
    os.mkdir(out_folder)
    out = os.path.join(out_folder, "hour.webm")
    process = subprocess.Popen([BINARY, "--headless", "--replay",
                                os.path.join(REPLAYS, "hour.replay"), "--video", out],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # Stopped once the temporary is being written, whenever that is.
    deadline = time.monotonic() + 300
    while not os.listdir(out_folder) and process.poll() is None and time.monotonic() < deadline:
        time.sleep(0.05)
    check(process.poll() is None, "the hour was exported before it could be stopped")
    process.send_signal(signal.SIGTERM)
    process.wait(timeout=60)
    check(process.returncode == -signal.SIGTERM, f"stopped with {process.returncode}")
    check(os.listdir(out_folder) == [], f"a stopped export left {os.listdir(out_folder)}")


def test_output_file(folder):
    """The video is a player's file like the standing: through a link it
    replaces what the link names, and keeps its permissions; one killed
    half-way leaves a temporary that the next export there sweeps."""
    place = os.path.join(folder, "output")
    os.mkdir(place)
    target = os.path.join(place, "kept.webm")
    with open(target, "wb") as f:
        f.write(b"an older video\n")
    os.chmod(target, 0o640)
    link = os.path.join(place, "link.webm")
    os.symlink("kept.webm", link)
    result = run("--replay", WIN, "--video", link, "--from", "10", "--to", "11")
    check(result.returncode == 0, f"export through a link: {result.stderr}")
    check(os.path.islink(link) and os.readlink(link) == "kept.webm", "the link was replaced")
    check(probe(target)["frames"] == 60, "the link's target does not hold the video")
    check(os.stat(target).st_mode & 0o777 == 0o640, f"its mode is {os.stat(target).st_mode:o}")
    check(sorted(os.listdir(place)) == ["kept.webm", "link.webm"], f"left {os.listdir(place)}")

    out = os.path.join(place, "hour.webm")
    process = subprocess.Popen([BINARY, "--headless", "--replay",
                                os.path.join(REPLAYS, "hour.replay"), "--video", out],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 300
    while (len(os.listdir(place)) < 3 and process.poll() is None
           and time.monotonic() < deadline):
        time.sleep(0.05)
    process.send_signal(signal.SIGKILL)
    process.wait(timeout=60)
    left = [name for name in os.listdir(place) if name.startswith(".hour.webm.saving.")]
    check(len(left) == 1, f"a killed export left {os.listdir(place)}")
    result = run("--replay", WIN, "--video", out, "--from", "10", "--to", "11")
    check(result.returncode == 0 and sorted(os.listdir(place)) == ["hour.webm", "kept.webm",
                                                                    "link.webm"],
          f"the next export there: {result.returncode}, left {os.listdir(place)}")


def test_progress(folder):
    """A long export tells how far it is, off a terminal in a few lines."""
    out = os.path.join(folder, "whole.webm")
    result = run("--replay", WIN, "--video", out, "--scale", "1")
    check(result.returncode == 0, f"whole export: {result.stderr}")
    lines = result.stderr.splitlines()
    check(1 <= len(lines) <= 4, f"{len(lines)} progress lines")
    check(all(re.fullmatch(r"korvanix: .*whole\.webm: +\d+ %, \d+:\d\d left", l) for l in lines),
          f"progress lines: {lines}")
    whole = pass_times(WIN)[-1]
    check(abs(probe(out)["durationMs"] - whole) <= 1000 / 60, "the whole play's length")


def main():
    with tempfile.TemporaryDirectory() as folder:
        times = pass_times(WIN)
        test_lossless_frames(folder, times)
        test_lossy_scale(folder, times)
        test_sound(folder)
        test_gif(folder, times)
        test_shot_at(folder, times)
        test_machine_asleep(folder)
        test_terminal_progress(folder)
        test_bad_input(folder)
        test_stopped(folder)
        test_output_file(folder)
        test_progress(folder)
    if FAILURES:
        print(f"{len(FAILURES)} failures")
        return 1
    print("every video check passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
