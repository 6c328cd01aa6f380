#!/usr/bin/python3
"""The recorded plays, replayed headless to their digests; and the command
line of a replay: damaged files, a replay that parts from its recording, a
replay turned into dumps and shots.

    check_replays.py KORVANIX

Every *.replay beside this file was recorded in the real window (see
tools/record_replays.py) and must replay to the state, profile and frame it
recorded: exit status 0 and one summary line. win-v1.replay is the winning
play as it was first recorded, in version 1 of the format; win-v2.replay and
win-v3.replay the same in versions 2 and 3; the others were written again in
version 4 from their first recordings (`--headless --replay OLD --record
NEW`), which keeps every tick and message. hour.replay is an hour of play
with six hundred taps, recorded in the window by the loop that
`tools/record_replays.py KORVANIX hour` plays, then written again.

art1/ holds plays as they were before the title's rays were redrawn (art 1):
their last frames differ from what today's art draws, and they must still
replay with status 0, saying that the frame was not compared.
"""

import itertools
import json
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "support"))

import read_replay  # noqa: E402  the second reader
from replay_digests import reseal  # noqa: E402
FIXTURES = sorted(f for f in os.listdir(HERE) if f.endswith(".replay"))


failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print(f"FAILED: {message}", file=sys.stderr)


def replay(binary, path, *options, stdin=None):
    return subprocess.run([binary, "--headless", "--replay", path, *options], capture_output=True,
                          timeout=300, input=stdin)


def read(name):
    with open(os.path.join(HERE, name), "rb") as f:
        return f.read()


def fixtures_replay(binary):
    check(len(FIXTURES) >= 3, f"at least three recorded plays, found {FIXTURES}")
    for name in FIXTURES:
        result = replay(binary, os.path.join(HERE, name))
        lines = result.stderr.decode().splitlines()
        check(result.returncode == 0 and len(lines) == 1 and "match the recording" in lines[0],
              f"{name}: status {result.returncode}, {result.stderr.decode()!r}")
        check(result.stdout == b"", f"{name}: nothing on standard output without dumps")
    print(f"{len(FIXTURES)} recorded plays replay to their digests")


def second_reader(binary):
    """read_replay.py, written from the format's page alone, reads every
    fixture to the passes, tick counts, messages and last tick the program
    replays."""
    for name in FIXTURES:
        passes, ticks, messages, tick = read_replay.read(read(name))
        result = replay(binary, os.path.join(HERE, name), "--dump-every", "100000000")
        summary = re.search(r"(\d+) passes replayed \((\d+) tick counts, (\d+) messages",
                            result.stderr.decode())
        last = json.loads(result.stdout.decode().splitlines()[-1])["tick"]
        check(summary is not None and
              tuple(map(int, summary.groups())) == (passes, ticks, messages) and last == tick,
              f"{name}: the second reader counts {(passes, ticks, messages, tick)}, "
              f"the program {summary and summary.groups()} ending at tick {last}")
    print(f"a second reader, from the format's page, reads all {len(FIXTURES)} as the program does")


# The first checks of hour.replay: its dumps at every pass take some 20 s
# more for all 111 (read_replay.py --chains KORVANIX hour.replay does them).
HOUR_CHECKS = 10

# Taps of the play below.
ANYWHERE, SLOT0, SLOT1, SLOT2 = "5 5", "5 35", "29 25", "53 50"
HACK, LOGOUT, BNC, PAUSE, HELP, EXIT = "100 173", "60 173", "220 173", "22 310", "63 310", \
    "217 310"


def tap(where):
    return f"tap {where}\npass\n"


