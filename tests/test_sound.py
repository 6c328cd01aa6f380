#!/usr/bin/python3
"""Checks the committed background loop as a player hears it: the MP3
decoded, its format, length, level and the join where the loop repeats.

Run from anywhere: /usr/bin/python3 tests/test_sound.py

The decoder here is LAME's, which keeps the codec's delay: the checks hold
for a decoder that removes it and for one that does not.
"""

import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import wave

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))
SOUND = os.path.join(ROOT, "res", "sound", "testsound.mp3")
LAYOUT = os.path.join(ROOT, "res", "sound_loop.hpp")
MAKER = os.path.join(ROOT, "tools", "make_sound.py")
FULL_SCALE = 32768.0
# The most a decoder that keeps the codec's delay and padding adds.
DECODER_SLACK = 2 * 1152

sys.path.insert(0, os.path.join(ROOT, "tools"))
import make_sound  # noqa: E402


def layout():
    """The numbers the players read, from the header they include."""
    with open(LAYOUT, encoding="utf-8") as header:
        text = header.read()
    numbers = dict(re.findall(r"constexpr int (\w+) = (\d+);", text))
    name = re.search(r'SOUND_FILE_NAME = "([^"]+)"', text).group(1)
    return name, {key: int(value) for key, value in numbers.items()}


def mp3_header(data):
    """(version id, layer, channel mode, rate index) of the first frame."""
    at = 0
    if data[:3] == b"ID3":
        at = 10 + ((data[6] << 21) | (data[7] << 14) | (data[8] << 7) | data[9])
    while at + 4 <= len(data) and not (data[at] == 0xFF and data[at + 1] & 0xE0 == 0xE0):
        at += 1
    b1, b2, b3 = data[at + 1], data[at + 2], data[at + 3]
    return (b1 >> 3) & 3, (b1 >> 1) & 3, b3 >> 6, (b2 >> 2) & 3


def decode(path):
    with tempfile.TemporaryDirectory(prefix="korvanix-sound-test-") as folder:
        target = os.path.join(folder, "decoded.wav")
        subprocess.run(["lame", "--quiet", "--decode", path, target], check=True)
        with wave.open(target, "rb") as decoded:
            count = decoded.getnframes()
            return (
                decoded.getnchannels(),
                decoded.getframerate(),
                struct.unpack("<%dh" % count, decoded.readframes(count)),
            )


def relative_difference(samples, start, end, shift):
    """RMS of samples[i] - samples[i + shift] over [start, end), against the signal's RMS."""
    error = sum((samples[i] - samples[i + shift]) ** 2 for i in range(start, end))
    signal = sum(samples[i] ** 2 for i in range(start, end))
    return math.sqrt(error / signal)


