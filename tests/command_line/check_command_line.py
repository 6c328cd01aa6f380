#!/usr/bin/python3
"""The command line, word for word: every line below ends in its status and
says exactly what it says, whatever parses it.

    check_command_line.py KORVANIX VERSION

Each line runs in a folder of its own holding win.replay and play.script,
with the XDG folders inside it; none may reach the window (DISPLAY is
unset, so one that does fails instead of waiting).
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
from dataclasses import dataclass, field

HERE = os.path.dirname(os.path.abspath(__file__))
REPLAYS = os.path.join(HERE, "..", "replays")

with open(os.path.join(HERE, "help.txt"), encoding="utf-8") as f:
    HELP = f.read()
# --help is the usage, a blank line, then the rest.
USAGE = HELP.split("\n\n", 1)[0] + "\n"

REPLAYED = ("korvanix: win.replay: 2746 passes replayed (2721 tick counts, 15 messages, to the "
            "end of the run): the state, profile and last frame match the recording\n")
TIME_FORMS = "a moment is SS, MM:SS (seconds to three decimals) or #P, not"
NO_PLAY_KEPT = "korvanix: no play is kept in {folder}/state/korvanix/plays\n"


@dataclass
class Line:
    name: str
    args: list
    status: int = 0
    stdout: str = ""  # exact; None leaves it to check
    stderr: str = ""  # exact, after {folder} is put in
    stdin: str = ""
    files: dict = field(default_factory=dict)  # more files in the folder: name -> fixture
    check: object = None  # (folder, result) -> error text or None


def usage(*names_and_lines):
    """Usage errors, one per (name, args, line): status 2, the line and the usage."""
    return [Line(name, args, 2, "", f"korvanix: {line}\n{USAGE}")
            for name, args, line in names_and_lines]


def dumps(result):
    return [json.loads(text) for text in result.stdout.splitlines()]


def made(path, magic):
    def check(folder, _):
        full = os.path.join(folder, path)
        if not os.path.exists(full):
            return f"{path} was not written"
        with open(full, "rb") as f:
            return None if f.read(len(magic)) == magic else f"{path} is not what it should be"
    return check


REPLAY = ["--headless", "--replay", "win.replay"]
VIDEO = REPLAY + ["--video", "clip.gif"]
SHOT = ["--shot-at", "5", "s.png"]
NEEDS_A_VALUE = ["--profile", "--script", "--record", "--replay", "--kept-play", "--video",
                 "--from", "--to", "--scale", "--window-scale", "--dump-every"]
TAKES_TEXT = ["--profile", "--script", "--record", "--replay", "--kept-play", "--video", "--from",
              "--to"]
ONCE_ONLY = [(name, "x") for name in TAKES_TEXT] + [("--scale", "2")]

LINES = [
    # What the program answers and ends on.
    Line("help", ["--help"], stdout=HELP),
    Line("help, short", ["-h"], stdout=HELP),
    Line("help first, then anything", ["--help", "--frobnicate", "--scale", "9"], stdout=HELP),
    Line("help after a good option", ["--headless", "--help"], stdout=HELP),
    Line("version", ["--version"], stdout=None,
         check=lambda folder, r: None if r.stdout == f"korvanix {VERSION}\n" else r.stdout),
    Line("version first, then help", ["--version", "--help"], stdout=None,
         check=lambda folder, r: None if r.stdout == f"korvanix {VERSION}\n" else r.stdout),
    Line("plays, none kept", ["--plays"],
         stdout="no play is kept in {folder}/state/korvanix/plays yet\n"),
]

LINES += usage(
    # Words that are no option of ours, CLI-style spellings included.
    ("unknown option", ["--frobnicate"], "unknown option: --frobnicate"),
    ("a bare word", ["frobnicate"], "unknown option: frobnicate"),
    ("a lone dash", ["-"], "unknown option: -"),
    ("the end-of-options mark", ["--"], "unknown option: --"),
    ("the end-of-options mark before a good line", ["--", "--headless", "--script", "x"],
     "unknown option: --"),
    ("an empty word", [""], "unknown option: "),
    ("a value after =", ["--profile=p.sav"], "unknown option: --profile=p.sav"),
    ("a flag given a value", ["--headless=1"], "unknown option: --headless=1"),
    ("short flags run together", ["-hx"], "unknown option: -hx"),
    ("a single dash long name", ["-help"], "unknown option: -help"),
    ("upper case", ["--HELP"], "unknown option: --HELP"),
    ("a prefix of an option", ["--hel"], "unknown option: --hel"),
    ("a short name we do not have", ["-v"], "unknown option: -v"),
    ("an unknown option before help", ["--frobnicate", "--help"], "unknown option: --frobnicate"),
    ("an unknown option before plays", ["--frobnicate", "--plays"],
     "unknown option: --frobnicate"),
    ("a word after a whole line", ["--headless", "--script", "play.script", "extra"],
     "unknown option: extra"),
    ("a control character is shown escaped", ["--x\n\x1b[2J"], "unknown option: --x\\x0a\\x1b[2J"),
    # Values taken whatever they look like.
    ("a value that looks like an option", ["--headless", "--profile", "--help"],
     "--headless needs --script FILE"),
    ("a value that looks like help, then an error", ["--script", "-h", "--scale", "0"],
     "--scale needs a whole number from 1 to 8, not: 0"),
    # Missing values.
    *[(f"missing value after {name}", ["--headless", name], f"missing value after: {name}")
      for name in NEEDS_A_VALUE],
    ("shot-at with nothing", REPLAY + ["--shot-at"], "--shot-at needs: TIME OUT.png"),
    ("shot-at with one value", REPLAY + ["--shot-at", "5"], "--shot-at needs: TIME OUT.png"),
    # Given twice; the numbers for the window and the dumps may be given again.
    *[(f"{name} twice", [name, value, name, value], f"given twice: {name}")
      for name, value in ONCE_ONLY],
    ("shot-at twice", REPLAY + SHOT + SHOT, "given twice: --shot-at"),
    ("window-scale again, last one counts", ["--window-scale", "99x", "--window-scale", "2"],
     "--window-scale needs a whole number from 1 to 16, not: 99x"),
    ("window-scale twice is no error", ["--headless", "--window-scale", "2", "--window-scale", "3"],
     "--window-scale has no meaning with: --headless"),
    ("dump-every twice is no error", ["--dump-every", "2", "--dump-every", "3"],
     "--dump-every needs: --headless --replay"),
    # Empty values.
    *[(f"empty {name}", [name, ""], f"empty value for: {name}") for name in TAKES_TEXT],
    ("empty shot moment", REPLAY + ["--shot-at", "", "s.png"], "empty value for: --shot-at"),
    ("empty shot file", REPLAY + ["--shot-at", "5", ""], "empty value for: --shot-at"),
    # Numbers out of range or not written plainly.
    *[(f"window-scale {value!r}", ["--window-scale", value],
       f"--window-scale needs a whole number from 1 to 16, not: {value}")
      for value in ["0", "17", "99", "100", "05", "+5", "-1", " 5", "5 ", "1x", "0x10", "1e1", ""]],
    *[(f"scale {value!r}", ["--scale", value],
       f"--scale needs a whole number from 1 to 8, not: {value}")
      for value in ["0", "9", "10", "+2", "2 ", "02", "-1", "two", ""]],
    *[(f"dump-every {value!r}", ["--dump-every", value],
       f"--dump-every needs a number of passes from 1, not: {value}")
      for value in ["0", "000", "-1", "+1", " 1", "1x", "1.5", "18446744073709551616", ""]],
    # Numbers in range: the option is taken, and a later rule speaks.
    *[(f"window-scale {value} is taken", ["--headless", "--window-scale", value],
       "--window-scale has no meaning with: --headless") for value in ["1", "9", "10", "16"]],
    *[(f"scale {value} is taken", ["--scale", value],
       "--from, --to, --scale and --lossless go with: --video") for value in ["1", "8"]],
    *[(f"dump-every {value} is taken", ["--dump-every", value],
       "--dump-every needs: --headless --replay")
      for value in ["1", "007", "18446744073709551615"]],
    # The first error on the line is the one told.
    ("a bad number before an unknown option", ["--scale", "9", "--frobnicate"],
     "--scale needs a whole number from 1 to 8, not: 9"),
    ("an unknown option before a bad number", ["--frobnicate", "--scale", "9"],
     "unknown option: --frobnicate"),
    ("a bad number before help", ["--window-scale", "0", "--help"],
     "--window-scale needs a whole number from 1 to 16, not: 0"),
    ("a missing value after a bad number", ["--dump-every", "x", "--profile"],
     "--dump-every needs a number of passes from 1, not: x"),
    ("a conflict before an unknown option", ["--fullscreen", "--windowed", "--frobnicate"],
     "--fullscreen and --windowed together"),
    ("twice before a rule", ["--headless", "--script", "a", "--script", "b", "--fullscreen"],
     "given twice: --script"),
    # Window options.
    ("fullscreen and windowed", ["--fullscreen", "--windowed"],
     "--fullscreen and --windowed together"),
    ("windowed and fullscreen", ["--windowed", "--fullscreen"],
     "--fullscreen and --windowed together"),
    ("fullscreen headless", ["--headless", "--script", "play.script", "--fullscreen"],
     "--fullscreen has no meaning with: --headless"),
    ("fullscreen twice, headless", ["--fullscreen", "--fullscreen", "--headless"],
     "--fullscreen has no meaning with: --headless"),
    ("windowed headless", ["--windowed", "--headless"],
     "--windowed has no meaning with: --headless"),
    ("window-scale headless", REPLAY + ["--window-scale", "2"],
     "--window-scale has no meaning with: --headless"),
    # What needs what, in the order the rules are taken.
    ("record and replay in the window", ["--record", "r.replay", "--replay", "win.replay"],
     "--record and --replay together need: --headless"),
    ("dump-every in the window", ["--replay", "win.replay", "--dump-every", "5"],
     "--dump-every needs: --headless --replay"),
    ("dump-every with a script", ["--headless", "--script", "play.script", "--dump-every", "5"],
     "--dump-every needs: --headless --replay"),
    ("kept-play in the window", ["--kept-play", "k.replay"],
     "--kept-play needs: --headless --script"),
    ("kept-play without a script", ["--headless", "--kept-play", "k.replay"],
     "--kept-play needs: --headless --script"),
    ("kept-play with a replay", REPLAY + ["--script", "play.script", "--kept-play", "k.replay"],
     "--kept-play needs: --headless --script"),
    *[(f"{name} without --video", REPLAY + args,
       "--from, --to, --scale and --lossless go with: --video")
      for name, args in [("from", ["--from", "1"]), ("to", ["--to", "2"]),
                         ("scale", ["--scale", "2"]), ("lossless", ["--lossless"])]],
    ("video in the window", ["--replay", "win.replay", "--video", "clip.gif"],
     "--video needs: --headless --replay FILE"),
    ("video without a replay", ["--headless", "--video", "clip.gif"],
     "--video needs: --headless --replay FILE"),
    ("shot in the window", ["--replay", "win.replay"] + SHOT,
     "--shot-at needs: --headless --replay FILE"),
    ("shot without a replay", ["--headless", "--script", "play.script"] + SHOT,
     "--shot-at needs: --headless --replay FILE"),
    ("video and shot", VIDEO + SHOT, "--video and --shot-at are two runs, not: one"),
    *[(f"video with {name}", VIDEO + [name, value],
       "--video takes no: --script, --profile, --record or --dump-every")
      for name, value in [("--script", "play.script"), ("--profile", "p.sav"),
                          ("--record", "r.replay"), ("--dump-every", "5")]],
    ("shot with a profile", REPLAY + SHOT + ["--profile", "p.sav"],
     "--shot-at takes no: --script, --profile, --record or --dump-every"),
    ("record with a script", ["--headless", "--script", "play.script", "--record", "r.replay"],
     "--record is for the window, not: --headless"),
    ("a replay in the window with a profile", ["--replay", "win.replay", "--profile", "p.sav"],
     "a replay brings its own profile: no: --profile"),
    ("headless alone", ["--headless"], "--headless needs --script FILE"),
    ("headless with a profile only", ["--headless", "--profile", "p.sav"],
     "--headless needs --script FILE"),
    ("script in the window", ["--script", "play.script"], "--script needs: --headless"),
    ("plays and more", ["--plays", "--headless"], "nothing else goes with: --plays"),
    ("more and plays", ["--headless", "--plays"], "nothing else goes with: --plays"),
    ("plays and help", ["--plays", "--help"], "nothing else goes with: --plays"),
)

LINES += [
    # A kept play by name: looked for before the rules between options.
    Line("the last play, none kept", ["--replay", "last"], 1, stderr=NO_PLAY_KEPT),
    Line("the best play, none kept", ["--headless", "--replay", "best"], 1, stderr=NO_PLAY_KEPT),
    Line("a play by number, none kept", ["--replay", "3"], 1, stderr=NO_PLAY_KEPT),
    Line("a kept play is looked for before the rules", ["--replay", "last", "--record", "r.replay"],
         1, stderr=NO_PLAY_KEPT),
    Line("a file named last is the file", ["--headless", "--replay", "last"],
         stderr=REPLAYED.replace("win.replay", "last"), files={"last": "win.replay"}),
    Line("a word that names no kept play is a file", ["--headless", "--replay", "lastest"], 1,
         stderr="korvanix: lastest: cannot read the replay: No such file or directory\n"),
    # Headless runs that go through.
    Line("a session script", ["--headless", "--script", "play.script", "--profile", "p.sav"],
         stdout=None, check=lambda folder, r: None if [d["passes"] for d in dumps(r)] == [1]
         else r.stdout),
    Line("a session script from standard input", ["--headless", "--script", "-", "--profile",
                                                   "p.sav"],
         stdout=None, stdin="pass\npass\ndump\n",
         check=lambda folder, r: None if [d["passes"] for d in dumps(r)] == [2] else r.stdout),
    Line("a session script keeping its play",
         ["--headless", "--kept-play", "k.replay", "--script", "play.script", "--profile", "p.sav"],
         stdout=None),
    Line("a replay", REPLAY, stderr=REPLAYED),
    Line("a replay with options in another order", ["--replay", "win.replay", "--headless"],
         stderr=REPLAYED),
    Line("a replay with a dump every 1000 passes", REPLAY + ["--dump-every", "1000"], stdout=None,
         stderr=REPLAYED,
         check=lambda folder, r: None if [d["passes"] for d in dumps(r)] == [1000, 2000, 2746]
         else r.stdout[:200]),
    Line("a replay with its own look script", REPLAY + ["--script", "play.script"], stdout=None,
         stderr=REPLAYED),
    Line("a replay written again", REPLAY + ["--record", "again.replay"], stderr=REPLAYED,
         check=made("again.replay", b"")),
    Line("a value that looks like an option is a file", REPLAY + ["--record", "--lossless"],
         stderr=REPLAYED, check=made("--lossless", b"")),
    *[Line(f"a shot at {moment}", REPLAY + ["--shot-at", moment, "s.png"],
           check=made("s.png", b"\x89PNG")) for moment in ["5", "0:05", "#10", "2.5"]],
    Line("a short moving picture", VIDEO + ["--from", "1", "--to", "#100", "--scale", "1"],
         check=made("clip.gif", b"GIF89a")),
    # Times the exporter refuses.
    *[Line(f"{what} {value!r}", REPLAY + args, 2,
           stderr=f"korvanix: win.replay: {what}: {TIME_FORMS} {value}\n")
      for what, value, args in [
          ("--shot-at", "soon", ["--shot-at", "soon", "s.png"]),
          ("--shot-at", "1:75", ["--shot-at", "1:75", "s.png"]),
          ("--to", "1:2:3", ["--video", "clip.gif", "--to", "1:2:3"])]],
    Line("a pass that is no number", VIDEO + ["--from", "#x"], 2,
         stderr="korvanix: win.replay: --from: a pass is #P, P a whole number, not #x\n"),
    Line("a pass that is not in the play", VIDEO + ["--from", "#0"], 2,
         stderr="korvanix: win.replay: --from: the play has passes 1 to 2746, not #0\n"),
]


def first_difference(said, wanted):
    said_lines, wanted_lines = said.splitlines(True), wanted.splitlines(True)
    for number, (one, other) in enumerate(zip(said_lines, wanted_lines), 1):
        if one != other:
            return f"line {number} is {one!r}, not {other!r}"
    return f"{len(said_lines)} lines, not {len(wanted_lines)} (ending {said[-80:]!r})"


def run_line(line):
    folder = tempfile.mkdtemp(prefix="korvanix-command-line-")
    try:
        shutil.copy(os.path.join(REPLAYS, "win.replay"), folder)
        for name, fixture in line.files.items():
            shutil.copy(os.path.join(REPLAYS, fixture), os.path.join(folder, name))
        with open(os.path.join(folder, "play.script"), "w", encoding="utf-8") as f:
            f.write("pass\ndump\n")
        env = dict(os.environ)
        for name in ("DISPLAY", "WAYLAND_DISPLAY"):
            env.pop(name, None)
        env.update({"HOME": folder, "XDG_DATA_HOME": os.path.join(folder, "data"),
                    "XDG_STATE_HOME": os.path.join(folder, "state"),
                    "XDG_CONFIG_HOME": os.path.join(folder, "config")})
        result = subprocess.run([BINARY] + line.args, cwd=folder, env=env, input=line.stdin,
                                capture_output=True, text=True, timeout=60)
        problems = []
        if result.returncode != line.status:
            problems.append(f"status {result.returncode}, not {line.status}")
        for stream, wanted in (("stdout", line.stdout), ("stderr", line.stderr)):
            said = getattr(result, stream)
            if wanted is not None and said != wanted.replace("{folder}", folder):
                problems.append(f"{stream}: {first_difference(said, wanted)}")
        if line.check is not None:
            problem = line.check(folder, result)
            if problem:
                problems.append(problem)
        return problems
    finally:
        shutil.rmtree(folder)


def main():
    global BINARY, VERSION
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    BINARY, VERSION = os.path.abspath(sys.argv[1]), sys.argv[2]
    names = [line.name for line in LINES]
    duplicates = sorted({name for name in names if names.count(name) > 1})
    if duplicates:
        print(f"FAILED: lines named twice: {duplicates}", file=sys.stderr)
        return 1
    failed = 0
    for line in LINES:
        problems = run_line(line)
        if problems:
            failed += 1
            print(f"FAIL  {line.name}: {line.args!r}: " + "; ".join(problems))
    print(f"{len(LINES) - failed} lines as they were, {failed} not")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
