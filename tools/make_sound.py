#!/usr/bin/python3
"""Writes the game's looping background sound, res/sound/testsound.mp3.

A quiet night-time console ambience: a low, slowly breathing drone whose
upper harmonics open and close like a swept filter, a faint airy hiss, and
soft data blips on a fixed pattern. Rendered as 16-bit mono at 22 050 Hz,
24 seconds, then encoded by LAME as a 32 kbit/s MP3 (about 94 KB): the one
compressed format that every browser's decodeAudioData takes, and one the
desktop decodes with libmpg123.

The file loops without a click: every part repeats exactly over the loop.
Each tone has a whole number of cycles in it (all frequencies are multiples
of 1/24 Hz), every slow movement completes whole turns, the hiss is filtered
round the loop as a ring, and a blip that would run past the end carries on
from the start. Sample N would therefore equal sample 0.

An MP3 decoder adds a delay at the front and padding at the end, and not
every decoder removes them. So the file holds the loop with a lead-in (the
loop's last LEAD_SAMPLES) and a run-out (its first LEAD_SAMPLES), and players
loop over LOOP_SAMPLES from a start inside the lead-in: as the signal repeats
every LOOP_SAMPLES, any such start joins up, away from the codec's edges.
The two coded copies of the same stretch differ by the coding noise, which
at a random start would make a step as large as the music's own; so the
start is where the decoded copies agree best, and is written with the rest
of the layout to res/sound_loop.hpp for the players.

No randomness is drawn from the system: the blip pattern and the hiss come
from a fixed linear congruential generator, so every run writes the same
bytes.

Usage:
  tools/make_sound.py                 write res/sound/testsound.mp3 and
                                      res/sound_loop.hpp
  tools/make_sound.py --out PATH      write PATH instead (and no header)
  tools/make_sound.py --wav PATH      also write the bare loop as a WAV file
  tools/make_sound.py --check         compare a fresh encoding with the file
                                      (exit 1 if they differ)

Needs lame (Debian package lame); its output is the same on every run.
"""

import argparse
import io
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import wave

SAMPLE_RATE = 22050
LOOP_SECONDS = 24
LOOP_SAMPLES = SAMPLE_RATE * LOOP_SECONDS
# A fifth of a second either side of the loop: well over an MP3 decoder's
# delay and padding (at most about 2 300 samples).
LEAD_SAMPLES = SAMPLE_RATE // 5
BITRATE_KBPS = 32
# Frequencies are given in steps of 1/LOOP_SECONDS Hz so that every tone
# fits the loop a whole number of times.
STEPS_PER_HZ = LOOP_SECONDS
# Normalised near full scale, so a phone's small speaker carries it; the
# player sets how loud it plays. Decoded, the peak stays below -1 dBFS.
PEAK_DBFS = -1.0

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir)
DEFAULT_OUT = os.path.join(ROOT, "res", "sound", "testsound.mp3")
LAYOUT_OUT = os.path.join(ROOT, "res", "sound_loop.hpp")
# How far from the file's edges the loop may start: more than any decoder's
# delay, so the start stays in the lead-in for one that keeps it.
START_MARGIN = 1200
# The samples either side of a start that must agree.
JOIN_HALF_WIDTH = 8

TWO_PI = 2.0 * math.pi


def hz(frequency):
    """The loop-periodic step count nearest to a frequency in Hz."""
    return int(round(frequency * STEPS_PER_HZ))