# A play whose link keeps what no dump shows: slots 1 and 2 cracked and in
# the link, slot 1 driven to 0 s by crack starts on slot 0 (each charges the
# link 4 s), then one pass of 60 s where slot 1 is lost, a host appears in
# its slot, and BNC takes slot 2 (selected, the highest left) out of the
# link: the link's first entry keeps slot 2, which no dump shows. Then the
# pause and the help closed by taps (frames of 40 ms the play clock never
# sees), slot 2 back in the link, EXIT, a new play, past the first check.
LINK_PLAY = (
    tap(ANYWHERE) + "step 61 1000\n"                       # slot 1 appears
    + tap(SLOT1) + tap(HACK) + "step 62 1000\n"            # cracked; slot 2 appears
    + tap(SLOT2) + tap(HACK) + "step 14 1000\n"            # cracked
    + tap(SLOT1) + tap(BNC) + (tap(SLOT0) + tap(HACK) + tap(LOGOUT)) * 3
    + tap(SLOT2) + tap(BNC) + (tap(SLOT0) + tap(HACK) + tap(LOGOUT)) * 3
    + "dump\n" + f"tap {BNC}\nstep 1 60000\ndump\n"
    + tap(PAUSE) + f"tap {ANYWHERE}\nstep 1 40\n" + tap(HELP) + f"tap {ANYWHERE}\nstep 1 40\n"
    + tap(BNC) + tap(EXIT) + "step 5 16\n" + tap(ANYWHERE) + "step 2000 16\nclose\n"
)


def chained_digests(binary, work):
    """The second reader computes the chained digest of every check from the
    file and the program's dumps alone, as the format's page says: in the
    fixtures of version 3 (hour.replay's first HOUR_CHECKS checks) and in a
    play kept here whose link holds an entry past its count that no dump
    shows."""
    kept = os.path.join(work, "link.replay")
    script = os.path.join(work, "link.script")
    with open(script, "w") as f:
        f.write(LINK_PLAY)
    result = subprocess.run([binary, "--headless", "--script", script, "--profile",
                             os.path.join(work, "link.sav"), "--kept-play", kept],
                            capture_output=True, timeout=60)
    dumps = [json.loads(line) for line in result.stdout.decode().splitlines()]
    check(result.returncode == 0 and len(dumps) == 2 and dumps[0]["bounceChain"] == [1, 2]
          and dumps[0]["hosts"][1]["traceSeconds"] == 0 and dumps[1]["bounceChain"] == []
          and dumps[1]["consoleLine1"].startswith("bounce.removed")
          and dumps[1]["hosts"][1] != dumps[0]["hosts"][1],
          f"the link play: {result.returncode}, {result.stderr!r}, "
          f"{[(d['bounceChain'], d['consoleLine1']) for d in dumps]}")
    result = replay(binary, kept)
    check(result.returncode == 0, f"the link play replays: {result.returncode}, {result.stderr!r}")

    plays = [(os.path.join(HERE, name), HOUR_CHECKS if name == "hour.replay" else None)
             for name in FIXTURES] + [(kept, None)]
    computed = 0
    for path, limit in plays:
        name = os.path.basename(path)
        book = read_replay.Book()
        with open(path, "rb") as f:
            read_replay.read(f.read(), book)
        if book.version < 3:
            continue
        wanted = len(book.checks) if limit is None else min(limit, len(book.checks))
        try:
            with read_replay.program_dumps(binary, path) as dumps:
                found = list(itertools.islice(read_replay.chains(book, dumps), wanted))
        except read_replay.Fault as fault:
            check(False, f"{name}: {fault}")
            continue
        check(len(found) == wanted, f"{name}: {len(found)} of {wanted} checks computed")
        for pass_, got, recorded in found:
            check(got == recorded, f"{name}: check {pass_}: CHAIN computed {got:016x}, "
                  f"the file's {recorded:016x}")
        computed += len(found)
    check(computed >= HOUR_CHECKS + 3, f"only {computed} chained digests computed")
    print(f"a second reader computes {computed} chained digests from the files and the dumps")


