#!/usr/bin/python3
"""Holds res/art.hpp to the art: a replay names the art its frames were
drawn with, and compares its last frame only under that art. A change to a
page, the font, the layout or a golden frame (where the board's drawing
shows) must raise ART_VERSION, or an old play would part on its last
frame as if its rules had changed, and a new one would pass on a frame
that no longer holds.

    /usr/bin/python3 tests/test_art_version.py      (from the repo root)
"""

import glob
import os
import re
import sys
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))

from replay_digests import FNV_OFFSET, fnv1a  # noqa: E402  the replays' digest, ART_DIGEST's too


def art_files():
    files = sorted(glob.glob(os.path.join(ROOT, "res", "pages", "*.bmp")))
    files += [os.path.join(ROOT, "res", "font", "font_data.cpp"),
              os.path.join(ROOT, "res", "layout.json")]
    files += sorted(glob.glob(os.path.join(ROOT, "tests", "sessions", "golden", "*.png")))
    return files


def art_digest():
    value = FNV_OFFSET
    for path in art_files():
        # The name too, so a file moved from one role to another counts.
        with open(path, "rb") as f:
            value = fnv1a(os.path.relpath(path, ROOT).encode() + b"\0" + f.read(), value)
    return value


def declared():
    with open(os.path.join(ROOT, "res", "art.hpp"), encoding="utf-8") as f:
        text = f.read()
    version = int(re.search(r"ART_VERSION = (\d+);", text).group(1))
    digest = int(re.search(r"ART_DIGEST = 0x([0-9a-fA-F]+);", text).group(1), 16)
    return version, digest


class ArtVersionTest(unittest.TestCase):
    def test_the_art_is_the_one_declared(self):
        version, digest = declared()
        actual = art_digest()
        self.assertEqual(
            digest, actual,
            f"the art changed: raise ART_VERSION in res/art.hpp to {version + 1}, say what "
            f"changed in its comment, and set ART_DIGEST = 0x{actual:016x}")


if __name__ == "__main__":
    if sys.argv[1:] == ["--digest"]:
        print(f"0x{art_digest():016x}")
    else:
        unittest.main()
