#!/usr/bin/python3
"""A second reader of the replay format, written from docs/replay-format.md
alone: it proves that the page says enough for another program to read a
replay, and that what our writer makes is what the page says.

    read_replay.py FILE...

Prints, for each FILE, its passes, tick readings, messages and last tick
value; exits 1 at the first thing the page does not allow.
"""

import sys

DIGITS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"
MAX_PASSES = 10_000_000  # and as many packed digits; files up to 64 MiB
FNV_OFFSET, FNV_PRIME = 0xcbf29ce484222325, 0x100000001b3


class Fault(Exception):
    pass


def fnv1a(data, value=FNV_OFFSET):
    for byte in data:
        value = ((value ^ byte) * FNV_PRIME) & 0xFFFFFFFFFFFFFFFF
    return value


def bits_of(digits):
    """The bits of packed digits, D(K) standing for K copies of D."""
    out = []
    i = 0
    while i < len(digits):
        value = DIGITS.index(digits[i])
        times = 1
        if i + 1 < len(digits) and digits[i + 1] == "(":
            close = digits.index(")", i)
            times = int(digits[i + 2:close])
            i = close
        out.extend([(value >> (5 - b)) & 1 for b in range(6)] * times)
        i += 1
    return out


def number(bits, start, width):
    value = 0
    for bit in bits[start:start + width]:
        value = value << 1 | bit
    return value


def canonical(low, lengths):
    """The words of a LOW:LENGTHS code: shorter first, then the smaller
    difference; each word the one before plus one, shifted as it grows."""
    entries = sorted((DIGITS.index(c), low + i) for i, c in enumerate(lengths) if c != "A")
    if sum(2.0 ** -length for length, _ in entries) != 1.0 or len(entries) < 2:
        raise Fault("code lengths that do not make a complete prefix code")
    words = {}
    word, previous = 0, entries[0][0]
    for length, difference in entries:
        word <<= length - previous
        previous = length
        words[(length, word)] = difference
        word += 1
    return words


def read(text):
    if len(text) > 64 << 20:
        raise Fault("larger than 64 MiB")
    lines = text.split(b"\n")
    if lines[-1] != b"":
        raise Fault("cut short")
    lines = [line.decode("ascii") for line in lines[:-1]]
    name, version = lines[0].split(" ")
    if name != "korvanix-replay" or version not in ("1", "2", "3"):
        raise Fault(f"not a replay of version 1, 2 or 3: {lines[0]}")
    if not lines[1].startswith("profile "):
        raise Fault("no profile line")
    passes = ticks = messages = 0
    tick = 0
    code = None
    taps = []  # the passes the t lines before the next line tap
    before = len((lines[0] + "\n" + lines[1] + "\n").encode())

    def add(delta):
        nonlocal tick, ticks
        tick = (tick + delta) & 0xFFFFFFFF
        ticks += 1

    digits = 0
    for number_, line in enumerate(lines[2:], start=3):
        if passes > MAX_PASSES or digits > MAX_PASSES:
            raise Fault(f"line {number_ - 1}: more passes or digits than the limits")
        words = line.split(" ")
        if "" in words:
            raise Fault(f"line {number_}: words are one space apart, none at either end")
        kind = words[0]
        if taps and kind not in ("t", "r", "b", "e", "h"):
            raise Fault(f"line {number_}: t lines before a {kind} line")
        if taps and kind in ("r", "b", "e", "h"):
            count = int(words[2] if kind == "r" else words[3] if kind in ("b", "e") else words[1])
            if taps[-1] > passes + count:
                raise Fault(f"line {number_}: a t line past the end of this line")
            taps = []
        if kind in ("check", "end"):
            if int(words[-1], 16) != fnv1a(text[:before]):
                raise Fault(f"line {number_}: the text digest does not match")
            if kind == "check" and int(words[1]) != passes + 1:
                raise Fault(f"line {number_}: a check for another pass")
            # Version 3 chains the passes' states between the state and the text.
            if kind == "check" and len(words) != (5 if version == "3" else 4):
                raise Fault(f"line {number_}: a check of {len(words)} words")
            if kind == "end":
                if int(words[3]) != passes or number_ != len(lines):
                    raise Fault(f"line {number_}: the end does not count the passes")
                return passes, ticks, messages, tick
        elif kind == "n":
            passes += int(words[1])
        elif kind == "r":
            for _ in range(int(words[2])):
                add(int(words[1]))
            passes += int(words[2])
        elif kind in ("b", "e"):
            low, width, count = int(words[1]), int(words[2]), int(words[3])
            bits = bits_of(words[4])
            digits += len(bits) // 6
            if len(bits) != -(-count * width // 6) * 6 or any(bits[count * width:]):
                raise Fault(f"line {number_}: the digits do not match the count")
            escapes = iter(int(x) for x in words[5:])
            for i in range(count):
                value = number(bits, i * width, width)
                add(next(escapes) if kind == "e" and value == 2 ** width - 1 else low + value)
            passes += count
        elif kind == "h" and version != "1":
            count = int(words[1])
            if words[2] != "=":
                low, lengths = words[2].split(":")
                code = canonical(int(low), lengths)
            if code is None:
                raise Fault(f"line {number_}: = with no code before")
            bits = bits_of(words[3])
            digits += len(bits) // 6
            at = 0
            for _ in range(count):
                length, word = 0, 0
                while (length, word) not in code:
                    if at == len(bits) or length == 30:
                        raise Fault(f"line {number_}: the digits end before the passes")
                    word = word << 1 | bits[at]
                    length += 1
                    at += 1
                add(code[(length, word)])
            if len(bits) - at >= 6 or any(bits[at:]):
                raise Fault(f"line {number_}: the digits do not match the passes")
            passes += count
        elif kind == "t" and version != "1":
            taps.append(passes + int(words[1]) + 1)
            messages += 1
            if len(taps) > 1 and taps[-1] <= taps[-2]:
                raise Fault(f"line {number_}: t lines out of order")
        elif kind == "p":
            rest = words[1:]
            if rest and rest[0] != ":":
                messages += 1
            if ":" in rest:
                for delta in rest[rest.index(":") + 1:]:
                    add(int(delta))
            passes += 1
        else:
            raise Fault(f"line {number_}: not a record: {kind}")
        before += len(line) + 1
    raise Fault("no end line")


def main():
    status = 0
    for path in sys.argv[1:]:
        with open(path, "rb") as f:
            text = f.read()
        try:
            passes, ticks, messages, tick = read(text)
            print(f"{path}: {passes} passes, {ticks} tick counts, {messages} messages, "
                  f"last tick {tick}")
        except (Fault, ValueError, IndexError, StopIteration) as fault:
            print(f"{path}: {fault}", file=sys.stderr)
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
