#!/usr/bin/python3
"""The player's standing, end to end: a profile its owner cannot read is told
and left byte for byte; a second run on a profile in use is refused before it
runs, and the first one's saves all land; a killed run does not block the next.

    player_files.py KORVANIX
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile

NOBODY = 65534
LOGIN = "tap 5 5\npass\n"
EXIT = "tap 217 310\npass 2\n"
# One play of two seconds, left by EXIT (a save), and a dump of the standing.
PLAY = LOGIN + "step 125 16\n" + EXIT + "dump\n"
PLAYS = 10
# Far more than a pipe holds: a run writing them stops until they are read,
# and holds its profile meanwhile.
HOLDING_DUMPS = 2000


REPLAY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "replays", "win.replay")


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def run(binary, profile, script, *extra, user=None):
    command = [binary, "--headless", "--script", "-", "--profile", profile, *extra]
    if user is not None:
        command = ["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups", *command]
    return subprocess.run(command, input=script, capture_output=True, text=True, timeout=300)


def in_use_line(profile):
    return f"korvanix: {profile}: in use by another running korvanix\n"


class HoldingRun:
    """A run that has taken its profile and is stopped, its dumps unread."""

    def __init__(self, binary, folder, profile, tail=""):
        script = os.path.join(folder, "holding.script")
        with open(script, "w") as f:
            f.write("dump\n" * HOLDING_DUMPS + tail)
        self.process = subprocess.Popen(
            [binary, "--headless", "--script", script, "--profile", profile],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        # The first dump comes after start-up, which took the lock.
        check(self.process.stdout.readline().startswith("{"), "the holding run did not start")

    def finish(self):
        # Read on from the first line, not past it: communicate() would skip
        # what readline() already buffered. Stderr stays a line or two.
        out = self.process.stdout.read()
        err = self.process.stderr.read()
        return self.process.wait(timeout=300), out, err

    def kill(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGKILL)
        self.process.communicate()


def unreadable_profile_as_its_owner(binary, work):
    """A 0200 profile, its owner playing: told at the start and at EXIT; the
    file stays byte for byte as it was."""
    if shutil.which("setpriv") is None:
        print("SKIPPED: the unreadable profile as its owner: setpriv is missing")
        return
    user = None
    folder = os.path.join(work, "unreadable")
    os.makedirs(folder)
    profile = os.path.join(folder, "korvanixqd.sav")
    original = b"1234\n5\n678\n2\n3600\n"
    with open(profile, "wb") as f:
        f.write(original)
    os.chmod(profile, 0o200)
    if os.geteuid() == 0:
        user = NOBODY
        os.chown(profile, NOBODY, NOBODY)
        os.chmod(work, 0o755)
        os.chmod(folder, 0o755)
    result = run(binary, profile, "dump\n" + PLAY, user=user)
    check(result.returncode == 0, f"status {result.returncode}: {result.stderr!r}")
    told = f"korvanix: profile not saved: {profile}: cannot be read"
    check(result.stderr == f"{told} (it is left as it is)\n{told}\n",
          f"not told at the start and at EXIT: {result.stderr!r}")
    first = result.stdout.splitlines()[0]
    check('"savedScore":0,' in first and '"savedMoney":100,' in first,
          f"the start is not the defaults: {first}")
    with open(profile, "rb") as f:
        check(f.read() == original, "the unreadable profile was written over")
    status = os.stat(profile)
    check(status.st_mode & 0o7777 == 0o200, f"its mode is {status.st_mode:o}")
    if user is not None:
        check(status.st_uid == NOBODY, "its owner changed")
    print("a 0200 profile: the player is told at the start and at EXIT; the file is kept")


def second_run_is_refused(binary, work, replay):
    """While one run holds the profile, a second one (and a replay there) is
    refused with one line before it runs; the first one's saves all land."""
    folder = os.path.join(work, "shared")
    os.makedirs(folder)
    profile = os.path.join(folder, "korvanixqd.sav")
    first = HoldingRun(binary, folder, profile, tail=PLAY * PLAYS)
    try:
        second = run(binary, profile, PLAY * PLAYS)
        check(second.returncode == 1 and second.stdout == ""
              and second.stderr == in_use_line(profile),
              f"the second run: status {second.returncode}, stderr {second.stderr!r}")
        replayed = subprocess.run([binary, "--headless", "--replay", replay, "--profile", profile],
                                  capture_output=True, text=True, timeout=300)
        check(replayed.returncode == 1 and replayed.stderr == in_use_line(profile),
              f"the replay: status {replayed.returncode}, stderr {replayed.stderr!r}")
        status, out, err = first.finish()
    finally:
        first.kill()
    check(status == 0 and err == "", f"the first run: status {status}, stderr {err!r}")
    standings = [line for line in out.splitlines()[HOLDING_DUMPS - 1:]]
    check(len(standings) == PLAYS, f"{len(standings)} plays dumped")
    seconds = [int(line.split('"savedPlaySeconds":')[1].split(",")[0]) for line in standings]
    check(seconds[0] > 0 and seconds == [seconds[0] * (n + 1) for n in range(PLAYS)],
          f"the saved play time went {seconds}")
    with open(profile) as f:
        check(f.read().endswith(f"\n{seconds[-1]}\n"), "the last save is not in the file")
    print(f"a second run and a replay on a profile in use: refused with one line, status 1; "
          f"the first run's {PLAYS} saves all landed")


