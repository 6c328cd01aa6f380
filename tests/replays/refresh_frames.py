#!/usr/bin/python3
"""Brings the recorded last frame of replays up to date after the page art
changed: a replay's end line holds a digest of its last frame, and a text
digest over everything before it. Nothing else is touched, so each file
keeps its format version; a file whose play parts anywhere but in its last
frame is left as it was.

    refresh_frames.py KORVANIX REPLAY...

KORVANIX is the built program (build/release/korvanix).
"""

import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from read_replay import fnv1a  # noqa: E402

END = re.compile(r"^(end \S+ passes \d+ dump \S+ profile (?:\"(?:[^\"\\]|\\.)*\"|none) frame )"
                 r"([0-9a-f]{16}|none)( text )[0-9a-f]{16}$")
# What the program says when only the last frame differs.
FRAME_ONLY = re.compile(r": the final frame differs \(the frame drawn: ([0-9a-f]{16}|none), recorded: ")


def replay(korvanix, path):
    run = subprocess.run([korvanix, "--headless", "--replay", path], capture_output=True, text=True)
    return run.returncode, run.stderr.strip()


def refresh(korvanix, path):
    """A line on what was done; the second value is False where the file
    could not be brought up to date."""
    status, said = replay(korvanix, path)
    if status == 0:
        return f"{path}: up to date", True
    drawn = FRAME_ONLY.search(said) if status == 3 else None
    if not drawn:
        return f"{path}: parts for more than its last frame, so left as it was: {said}", False
    with open(path, "rb") as source:
        text = source.read().decode("ascii")
    body, _, last = text.rstrip("\n").rpartition("\n")
    body += "\n"
    end = END.match(last)
    if not end:
        return f"{path}: an end line this tool cannot read, so left as it was", False
    refreshed = f"{body}{end.group(1)}{drawn.group(1)}{end.group(3)}{fnv1a(body.encode('ascii')):016x}\n"
    with tempfile.TemporaryDirectory() as folder:
        candidate = os.path.join(folder, os.path.basename(path))
        with open(candidate, "w", encoding="ascii", newline="\n") as out:
            out.write(refreshed)
        status, said = replay(korvanix, candidate)
        if status != 0:
            return f"{path}: still parts with the new last frame, so left as it was: {said}", False
        os.replace(candidate, path)
    return f"{path}: last frame {end.group(2)} -> {drawn.group(1)}", True


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    korvanix = os.path.abspath(argv[1])
    status = 0
    for path in argv[2:]:
        line, done = refresh(korvanix, path)
        print(line)
        status |= 0 if done else 1
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