class Lcg:
    """A small fixed generator (Numerical Recipes constants), same on every run."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next_unit(self):
        self.state = (1664525 * self.state + 1013904223) & 0xFFFFFFFF
        return self.state / 4294967296.0

    def below(self, count):
        return int(self.next_unit() * count)


def slow_wave(turns, phase=0.0):
    """A raised cosine from 0 to 1 that makes `turns` whole turns per loop."""
    n = LOOP_SAMPLES
    return [0.5 - 0.5 * math.cos(TWO_PI * (turns * i / n + phase)) for i in range(n)]


def harmonic_table(harmonics):
    """One cycle, LOOP_SAMPLES long, of a sum of harmonics {number: amplitude}.

    A tone of k steps then reads entry (k * i) % LOOP_SAMPLES at sample i.
    """
    n = LOOP_SAMPLES
    sine = [math.sin(TWO_PI * j / n) for j in range(n)]
    table = [0.0] * n
    for number, amplitude in sorted(harmonics.items()):
        table = [t + amplitude * sine[(number * j) % n] for j, t in enumerate(table)]
    return table


def add_tone(mix, table, steps, gain, envelope=None):
    n = LOOP_SAMPLES
    if envelope is None:
        for i in range(n):
            mix[i] += gain * table[(steps * i) % n]
    else:
        for i in range(n):
            mix[i] += gain * envelope[i] * table[(steps * i) % n]


def drone(mix):
    """Saw-like pad on A with a fifth; the upper harmonics swell and fade."""
    dark = harmonic_table({1: 1.0, 2: 0.5, 3: 0.33})
    bright = harmonic_table({4: 0.25, 5: 0.2, 6: 0.16, 7: 0.13, 8: 0.11, 9: 0.09})
    # The "filter": one slow opening per 12 s, a second one out of step with it.
    sweep_a = slow_wave(2)
    sweep_b = slow_wave(3, 0.25)
    breath = [0.75 + 0.25 * s for s in slow_wave(1, 0.5)]
    voices = [
        # (frequency, gain, sweep) - each note doubled one step sharp for a
        # slow chorus that beats once per loop.
        (55.0, 0.50, sweep_a),
        (82.5, 0.30, sweep_b),
        (110.0, 0.18, sweep_a),
    ]
    for frequency, gain, sweep in voices:
        for steps in (hz(frequency), hz(frequency) + 1):
            add_tone(mix, dark, steps, gain * 0.5, breath)
            add_tone(mix, bright, steps, gain * 0.5, [b * s for b, s in zip(breath, sweep)])
    # A minor third that drifts in and out twice a loop, for some colour.
    add_tone(mix, dark, hz(130.8), 0.08, slow_wave(2, 0.5))


def hiss(mix, rng):
    """Very faint dark noise, low-passed round the loop so the seam is smooth."""
    n = LOOP_SAMPLES
    noise = [rng.next_unit() * 2.0 - 1.0 for _ in range(n)]
    smoothed = [0.0] * n
    state = 0.0
    coefficient = 0.08
    for _ in range(2):  # the second lap starts from where the first ended
        for i in range(n):
            state += coefficient * (noise[i] - state)
            smoothed[i] = state
    swell = slow_wave(1, 0.3)
    for i in range(n):
        mix[i] += 0.12 * (0.4 + 0.6 * swell[i]) * smoothed[i]


def blips(mix, rng):
    """Soft sine pings on a 96-step grid, a fixed pattern of sparse bursts."""
    n = LOOP_SAMPLES
    steps = 96
    step_samples = n // steps
    scale = [880.0, 1046.5, 1174.7, 1318.5, 1568.0, 1760.0]
    attack = int(0.004 * SAMPLE_RATE)
    length = int(0.12 * SAMPLE_RATE)
    decay = 0.022 * SAMPLE_RATE
    envelope = []
    for j in range(length):
        rise = min(1.0, j / attack)
        tail = 0.5 + 0.5 * math.cos(math.pi * j / length)  # ends at zero
        envelope.append(rise * math.exp(-j / decay) * tail)

    def ping(start, frequency, gain):
        steps_hz = hz(frequency)
        for j, e in enumerate(envelope):
            i = (start + j) % n
            mix[i] += gain * e * math.sin(TWO_PI * steps_hz * i / n)

    for step in range(steps):
        if rng.next_unit() < 0.28:
            start = step * step_samples
            note = scale[rng.below(len(scale))]
            gain = 0.22 + 0.14 * rng.next_unit()
            ping(start, note, gain)
            # Now and then a packet: a quick second ping an octave apart.
            if rng.next_unit() < 0.35:
                ping(start + step_samples // 4, note * 2.0 if note < 1000 else note / 2.0, gain * 0.7)


def render():
    """The whole loop as 16-bit little-endian PCM bytes."""
    mix = [0.0] * LOOP_SAMPLES
    drone(mix)
    hiss(mix, Lcg(0x4B51))
    blips(mix, Lcg(0x0D1E))
    peak = max(abs(v) for v in mix)
    scale = 32767.0 * 10.0 ** (PEAK_DBFS / 20.0) / peak
    return struct.pack("<%dh" % LOOP_SAMPLES, *(int(round(v * scale)) for v in mix))


def wav_bytes(frames):
    buffer = io.BytesIO()
    with wave.open(buffer, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(SAMPLE_RATE)
        out.writeframes(frames)
    return buffer.getvalue()


def with_lead(frames):
    """The loop with its lead-in and run-out, as 16-bit PCM bytes."""
    edge = LEAD_SAMPLES * 2
    return frames[-edge:] + frames + frames[:edge]


def encode(frames):
    """The MP3 of the loop with its lead-in and run-out."""
    lame = shutil.which("lame")
    if lame is None:
        raise RuntimeError("lame is missing (tools/install-deps test installs it)")
    with tempfile.TemporaryDirectory(prefix="korvanix-sound-") as folder:
        source = os.path.join(folder, "loop.wav")
        target = os.path.join(folder, "loop.mp3")
        with open(source, "wb") as out:
            out.write(wav_bytes(with_lead(frames)))
        # An average bit rate, not a constant one: only then is the first
        # frame large enough for LAME's header, from which decoders learn the
        # delay and padding to cut. Best search; no other tags.
        subprocess.run(
            [lame, "--quiet", "-m", "m", "--abr", str(BITRATE_KBPS), "-q", "0",
             "--resample", "22.05", "--noreplaygain", source, target],
            check=True,
        )
        with open(target, "rb") as mp3:
            return mp3.read()


def decode(data):
    """The MP3 decoded by LAME (gapless, as the players decode it)."""
    with tempfile.TemporaryDirectory(prefix="korvanix-sound-") as folder:
        source = os.path.join(folder, "loop.mp3")
        target = os.path.join(folder, "loop.wav")
        with open(source, "wb") as out:
            out.write(data)
        subprocess.run([shutil.which("lame"), "--quiet", "--decode", source, target], check=True)
        with wave.open(target, "rb") as decoded:
            count = decoded.getnframes()
            return struct.unpack("<%dh" % count, decoded.readframes(count))


def join_mismatch(samples, start):
    """The largest difference between the decoded copies around a start."""
    return max(
        abs(samples[start + k] - samples[start + LOOP_SAMPLES + k])
        for k in range(-JOIN_HALF_WIDTH, JOIN_HALF_WIDTH)
    )


def best_start(samples):
    """The loop start inside the lead-in where the two copies agree best."""
    first = START_MARGIN
    last = 2 * LEAD_SAMPLES - START_MARGIN
    return min(range(first, last), key=lambda start: (join_mismatch(samples, start), start))


def layout_header(start):
    return """// Made by tools/make_sound.py together with res/sound/testsound.mp3; do
