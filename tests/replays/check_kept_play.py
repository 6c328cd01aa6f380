#!/usr/bin/python3
"""The kept play, headless: a play closed in one run comes back in the next
exactly as it was, EXIT or a lost play ends it, and a kept play that is
damaged, foreign or no longer fits the standing is moved aside unread by
the game, which starts at the title.

    check_kept_play.py KORVANIX

Every run is `korvanix --headless --script S --profile P --kept-play K`,
each in a folder of its own.
"""

import json
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "support"))

from replay_digests import reseal  # noqa: E402

PROFILE = "12\n3\n456\n2\n78\n"
LOGIN, LOGOUT, HACK, XFER, TRASH, BNC = "20 173", "60 173", "100 173", "140 173", "180 173", \
    "220 173"
EXIT = "217 310"
SLOT0, SLOT1 = "5 35", "29 25"
TITLE_QUIT = "120 165"


def tap(where):
    return f"tap {where}\npass\n"


# A play with a crack running, a transfer made and a bounced link, then one
# second host cracking when the window goes.
FIRST = (tap("5 5") + tap(SLOT0) + tap(HACK) + "step 500 16\n" + tap(LOGIN) + tap(XFER)
         + "step 10 1001\n" + tap(LOGOUT) + "step 43 1000\n" + tap(SLOT0) + tap(BNC)
         + tap(SLOT1) + tap(HACK) + "step 3 1000\n")
# What the next run does with it: the crack ends, a transfer, a trash.
SECOND = "step 10 1000\n" + tap(LOGIN) + tap(XFER) + "step 2 1000\n" + tap(LOGOUT)
CLOSE = "dump\nclose\npass 3\n"

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print(f"FAILED: {message}", file=sys.stderr)
    return condition


class Folder:
    """A run's folder: the profile, the kept play, the scripts."""

    def __init__(self, root, name):
        self.path = os.path.join(root, name)
        os.makedirs(self.path)
        self.profile = os.path.join(self.path, "p.sav")
        self.kept = os.path.join(self.path, "kept.replay")
        self.runs = 0

    def write_profile(self, text=PROFILE):
        with open(self.profile, "w") as f:
            f.write(text)

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()

    def run(self, script, kept=True):
        self.runs += 1
        name = os.path.join(self.path, f"run{self.runs}.script")
        with open(name, "w") as f:
            f.write(script)
        args = [BINARY, "--headless", "--script", name, "--profile", self.profile]
        if kept:
            args += ["--kept-play", self.kept]
        result = subprocess.run(args, capture_output=True, text=True, timeout=120)
        dumps = [json.loads(line) for line in result.stdout.splitlines()]
        return result.returncode, dumps, result.stderr


def differing(a, b):
    return {k: (a.get(k), b.get(k)) for k in set(a) | set(b) if a.get(k) != b.get(k)}