def killed_run_does_not_block(binary, work):
    """A killed run's lock is taken over by the next; a run that ends as it
    should leaves nothing beside the profile but the profile."""
    folder = os.path.join(work, "killed")
    os.makedirs(folder)
    profile = os.path.join(folder, "korvanixqd.sav")
    holder = HoldingRun(binary, folder, profile)
    holder.kill()
    os.remove(os.path.join(folder, "holding.script"))
    check(os.listdir(folder) == [".korvanixqd.sav.lock"], f"a killed run left {os.listdir(folder)}")
    after = run(binary, profile, PLAY)
    check(after.returncode == 0 and after.stderr == "",
          f"the run after a kill: status {after.returncode}, stderr {after.stderr!r}")
    check(os.path.isfile(profile), "the run after a kill saved nothing")
    check(os.listdir(folder) == ["korvanixqd.sav"], f"a run that ended left {os.listdir(folder)}")
    # A replay on a profile of its own, and a run that is refused, leave
    # nothing either.
    replayed = subprocess.run([binary, "--headless", "--replay", REPLAY, "--profile",
                               os.path.join(folder, "replayed.sav")], capture_output=True,
                              timeout=300)
    check(replayed.returncode == 0, f"the replay: {replayed.stderr!r}")
    check(sorted(os.listdir(folder)) == ["korvanixqd.sav", "replayed.sav"],
          f"a replay left {sorted(os.listdir(folder))}")
    print("a run killed while holding its profile does not block the next; "
          "one that ended leaves no lock")


def kept_play_over_the_profile(binary, work):
    """--kept-play naming the profile itself (or a link to it) is refused
    before anything runs: the standing stays as it was."""
    folder = os.path.join(work, "same")
    os.makedirs(folder)
    profile = os.path.join(folder, "korvanixqd.sav")
    standing = "12\n3\n456\n2\n78\n"
    with open(profile, "w") as f:
        f.write(standing)
    os.symlink(profile, os.path.join(folder, "link.sav"))
    for name, kept in (("the profile", profile), ("a link to it", os.path.join(folder, "link.sav")),
                       ("another name for it", os.path.join(folder, ".", "korvanixqd.sav"))):
        result = run(binary, profile, LOGIN + "step 60 16\nclose\npass 2\n", "--kept-play", kept)
        check(result.returncode == 2 and "--kept-play and the profile name one file" in result.stderr
              and result.stdout == "", f"{name}: status {result.returncode}, {result.stderr!r}")
        with open(profile) as f:
            check(f.read() == standing, f"{name}: the standing changed")
        check(not any(n.endswith(".damaged") for n in os.listdir(folder)),
              f"{name}: something was set aside: {os.listdir(folder)}")
    print("--kept-play over the profile is refused before anything runs")


def main():
    binary = os.path.abspath(sys.argv[1])
    replay = os.path.join(os.path.dirname(os.path.abspath(__file__)), "replays", "win.replay")
    work = tempfile.mkdtemp(prefix="korvanix-files-")
    try:
        unreadable_profile_as_its_owner(binary, work)
        second_run_is_refused(binary, work, replay)
        killed_run_does_not_block(binary, work)
        kept_play_over_the_profile(binary, work)
    except AssertionError as error:
        print(f"FAILED: {error}")
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
