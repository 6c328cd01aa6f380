"""Running the game headless from a session script and reading what it left.

A case is one script, the profile it starts from, and what must hold
afterwards: the exit status, the dumps (each expected dict must be a subset
of the dump at the same index), the profile file, the shots.
"""
import contextlib
import json
import os
import re
import resource
import struct
import subprocess
import tempfile
import zlib
from dataclasses import dataclass, field
from typing import Callable, Optional

MISSING = object()


@dataclass
class Result:
    status: int
    stdout: str
    stderr: str
    dumps: list
    profile: object  # the profile's text, or MISSING
    folder: str

    def shot(self, name):
        return read_png(os.path.join(self.folder, name))


@dataclass
class Case:
    name: str
    script: str
    profile: object = MISSING  # text of the profile before the run
    status: int = 0
    stderr: Optional[str] = None  # a regular expression the whole stderr must match
    dumps: list = field(default_factory=list)
    profile_after: object = None  # None: not checked
    check: Optional[Callable[[Result], None]] = None
    args: Optional[list] = None  # other command-line words in place of the usual ones
    stdin: Optional[str] = None
    stdout_to: Optional[str] = None  # a file standard output goes to instead of a pipe
    stderr_to: Optional[str] = None  # the same for standard error (its text is then not checked)
    file_size_limit: Optional[int] = None  # RLIMIT_FSIZE in bytes for the run
    setup: Optional[Callable[[str], None]] = None  # prepares the run's folder


def run(binary, case, folder):
    profile = os.path.join(folder, "korvanixqd.sav")
    if case.profile is not MISSING:
        with open(profile, "w") as f:
            f.write(case.profile)
    script = os.path.join(folder, "play.script")
    with open(script, "w") as f:
        f.write(case.script)
    args = case.args if case.args is not None else [
        "--headless", "--script", "play.script", "--profile", profile]
    if case.setup is not None:
        case.setup(folder)
    limit = None
    if case.file_size_limit is not None:
        def limit():
            resource.setrlimit(resource.RLIMIT_FSIZE,
                               (case.file_size_limit, case.file_size_limit))
    with contextlib.ExitStack() as files:
        def output(path):
            if path is None:
                return subprocess.PIPE
            return files.enter_context(open(os.path.join(folder, path), "w"))
        proc = subprocess.run([binary] + args, cwd=folder, stdout=output(case.stdout_to),
                              stderr=output(case.stderr_to), text=True, input=case.stdin,
                              timeout=300, preexec_fn=limit)
    dumps = []
    if case.args is None and proc.stdout:
        for line in proc.stdout.splitlines():
            dumps.append(json.loads(line))
    text = MISSING
    if os.path.isfile(profile):
        with open(profile) as f:
            text = f.read()
    return Result(proc.returncode, proc.stdout or "", proc.stderr, dumps, text, folder)


def verify(case, result):
    """Raises AssertionError naming the first thing that differs."""
    assert result.status == case.status, (
        f"exit status {result.status}, expected {case.status}; stderr: {result.stderr!r}")
    if case.stderr is not None and case.stderr_to is None:
        assert re.fullmatch(case.stderr, result.stderr, re.S), f"stderr was {result.stderr!r}"
    elif case.status == 0 and case.stderr_to is None:
        assert result.stderr == "", f"unexpected stderr {result.stderr!r}"
    assert len(result.dumps) >= len(case.dumps), (
        f"{len(result.dumps)} dumps, expected at least {len(case.dumps)}")
    for index, expected in enumerate(case.dumps):
        dump = result.dumps[index]
        for key, value in expected.items():
            assert key in dump, f"dump {index}: no key {key!r}"
            assert dump[key] == value, f"dump {index}: {key} is {dump[key]!r}, expected {value!r}"
    if case.profile_after is not None:
        shown = "missing" if result.profile is MISSING else repr(result.profile)
        assert result.profile == case.profile_after, (
            f"profile after the run is {shown}, expected "
            f"{'missing' if case.profile_after is MISSING else repr(case.profile_after)}")
    if case.check is not None:
        case.check(result)


def run_case(binary, case):
    with tempfile.TemporaryDirectory(prefix="korvanix-session-") as folder:
        result = run(binary, case, folder)
        verify(case, result)


def expect(condition, message):
    """For checks written as one expression in a case table."""
    if not condition:
        raise AssertionError(message)


# --- Golden pictures -------------------------------------------------------

GOLDEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "golden")
UPDATE_GOLDEN = os.environ.get("KORVANIX_UPDATE_GOLDEN") == "1"


def matches_golden(shot_path, name):
    """The shot equals tests/sessions/golden/NAME.png pixel for pixel.

    With KORVANIX_UPDATE_GOLDEN=1 the golden picture is rewritten instead."""
    golden = os.path.join(GOLDEN, name + ".png")
    if UPDATE_GOLDEN:
        os.makedirs(GOLDEN, exist_ok=True)
        with open(shot_path, "rb") as source, open(golden, "wb") as target:
            target.write(source.read())
        return
    expect(os.path.exists(golden),
           f"no golden picture {golden}; make one with KORVANIX_UPDATE_GOLDEN=1")
    actual, expected = read_png(shot_path), read_png(golden)
    expect((actual.width, actual.height) == (expected.width, expected.height),
           f"{name}: size {actual.width}x{actual.height}, golden {expected.width}x{expected.height}")
    if actual.rgb != expected.rgb:
        for i in range(0, len(actual.rgb), 3):
            if actual.rgb[i:i + 3] != expected.rgb[i:i + 3]:
                x, y = (i // 3) % actual.width, (i // 3) // actual.width
                raise AssertionError(
                    f"{name}: first differing pixel at ({x}, {y}): {tuple(actual.rgb[i:i + 3])}, "
                    f"golden {tuple(expected.rgb[i:i + 3])} (refresh with KORVANIX_UPDATE_GOLDEN=1 "
                    "if the change is meant)")


# --- PNG reading, enough for the shots the runner writes --------------------

class Picture:
    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def at(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG"
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert (depth, colour, interlace) == (8, 2, 0), f"{path}: not 8-bit RGB, non-interlaced"
    raw = zlib.decompress(idat)
    stride = width * 3
    out = bytearray()
    previous = bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - 3] if i >= 3 else 0
            up = previous[i]
            corner = previous[i - 3] if i >= 3 else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                pred = left if pa <= pb and pa <= pc else (up if pb <= pc else corner)
                line[i] = (line[i] + pred) & 255
        out += line
        previous = line
    return Picture(width, height, bytes(out))