@unittest.skipIf(shutil.which("lame") is None, "lame is missing (tools/install-deps test)")
class BackgroundLoopTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(SOUND, "rb") as sound:
            cls.data = sound.read()
        cls.name, cls.numbers = layout()
        cls.loop = cls.numbers["SOUND_LOOP_SAMPLES"]
        cls.channels, cls.rate, cls.samples = decode(SOUND)
        cls.seam_start = cls.numbers["SOUND_LOOP_START"]
        cls.seam_end = cls.seam_start + cls.loop

    def test_players_and_maker_agree_on_the_layout(self):
        self.assertEqual(self.name, os.path.basename(SOUND))
        self.assertEqual(
            (self.numbers["SOUND_RATE"], self.numbers["SOUND_FILE_SAMPLES"], self.loop),
            (
                make_sound.SAMPLE_RATE,
                make_sound.LOOP_SAMPLES + 2 * make_sound.LEAD_SAMPLES,
                make_sound.LOOP_SAMPLES,
            ),
        )
        # The start lies in the lead-in, clear of a decoder's delay.
        self.assertGreaterEqual(self.seam_start, make_sound.START_MARGIN)
        self.assertLessEqual(self.seam_start, 2 * make_sound.LEAD_SAMPLES - make_sound.START_MARGIN)

    def test_format_is_mpeg2_layer3_mono_22050_with_a_gapless_header(self):
        # Version 2 (MPEG-2), layer III, single channel, 22 050 Hz.
        self.assertEqual(mp3_header(self.data), (2, 1, 3, 0))
        # LAME's header in the first frame tells decoders what to cut.
        self.assertIn(self.data.find(b"Xing"), range(0, 64))
        self.assertEqual((self.channels, self.rate), (1, 22050))

    def test_file_is_a_small_download(self):
        self.assertLess(len(self.data), 120_000)

    def test_decoded_length_is_the_loop_and_its_edges(self):
        encoded = self.numbers["SOUND_FILE_SAMPLES"]
        self.assertGreaterEqual(len(self.samples), encoded)
        self.assertLessEqual(len(self.samples), encoded + DECODER_SLACK)
        seconds = self.loop / self.rate
        self.assertTrue(10.0 <= seconds <= 30.0, seconds)

    def test_level_is_normalised_without_clipping(self):
        body = self.samples[self.seam_start : self.seam_end]
        peak_db = 20.0 * math.log10(max(abs(s) for s in body) / FULL_SCALE)
        rms_db = 20.0 * math.log10(math.sqrt(sum(s * s for s in body) / len(body)) / FULL_SCALE)
        # About -1 dBFS: loud enough for a phone's speaker, never clipped by
        # the codec's overshoot.
        self.assertTrue(-2.0 <= peak_db <= -0.5, f"peak {peak_db:.2f} dBFS")
        self.assertGreater(rms_db, -20.0, "the loop is too quiet for a small speaker")

    def test_no_dc_offset(self):
        body = self.samples[self.seam_start : self.seam_end]
        self.assertLess(abs(sum(body) / len(body)), 0.002 * FULL_SCALE)

    def test_the_sound_repeats_after_exactly_one_loop(self):
        # Around the join, the decoded sound one loop later is the same up to
        # coding noise; one loop plus a few milliseconds later it is not.
        window = (self.seam_start - 1000, self.seam_start + 1000)
        self.assertGreaterEqual(window[0], 0)
        self.assertLess(relative_difference(self.samples, *window, self.loop), 0.3)
        self.assertGreater(relative_difference(self.samples, *window, self.loop + 37), 0.6)

    def test_join_is_no_rougher_than_the_loop_itself(self):
        s = self.samples
        start, end = self.seam_start, self.seam_end
        steps = [abs(s[i + 1] - s[i]) for i in range(start, end - 1)]
        self.assertLessEqual(abs(s[start] - s[end - 1]), max(steps), "the loop clicks at its join")
        # A jump in level passes the first test if the music is busy there; a
        # kink in the curve does not pass this one.
        bends = [abs(s[i + 1] - 2 * s[i] + s[i - 1]) for i in range(start + 1, end - 1)]
        join_bends = [
            abs(s[start] - 2 * s[end - 1] + s[end - 2]),
            abs(s[start + 1] - 2 * s[start] + s[end - 1]),
        ]
        self.assertLessEqual(max(join_bends), max(bends), "the loop bends sharply at its join")
        # And the two coded copies agree at the join to less than the loop's
        # typical step, so the codec's noise makes no click there either.
        mismatch = max(abs(s[start + k] - s[end + k]) for k in range(-8, 8))
        self.assertLess(mismatch, sorted(steps)[len(steps) // 2])

    def test_committed_file_matches_a_fresh_encoding(self):
        result = subprocess.run(
            [sys.executable, MAKER, "--check", "--out", SOUND], capture_output=True, text=True
        )
        self.assertEqual(result.returncode, 0, result.stderr)


class RenderedLoopTest(unittest.TestCase):
    """The loop before encoding: its last sample leads into its first."""

    def test_rendered_loop_is_periodic(self):
        frames = make_sound.render()
        s = struct.unpack("<%dh" % make_sound.LOOP_SAMPLES, frames)
        steps = [abs(s[i + 1] - s[i]) for i in range(len(s) - 1)]
        self.assertLessEqual(abs(s[0] - s[-1]), max(steps))
        edged = make_sound.with_lead(frames)
        lead = make_sound.LEAD_SAMPLES * 2
        self.assertEqual(edged[:lead], frames[-lead:])
        self.assertEqual(edged[-lead:], frames[:lead])


@unittest.skipIf(shutil.which("lame") is None, "lame is missing (tools/install-deps test)")
class MakerCheckOptionTest(unittest.TestCase):
    def test_check_fails_on_a_different_file(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "other.mp3")
            with open(SOUND, "rb") as source:
                data = bytearray(source.read())
            data[-1] ^= 0x01  # one bit of the last frame
            with open(path, "wb") as out:
                out.write(data)
            result = subprocess.run(
                [sys.executable, MAKER, "--check", "--out", path], capture_output=True, text=True
            )
        self.assertEqual(result.returncode, 1)
        self.assertIn("differs", result.stderr)


if __name__ == "__main__":
    unittest.main()