// not edit. The file carries the loop between a lead-in and a run-out cut
// from its other end, so a decoder's delay or padding never reaches the
// join: players start at SOUND_LOOP_START and loop over SOUND_LOOP_SAMPLES
// from there, a start where the two coded copies of the join agree best.
#pragma once

namespace korvanix::res {

inline constexpr const char* SOUND_FILE_NAME = "testsound.mp3";
inline constexpr int SOUND_RATE = %d;
// Every sample encoded: the loop, its lead-in and its run-out.
inline constexpr int SOUND_FILE_SAMPLES = %d;
inline constexpr int SOUND_LOOP_START = %d;
inline constexpr int SOUND_LOOP_SAMPLES = %d;

}  // namespace korvanix::res
""" % (SAMPLE_RATE, LOOP_SAMPLES + 2 * LEAD_SAMPLES, start, LOOP_SAMPLES)


def main(argv):
    parser = argparse.ArgumentParser(description="Write the looping background sound.")
    parser.add_argument("--out", default=DEFAULT_OUT, help="where to write the MP3 file")
    parser.add_argument("--wav", help="also write the bare loop, uncompressed, here")
    parser.add_argument(
        "--check",
        action="store_true",
        help="encode in memory and compare with the files instead of writing them",
    )
    args = parser.parse_args(argv)
    path = os.path.normpath(args.out)
    outputs = [path]
    frames = render()
    try:
        data = encode(frames)
        contents = [data]
        if path == os.path.normpath(DEFAULT_OUT):
            outputs.append(os.path.normpath(LAYOUT_OUT))
            contents.append(layout_header(best_start(decode(data))).encode("utf-8"))
    except (OSError, RuntimeError, subprocess.CalledProcessError) as error:
        print("make_sound: cannot encode: %s" % error, file=sys.stderr)
        return 1
    if args.check:
        for output, content in zip(outputs, contents):
            try:
                with open(output, "rb") as existing:
                    same = existing.read() == content
            except OSError as error:
                print("make_sound: cannot read %s: %s" % (output, error), file=sys.stderr)
                return 1
            if not same:
                print(
                    "make_sound: %s differs from a fresh encoding; run tools/make_sound.py"
                    % output,
                    file=sys.stderr,
                )
                return 1
            print("make_sound: %s is up to date" % output)
        return 0
    if args.wav:
        with open(args.wav, "wb") as out:
            out.write(wav_bytes(frames))
    for output, content in zip(outputs, contents):
        with open(output, "wb") as out:
            out.write(content)
        print("make_sound: wrote %s (%d bytes)" % (output, len(content)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