def damaged_files(binary, work):
    good = read("win.replay")
    lines = good.split(b"\n")
    body = next(i for i, line in enumerate(lines) if line.startswith(b"p tap"))
    cases = [
        # name, content, status, line, words in the message
        ("truncated", good[: len(good) // 2], 2, None, "cut short"),
        ("no_last_newline", good[:-1], 2, None, "cut short"),
        ("wrong_version", b"korvanix-replay 9\n" + good.split(b"\n", 1)[1], 2, 1, "version 9"),
        # One more tick in a pass, the digests left as they were.
        ("edited_line", b"\n".join(lines[:body] + [lines[body] + b" 0"] + lines[body + 1:]), 2,
         None, "changed after the recording"),
        ("tick_out_of_range", reseal(good.replace(b"\np tap", b"\nr 99999999999 1\np tap", 1)),
         2, None, "0 to 4294967295"),
        ("junk", os.urandom(4096), 2, 1, "not a replay"),
        ("empty", b"", 2, 1, "cut short"),
    ]
    for name, content, status, line, words in cases:
        path = os.path.join(work, f"{name}.replay")
        with open(path, "wb") as f:
            f.write(content)
        result = replay(binary, path)
        err = result.stderr.decode(errors="replace")
        pattern = "korvanix: " + re.escape(path) + ":" + (str(line) if line else r"\d+") + ": "
        check(result.returncode == status and re.match(pattern, err) and words in err
              and err.count("\n") == 1 and result.stdout == b"",
              f"damaged {name}: status {result.returncode}, {err!r}")
    # Huge: refused from its size, before a byte is read.
    huge = os.path.join(work, "huge.replay")
    with open(huge, "wb") as f:
        f.truncate(65 << 20)
    result = replay(binary, huge)
    check(result.returncode == 2 and b"huge.replay:1: larger than 64 MiB" in result.stderr,
          f"huge: status {result.returncode}, {result.stderr!r}")
    # Unreadable: status 1, no line.
    result = replay(binary, work)
    check(result.returncode == 1 and b"cannot read the replay" in result.stderr,
          f"a folder: status {result.returncode}, {result.stderr!r}")
    print(f"{len(cases) + 2} damaged replays refused")


def parting(binary, work):
    good = read("win.replay")
    # The crack's tap goes one row lower, off the button: the play goes another way.
    edited = reseal(good.replace(b" 100 173\n", b" 100 190\n", 1))
    path = os.path.join(work, "parted.replay")
    with open(path, "wb") as f:
        f.write(edited)
    result = replay(binary, path)
    err = result.stderr.decode()
    check(result.returncode == 3 and "parts from the recording" in err and "pass" in err,
          f"parted: status {result.returncode}, {err!r}")
    print(f"an edited tap parts: {err.strip()}")


def dumps_and_shots(binary, work):
    fixture = os.path.join(HERE, "win.replay")
    shot = os.path.join(work, "board.png")
    script = os.path.join(work, "look.txt")
    with open(script, "w") as f:
        f.write(f"pass 200\ndump\nshot {shot}\n")
    profile = os.path.join(work, "kept.sav")
    result = replay(binary, fixture, "--script", script, "--profile", profile)
    out = result.stdout.decode().splitlines()
    check(result.returncode == 0 and len(out) == 1 and '"passes":200' in out[0],
          f"script on a replay: {result.returncode}, {out}, {result.stderr!r}")
    with open(shot, "rb") as f:
        check(f.read(8) == b"\x89PNG\r\n\x1a\n", "the shot is a PNG")
    with open(profile, "rb") as f:
        check(b"\n" in f.read(), "the final profile stays at --profile")

    with open(script, "w") as f:
        f.write("pass 3\ntap 5 5\n")
    result = replay(binary, fixture, "--script", script)
    check(result.returncode == 2 and b"look.txt:2: only pass, dump and shot" in result.stderr,
          f"a tap in a replay's script: {result.returncode}, {result.stderr!r}")

    result = replay(binary, fixture, "--dump-every", "1000")
    out = result.stdout.decode().splitlines()
    passes = int(re.search(rb"end \w+ passes (\d+)", read("win.replay")).group(1))
    check(result.returncode == 0 and len(out) == passes // 1000 + 1,
          f"--dump-every 1000 over {passes} passes: {len(out)} dumps, {result.returncode}")
    print("a replay turns into dumps and shots")


def rewriting(binary, work):
    """--record with --headless --replay writes a replay again in the format
    of today, once it has matched: a replay of today comes out byte for byte
    the same, an older one in today's format, and still replays to its end;
    one that parts is not written."""
    for name in FIXTURES:
        old = read(name)
        again = os.path.join(work, f"again-{name}")
        result = replay(binary, os.path.join(HERE, name), "--record", again)
        check(result.returncode == 0, f"rewriting {name}: {result.returncode}, {result.stderr!r}")
        with open(again, "rb") as f:
            new = f.read()
        check(new.startswith(b"korvanix-replay 4\nart 2\n")
              and (new == old or not old.startswith(b"korvanix-replay 4\n")),
              f"rewritten {name}: {len(old)} bytes became {len(new)}: {new[:40]!r}")
        result = replay(binary, again)
        check(result.returncode == 0 and b"match the recording" in result.stderr,
              f"the rewritten {name}: {result.returncode}, {result.stderr!r}")
        ending = re.compile(rb"\nend (\w+ passes \d+ dump \w+ profile .* frame \w+) text ")
        check(ending.search(old).group(1) == ending.search(new).group(1),
              f"the rewritten {name} ends as its recording did")
    print(f"{len(FIXTURES)} replays written again in the format of today, "
          "those already in it unchanged")

    parted = os.path.join(work, "parted.replay")  # parting() left it there
    again = os.path.join(work, "parted-again.replay")
    result = replay(binary, parted, "--record", again)
    check(result.returncode == 3 and not os.path.exists(again),
          f"a replay that parts is not written again: {result.returncode}")
    result = replay(binary, os.path.join(HERE, "win.replay"), "--record", work)
    check(result.returncode == 1 and b"cannot be written again" in result.stderr,
          f"rewriting onto a folder: {result.returncode}, {result.stderr!r}")
    result = subprocess.run([binary, "--replay", parted, "--record", again], capture_output=True,
                            timeout=60)
    check(result.returncode == 2 and b"--headless" in result.stderr,
          f"--record and --replay in the window: {result.returncode}, {result.stderr!r}")


def frames_under_their_art(binary, work):
    """A replay names the art its frames were drawn with: a last frame that
    differs under the same art parts (both digests told), one drawn by other
    art, or by a version that named none, is not compared and the replay
    ends with status 0 and one line that says so. Plays recorded before the
    title changed replay, and written again they hold today's frame."""
    old_art = sorted(os.listdir(os.path.join(HERE, "art1")))
    check(len(old_art) >= 3, f"the plays of art 1: {old_art}")
    for name in old_art:
        path = os.path.join(HERE, "art1", name)
        result = replay(binary, path)
        err = result.stderr.decode()
        check(result.returncode == 0 and len(err.splitlines()) == 1
              and "the state and profile match the recording; its last frame was drawn with "
                  "the art of a version that did not name it, this version draws art 2: "
                  "not compared" in err, f"art1/{name}: {result.returncode} {err!r}")
        again = os.path.join(work, "art1-" + name)
        result = replay(binary, path, "--record", again)
        result = replay(binary, again)
        check(result.returncode == 0 and b"the state, profile and last frame match" in result.stderr,
              f"art1/{name} written again: {result.returncode} {result.stderr!r}")

    good = read("win.replay")
    frame = re.search(rb" frame ([0-9a-f]{16}) text ", good).group(1)
    stale = good.replace(b" frame " + frame, b" frame 0123456789abcdef")
    cases = [
        # (what, file, status, in the line)
        ("today's art", stale, 3, f"the final frame differs (the frame drawn: {frame.decode()}, "
                                  "recorded: 0123456789abcdef)"),
        ("art 1 named", stale.replace(b"\nart 2\n", b"\nart 1\n"), 0,
         "its last frame was drawn with art 1, this version draws art 2: not compared"),
        ("a newer art named", stale.replace(b"\nart 2\n", b"\nart 7\n"), 0,
         "its last frame was drawn with art 7"),
        ("version 1, no art named",
         re.sub(rb" frame [0-9a-f]{16} text ", b" frame 0123456789abcdef text ", read("win-v1.replay")),
         0, "the art of a version that did not name it"),
    ]
    for what, text, status, says in cases:
        path = os.path.join(work, "frame.replay")
        with open(path, "wb") as f:
            f.write(reseal(text))
        result = replay(binary, path)
        err = result.stderr.decode()
        check(result.returncode == status and says in err and len(err.splitlines()) == 1,
              f"a differing last frame, {what}: {result.returncode} {err!r}")


def main():
    binary = sys.argv[1]
    fixtures_replay(binary)
    second_reader(binary)
    with tempfile.TemporaryDirectory(prefix="korvanix-replays-") as work:
        chained_digests(binary, work)
        damaged_files(binary, work)
        parting(binary, work)
        dumps_and_shots(binary, work)
        rewriting(binary, work)
        frames_under_their_art(binary, work)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
