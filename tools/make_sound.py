#!/usr/bin/python3
"""Writes the game's looping background sound, res/sound/testsound.wav.

A quiet night-time console ambience: a low, slowly breathing drone whose
upper harmonics open and close like a swept filter, a faint airy hiss, and
soft data blips on a fixed pattern. 16-bit PCM, mono, 22 050 Hz, 24 seconds.

The file loops without a click: every part repeats exactly over the loop.
Each tone has a whole number of cycles in it (all frequencies are multiples
of 1/24 Hz), every slow movement completes whole turns, the hiss is filtered
round the loop as a ring, and a blip that would run past the end carries on
from the start. Sample N would therefore equal sample 0.

No randomness is drawn from the system: the blip pattern and the hiss come
from a fixed linear congruential generator, so every run writes the same
bytes.

Usage:
  tools/make_sound.py                 write res/sound/testsound.wav
  tools/make_sound.py --out PATH      write PATH instead
  tools/make_sound.py --check         compare a fresh render with the file
                                      (exit 1 if they differ)
"""

import argparse
import io
import math
import os
import struct
import sys
import wave

SAMPLE_RATE = 22050
LOOP_SECONDS = 24
LOOP_SAMPLES = SAMPLE_RATE * LOOP_SECONDS
# Frequencies are given in steps of 1/LOOP_SECONDS Hz so that every tone
# fits the loop a whole number of times.
STEPS_PER_HZ = LOOP_SECONDS
PEAK_DBFS = -14.0

DEFAULT_OUT = os.path.join(
    os.path.dirname(os.path.abspath(__file__)), os.pardir, "res", "sound", "testsound.wav"
)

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


def main(argv):
    parser = argparse.ArgumentParser(description="Write the looping background sound.")
    parser.add_argument("--out", default=DEFAULT_OUT, help="where to write the WAV file")
    parser.add_argument(
        "--check",
        action="store_true",
        help="render in memory and compare with the file instead of writing it",
    )
    args = parser.parse_args(argv)
    path = os.path.normpath(args.out)
    data = wav_bytes(render())
    if args.check:
        try:
            with open(path, "rb") as existing:
                same = existing.read() == data
        except OSError as error:
            print("make_sound: cannot read %s: %s" % (path, error), file=sys.stderr)
            return 1
        if not same:
            print("make_sound: %s differs from a fresh render; run tools/make_sound.py" % path,
                  file=sys.stderr)
            return 1
        print("make_sound: %s is up to date" % path)
        return 0
    with open(path, "wb") as out:
        out.write(data)
    print("make_sound: wrote %s (%d bytes)" % (path, len(data)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