def round_trip(root):
    """Closed, resumed, closed again, resumed, left by EXIT: the same play as
    one run that was never closed, and one replay through all its parts."""
    whole = Folder(root, "whole")
    whole.write_profile()
    status, unbroken, stderr = whole.run(FIRST + "dump\n" + SECOND + "dump\n" + tap(EXIT)
                                         + "dump\n", kept=False)
    check(status == 0 and stderr == "", f"the unbroken play: status {status}, {stderr!r}")

    split = Folder(root, "split")
    split.write_profile()
    status, dumps, stderr = split.run(FIRST + CLOSE)
    check(status == 0 and stderr == "", f"first part: status {status}, {stderr!r}")
    if not check(os.path.isfile(split.kept), "closing in a play kept nothing"):
        return
    check(dumps[0]["commandState"] != 0 and dumps[0]["bounceCount"] == 1,
          f"the play closed has no crack running or no link: {dumps[0]}")
    check(split.read(split.profile) == PROFILE.encode(), "closing changed the standing")
    first_kept = split.read(split.kept)

    status, resumed, stderr = split.run("dump\n" + SECOND + CLOSE)
    check(status == 0 and stderr == "", f"second part: status {status}, {stderr!r}")
    # Field for field: no field is the run's own, the clock included.
    check(resumed[0] == dumps[0], f"resumed, the state differs: {differing(dumps[0], resumed[0])}")
    check(resumed[0] == unbroken[0], "the state at the close differs from the unbroken play's")
    check(resumed[1] == unbroken[1],
          f"after the second part: {differing(unbroken[1], resumed[1])}")
    # One replay through both parts, which passes through the state kept.
    check(first_kept.split(b"\n")[:2] == split.read(split.kept).split(b"\n")[:2],
          "the second kept play does not start where the first did")
    result = subprocess.run([BINARY, "--headless", "--replay", split.kept, "--script", "-"],
                            input=f"pass {dumps[0]['passes']}\ndump\n", capture_output=True,
                            text=True, timeout=120)
    check(result.returncode == 0, f"both parts do not replay as one: {result.stderr}")
    check(json.loads(result.stdout.splitlines()[0]) == dumps[0],
          "the replay of both parts does not pass through the state kept")

    # EXIT, then the next play of the same run, closed: it is kept as the
    # whole run so far, the EXIT's save inside it, and comes back over the
    # standing that EXIT wrote.
    status, last, stderr = split.run(tap(EXIT) + "dump\n" + "pass 5\n" + tap("5 5")
                                     + "step 200 16\n" + CLOSE)
    check(status == 0 and stderr == "", f"third part: status {status}, {stderr!r}")
    check(last[0] == unbroken[2], f"after EXIT: {differing(unbroken[2], last[0])}")
    check(split.read(split.profile) == whole.read(whole.profile),
          "EXIT saved another standing than the unbroken play's")
    check(os.path.isfile(split.kept), "the next play was not kept")
    saved = split.read(split.profile)
    status, resumed, stderr = split.run("dump\n" + tap(EXIT))
    check(status == 0 and stderr == "" and resumed and resumed[0] == last[1],
          f"a play kept after an EXIT did not come back: {stderr!r}")
    check(not os.path.exists(split.kept), "EXIT left the kept play")
    check(split.read(split.profile) != saved, "the last EXIT saved nothing")
    print("closed and resumed twice: the same play as one unbroken run, one replay; EXIT ends "
          "it, and the next play comes back over the standing it saved")


def ends(root):
    """Only a play in progress is kept; a lost play ends it; a run that is
    killed keeps what the last half minute of play brought up to date."""
    folder = Folder(root, "title")
    folder.write_profile()
    status, _, stderr = folder.run("pass 2\nclose\npass 3\n")
    check(status == 0 and not os.path.exists(folder.kept), f"closing on the title kept: {stderr}")
    status, _, stderr = folder.run(tap(TITLE_QUIT))
    check(status == 0 and not os.path.exists(folder.kept), f"quitting the title kept: {stderr}")

    lost = Folder(root, "lost")
    lost.write_profile()
    # Logged in with the trace running when the window goes.
    status, _, _ = lost.run(tap("5 5") + tap(SLOT0) + tap(HACK) + "step 500 16\n" + tap(LOGIN)
                            + CLOSE)
    check(status == 0 and os.path.isfile(lost.kept), "the play to lose was not kept")
    status, dumps, stderr = lost.run("step 1400 16\ndump\n")
    check(status == 0 and dumps[0]["screenState"] == 2,
          f"the trace did not end the play: {dumps[0]['screenState']}")
    check(not os.path.exists(lost.kept), "a lost play left its kept play")
    check(lost.read(lost.profile) == b"0\n0\n100\n1\n0\n", "the lost play did not reset it")
    print("no play kept from the title; a lost play ends the kept one")

    killed = Folder(root, "killed")
    killed.write_profile()
    status, dumps, stderr = killed.run(tap("5 5") + "step 45 1000\ndump\n")
    check(status == 0 and os.path.isfile(killed.kept), "45 s of play kept nothing")
    status, resumed, stderr = killed.run("dump\n")
    check(status == 0 and resumed[0]["screenState"] == 1, f"not resumed: {stderr}")
    # Brought up to date after 30 s of play, not at the run's end.
    started = int(PROFILE.split()[4]) * 1000
    check(started + 30000 <= resumed[0]["clockMs"] < dumps[0]["clockMs"],
          f"the kept play stands at {resumed[0]['clockMs']} ms of {dumps[0]['clockMs']}")
    print(f"a run that ends without a close keeps its play at {resumed[0]['clockMs']} ms")

    # A standing the player made read-only: the EXIT before the kept play
    # could not save, and the play still comes back, its standing unsaved.
    readonly = Folder(root, "readonly")
    readonly.write_profile()
    os.chmod(readonly.profile, 0o444)
    status, dumps, stderr = readonly.run(tap("5 5") + "step 100 16\n" + tap(EXIT) + tap("5 5")
                                         + "step 100 16\n" + CLOSE)
    check(status == 0 and "profile not saved" in stderr, f"read-only: {status} {stderr!r}")
    status, resumed, stderr = readonly.run("dump\n")
    check(status == 0 and stderr == "" and resumed and resumed[0] == dumps[0],
          f"a play kept over a read-only standing did not come back: {stderr!r}")
    print("a play kept over a read-only standing comes back")


