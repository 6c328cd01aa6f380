#!/usr/bin/python3
"""Checks the committed background loop: its format, length, level and seam.

Run from anywhere: /usr/bin/python3 tests/test_sound.py
"""

import math
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import wave

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))
SOUND = os.path.join(ROOT, "res", "sound", "testsound.wav")
MAKER = os.path.join(ROOT, "tools", "make_sound.py")
FULL_SCALE = 32768.0


class BackgroundLoopTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with wave.open(SOUND, "rb") as loop:
            cls.channels = loop.getnchannels()
            cls.sample_width = loop.getsampwidth()
            cls.rate = loop.getframerate()
            cls.compression = loop.getcomptype()
            count = loop.getnframes()
            frames = loop.readframes(count)
        cls.samples = struct.unpack("<%dh" % count, frames) if cls.sample_width == 2 else ()

    def test_format_is_16_bit_mono_pcm_at_22050(self):
        self.assertEqual(
            (self.channels, self.sample_width, self.rate, self.compression), (1, 2, 22050, "NONE")
        )

    def test_file_stays_small(self):
        self.assertLess(os.path.getsize(SOUND), 1_300_000)

    def test_duration_is_10_to_30_seconds(self):
        seconds = len(self.samples) / self.rate
        self.assertGreaterEqual(seconds, 10.0)
        self.assertLessEqual(seconds, 30.0)

    def test_level_is_quiet_but_audible(self):
        peak = max(abs(s) for s in self.samples)
        peak_db = 20.0 * math.log10(peak / FULL_SCALE)
        rms = math.sqrt(sum(s * s for s in self.samples) / len(self.samples))
        rms_db = 20.0 * math.log10(rms / FULL_SCALE)
        self.assertLessEqual(peak_db, -12.0)
        self.assertGreater(rms_db, -45.0, "the loop is close to silence")

    def test_no_dc_offset(self):
        mean = sum(self.samples) / len(self.samples)
        self.assertLess(abs(mean), 0.002 * FULL_SCALE)

    def test_seam_is_no_rougher_than_the_loop_itself(self):
        s = self.samples
        n = len(s)
        steps = [abs(s[i + 1] - s[i]) for i in range(n - 1)]
        self.assertLessEqual(abs(s[0] - s[-1]), max(steps), "the loop clicks at its seam")
        # A jump in level passes the first test if the music is busy there; a
        # kink in the curve does not pass this one. Second differences across
        # the seam must look like those inside the loop.
        bends = [abs(s[i + 1] - 2 * s[i] + s[i - 1]) for i in range(1, n - 1)]
        seam_bends = [abs(s[0] - 2 * s[-1] + s[-2]), abs(s[1] - 2 * s[0] + s[-1])]
        self.assertLessEqual(max(seam_bends), max(bends), "the loop bends sharply at its seam")

    def test_committed_file_matches_a_fresh_render(self):
        result = subprocess.run(
            [sys.executable, MAKER, "--check", "--out", SOUND], capture_output=True, text=True
        )
        self.assertEqual(result.returncode, 0, result.stderr)


class MakerCheckOptionTest(unittest.TestCase):
    def test_check_fails_on_a_different_file(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "other.wav")
            with open(SOUND, "rb") as source:
                data = bytearray(source.read())
            data[-1] ^= 0x01  # one bit of the last sample
            with open(path, "wb") as out:
                out.write(data)
            result = subprocess.run(
                [sys.executable, MAKER, "--check", "--out", path], capture_output=True, text=True
            )
        self.assertEqual(result.returncode, 1)
        self.assertIn("differs", result.stderr)


if __name__ == "__main__":
    unittest.main()