def refused_cases(root):
    """Each kept play that cannot be resumed: one line, moved aside, the
    title, the standing untouched."""
    source = Folder(root, "source")
    source.write_profile()
    source.run(tap("5 5") + tap(SLOT0) + tap(HACK) + "step 200 16\n" + CLOSE)
    good = source.read(source.kept)
    lines = good.split(b"\n")
    tapped = next(i for i, line in enumerate(lines) if re.match(rb"^(p tap|t \d+) ", line)
                  and i > 3)
    moved = list(lines)
    moved[tapped] = re.sub(rb"(\d+) (\d+)$", b"239 319", moved[tapped])
    edited = list(lines)
    edited[3] = edited[3] + b"0"
    finished = (b"korvanix-replay 2\nprofile \"12\\n3\\n456\\n2\\n78\\n\"\n"
                + b"n 1\nend finished passes 1 dump 0000000000000000 profile none frame none "
                + b"text 0000000000000000\n")

    def file_of(data):
        return lambda folder: open(folder.kept, "wb").write(data)

    def other_standing(folder):
        file_of(good)(folder)
        folder.write_profile("12\n3\n457\n2\n78\n")

    def fifo(folder):
        os.mkfifo(folder.kept)

    def no_permission(folder):
        file_of(good)(folder)
        os.chmod(folder.kept, 0)

    def older_aside(folder):
        file_of(good[:40])(folder)
        with open(folder.kept + ".damaged", "wb") as f:
            f.write(b"an older one\n")

    cases = [
        ("truncated", file_of(good[:len(good) // 2]), "damaged or from another version"),
        ("another format version", file_of(good.replace(b"korvanix-replay 4", b"korvanix-replay 9",
                                                        1)), "another version"),
        ("a changed line", file_of(b"\n".join(edited)), "damaged"),
        ("a standing saved since", other_standing, "is not the one it was kept with"),
        ("a play that parts", file_of(reseal(b"\n".join(moved))), "differs|parts"),
        ("a finished replay", file_of(reseal(finished)), "no play in progress"),
        ("a folder", lambda folder: os.mkdir(folder.kept), "is a folder"),
        ("a fifo", fifo, "not a regular file"),
        ("a link to nothing", lambda folder: os.symlink("nowhere", folder.kept), "cannot read"),
        ("an older one aside", older_aside, "damaged"),
    ]
    if os.geteuid() != 0:
        cases.append(("no permission to read", no_permission, "Permission denied"))
    for index, (what, make, reason) in enumerate(cases):
        folder = Folder(root, f"refused{index}")
        folder.write_profile()
        make(folder)
        standing = folder.read(folder.profile)
        # One set aside before stays as it was: this one takes the next number.
        older = os.path.lexists(folder.kept + ".damaged")
        before = (os.lstat(folder.kept).st_mode, None if not stat.S_ISREG(
            os.lstat(folder.kept).st_mode) else folder.read(folder.kept))
        try:
            status, dumps, stderr = folder.run("dump\n")
        except subprocess.TimeoutExpired:
            check(False, f"{what}: the run hangs")
            continue
        aside = folder.kept + (".damaged-2" if older else ".damaged")
        line = (rf"korvanix: the kept play {re.escape(folder.kept)} was not resumed: "
                rf".*({reason}).*; it is kept as {re.escape(aside)}\n")
        check(re.fullmatch(line, stderr) is not None, f"{what}: stderr is {stderr!r}")
        check(status == 0 and dumps and dumps[0]["screenState"] == 0 and dumps[0]["passes"] == 0,
              f"{what}: not at the title: status {status}, {dumps[:1]}")
        check(not os.path.lexists(folder.kept), f"{what}: the kept play is still there")
        if older:
            check(folder.read(folder.kept + ".damaged") == b"an older one\n",
                  f"{what}: the one set aside before was replaced")
        check(os.path.lexists(aside) and os.lstat(aside).st_mode == before[0] and
              (before[1] is None or folder.read(aside) == before[1]),
              f"{what}: not moved aside as it was")
        check(folder.read(folder.profile) == standing, f"{what}: the standing changed")
    print(f"{len(cases)} kept plays refused with their line, moved aside, the title shown")


def failed_save(root):
    """An EXIT whose save fails (the standing's folder refuses the new file,
    as a full disk would) keeps the kept play, says so and ends with status
    1; the next start brings the play back, and an EXIT that saves ends it."""
    if shutil.which("setpriv") is None and os.geteuid() == 0:
        print("SKIPPED: a failed save: root without setpriv")
        return
    user = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] \
        if os.geteuid() == 0 else []
    work = os.path.join(root, "failed")
    standing = os.path.join(work, "standing")
    os.makedirs(standing)
    profile = os.path.join(standing, "p.sav")
    kept = os.path.join(work, "kept.replay")
    with open(profile, "w") as f:
        f.write(PROFILE)
    if user:
        os.chmod(root, 0o755)
        for path in (work, standing, profile):
            os.chown(path, 65534, 65534)

    def run(script):
        name = os.path.join(work, "script")
        with open(name, "w") as f:
            f.write(script)
        os.chmod(name, 0o644)
        result = subprocess.run(user + [BINARY, "--headless", "--script", name, "--profile",
                                        profile, "--kept-play", kept],
                                capture_output=True, text=True, timeout=120)
        return result.returncode, [json.loads(line) for line in result.stdout.splitlines()], \
            result.stderr

    os.chmod(standing, 0o555)
    status, dumps, stderr = run(tap("5 5") + "step 45 1000\ndump\n" + tap(EXIT) + "dump\n")
    check(status == 1 and "profile not saved" in stderr
          and f"your standing could not be saved in {profile}; the play kept in {kept} comes "
              "back at the next start" in stderr,
          f"a failed save: status {status}, {stderr!r}")
    check(dumps[-1]["screenState"] == 0, "EXIT did not go to the title")
    check(os.path.isfile(kept), "the kept play was removed though the standing was not saved")
    with open(profile) as f:
        check(f.read() == PROFILE, "the standing changed")
    os.chmod(standing, 0o755)
    status, resumed, stderr = run("dump\n" + tap(EXIT) + "dump\n")
    check(status == 0 and stderr == "" and resumed[0]["screenState"] == 1
          and 78000 + 30000 <= resumed[0]["clockMs"] <= dumps[0]["clockMs"],
          f"the play did not come back: {status} {stderr!r} {resumed[:1]}")
    check(not os.path.exists(kept), "the kept play stayed after a save that landed")
    with open(profile) as f:
        saved = f.read().split()
    check(int(saved[4]) >= 108, f"the standing saved is {saved}")
    print("a failed save keeps the kept play, says so with status 1; the next start brings it back")


def headless_untouched(root):
    """Without --kept-play a run never looks at a kept play."""
    folder = Folder(root, "plain")
    folder.write_profile()
    with open(folder.kept, "wb") as f:
        f.write(b"not a replay\n")
    status, dumps, stderr = folder.run(tap("5 5") + "close\npass 3\n", kept=False)
    check(status == 0 and stderr == "" and folder.read(folder.kept) == b"not a replay\n",
          f"a run without --kept-play touched it: {stderr!r}")
    result = subprocess.run([BINARY, "--headless", "--kept-play", folder.kept], capture_output=True,
                            text=True, timeout=60)
    check(result.returncode == 2 and "--kept-play needs" in result.stderr,
          f"--kept-play without a script: {result.returncode} {result.stderr!r}")
    print("a run without --kept-play leaves a kept play alone")


def main():
    global BINARY
    BINARY = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory(prefix="korvanix-kept-") as root:
        round_trip(root)
        ends(root)
        refused_cases(root)
        failed_save(root)
        headless_untouched(root)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
