#!/usr/bin/python3
"""A second reader of the replay format, written from docs/replay-format.md
alone: it proves that the page says enough for another program to read a
replay, and that what our writer makes is what the page says.

    read_replay.py FILE...
    read_replay.py --chains KORVANIX FILE...

Prints, for each FILE, its passes, tick readings, messages and last tick
value; exits 1 at the first thing the page does not allow. With --chains it
also computes the chained digest of each check from the file and the state
dumps KORVANIX prints as it replays the file, and exits 1 when one differs
from the file's.
"""

import contextlib
import json
import operator
import os
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "support"))
from replay_digests import FNV_OFFSET, FNV_PRIME, MASK64, fnv1a  # noqa: E402  the format's digest

DIGITS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"
MAX_PASSES = 10_000_000  # and as many packed digits; files up to 64 MiB
MOST_UNCHECKED = 2000  # passes between two checks, or before the first, or after the last


class Fault(Exception):
    pass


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


class Book:
    """What read() writes down when asked: for each pass (pass 1 first) its
    tick readings as values and the message it took, and each check as
    (P, STATE, CHAIN) (CHAIN None before version 3)."""

    def __init__(self):
        self.version = None
        self.art = None  # the art the frames were drawn with (version 4)
        self.play = None  # (ID, SECONDS) of a play line (version 4), else None
        self.passes = []  # (readings, message): message a tuple of words, or None
        self.checks = []


def read(text, book=None):
    if len(text) > 64 << 20:
        raise Fault("larger than 64 MiB")
    lines = text.split(b"\n")
    if lines[-1] != b"":
        raise Fault("cut short")
    lines = [line.decode("ascii") for line in lines[:-1]]
    name, version = lines[0].split(" ")
    if name != "korvanix-replay" or version not in ("1", "2", "3", "4"):
        raise Fault(f"not a replay of version 1 to 4: {lines[0]}")
    if book is not None:
        book.version = int(version)
    header = 1
    if version == "4":
        art = lines[1].split(" ")
        if len(art) != 2 or art[0] != "art" or not art[1].isdigit() or int(art[1]) == 0:
            raise Fault("line 2: no art line")
        header = 2
        play = lines[2].split(" ")
        if play[0] == "play":
            if (len(play) != 3 or len(play[1]) != 16 or int(play[1], 16) == 0
                    or play[1] != play[1].lower() or not play[2].isdigit()):
                raise Fault("line 3: a play line is play ID SECONDS")
            header = 3
        if book is not None:
            book.art = int(art[1])
            book.play = (int(play[1], 16), int(play[2])) if header == 3 else None
    if not lines[header].startswith("profile "):
        raise Fault("no profile line")
    # The header's lines as one, of the same bytes for the text digests.
    lines = [lines[0]] + [" ".join(lines[1:header + 1])] + lines[header + 1:]
    passes = ticks = messages = 0
    tick = 0
    code = None
    taps = []  # the passes the t lines before the next line tap
    tapped = {}  # those passes' taps, for the book
    before = len((lines[0] + "\n" + lines[1] + "\n").encode())
    readings = []  # the pass being read's values
    read_passes = 0

    def add(delta):
        nonlocal tick, ticks
        tick = (tick + delta) & 0xFFFFFFFF
        ticks += 1
        readings.append(tick)

    def close(message=None):
        """One pass read: into the book, with its readings and message."""
        nonlocal read_passes
        read_passes += 1
        message = tapped.pop(read_passes, message)
        if book is not None:
            book.passes.append((readings[:], message))
        readings.clear()

    digits = 0
    checked = 0  # the passes before the last check
    for number_, line in enumerate(lines[2:], start=header + 2):
        if passes > MAX_PASSES or digits > MAX_PASSES:
            raise Fault(f"line {number_ - 1}: more passes or digits than the limits")
        if passes - checked > MOST_UNCHECKED:
            raise Fault(f"line {number_ - 1}: more than {MOST_UNCHECKED} passes without a check")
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
            if kind == "check" and len(words) != (5 if version in ("3", "4") else 4):
                raise Fault(f"line {number_}: a check of {len(words)} words")
            if kind == "check":
                checked = passes
            if kind == "check" and book is not None:
                book.checks.append((passes + 1, int(words[2], 16),
                                    int(words[3], 16) if version in ("3", "4") else None))
            if kind == "end":
                if int(words[3]) != passes or number_ != len(lines) + header - 1:
                    raise Fault(f"line {number_}: the end does not count the passes")
                return passes, ticks, messages, tick
        elif kind == "n":
            for _ in range(int(words[1])):
                close()
            passes += int(words[1])
        elif kind == "r":
            for _ in range(int(words[2])):
                add(int(words[1]))
                close()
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
                close()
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
                close()
            if len(bits) - at >= 6 or any(bits[at:]):
                raise Fault(f"line {number_}: the digits do not match the passes")
            passes += count
        elif kind == "t" and version != "1":
            taps.append(passes + int(words[1]) + 1)
            tapped[taps[-1]] = ("tap", int(words[2]), int(words[3]))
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
            message = rest[:rest.index(":")] if ":" in rest else rest
            close((message[0], *map(int, message[1:])) if message else None)
            passes += 1
        else:
            raise Fault(f"line {number_}: not a record: {kind}")
        before += len(line) + 1
    raise Fault("no end line")


# The chained digest: the words of one state, in order (see the page's table).
SLOTS, PASSWORD_CAPACITY = 10, 64
RECORD = ("savedScore", "savedHacks", "savedMoney", "savedCpuLevel", "savedPlaySeconds", "score",
          "hacks", "money", "cpuLevel", "homeX", "homeY", "activeHostCount")
HOST = ("octet1", "octet2", "octet3", "type", "passwordLength", "money", "x", "y",
        "traceSeconds", "hacked")
PLAY = ("commandState", "selectedHost", "bounceCount", "traceActive", "traceRemainingMs",
        "traceTotalMs", "clockMs", "elapsedSeconds", "secondMarkMs", "secondTick", "sinceSpawnMs",
        "spawnIntervalSeconds", "lastDrainSecond", "gameLost", "paused", "helpShown",
        "crackedChars", "hackStartMs", "spinnerFrame", "transferBarFrame", "soundOn")
TEXTS = ("statusLine", "hintLine", "consoleLine1", "consoleLine2", "consoleLine3", "newsLabel",
         "newsAddress")
RECORD_OF, HOST_OF, PLAY_OF, TEXTS_OF = (operator.itemgetter(*names)
                                         for names in (RECORD, HOST, PLAY, TEXTS))


def text_words(data):
    """Its length, then four bytes a word, the first byte lowest, the last
    word padded with zeros."""
    words = -(-len(data) // 4)
    return (len(data), *struct.unpack(f"<{words}I", bytes(data).ljust(4 * words, b"\0")))


def fold(chain, words):
    """The words into the chain: four lanes, word i into lane i mod 4, then
    the lanes into the chain one after the other."""
    words = [w & 0xFFFFFFFF for w in words] + [0] * (-len(words) % 4)
    a, b, c, d = chain, chain ^ 1, chain ^ 2, chain ^ 3
    at = iter(words)
    for w0, w1, w2, w3 in zip(at, at, at, at):  # one lane each
        a = ((a ^ w0) * FNV_PRIME) & MASK64
        b = ((b ^ w1) * FNV_PRIME) & MASK64
        c = ((c ^ w2) * FNV_PRIME) & MASK64
        d = ((d ^ w3) * FNV_PRIME) & MASK64
    for lane in (a, b, c, d):
        chain = ((chain ^ lane) * FNV_PRIME) & MASK64
    return chain


LONGEST_GAP_MS = 2000
LONGEST_SPIN_MS = 20_000


def paced(passes):
    """What `passes` take at the display's pace of 60 a second, whole ms."""
    return passes * 1000 // 60


def pass_times(book):
    """The play's clock, as the format page says: when each pass's frame
    went up, in ms from the start, from the readings read() booked."""
    times = []
    last_ms = last_tick = 0
    reading = False
    idle = 0
    for readings, _ in book.passes:
        if not readings:
            idle += 1
            times.append(None)
            continue
        first, last = readings[0], readings[-1]
        gap = (first - last_tick) & 0xFFFFFFFF
        if not reading or gap > paced(idle + 1) + LONGEST_GAP_MS:
            gap = paced(idle + 1)
        spin = min((last - first) & 0xFFFFFFFF, LONGEST_SPIN_MS)
        for i in range(idle):
            times[len(times) - idle + i] = last_ms + gap * (i + 1) // (idle + 1)
        last_ms += gap + spin
        last_tick, reading, idle = last, True, 0
        times.append(last_ms)
    for i in range(idle):
        times[len(times) - idle + i] = last_ms + paced(i + 1)
    return times


class Beside:
    """The state's words the dumps do not hold, followed pass by pass from
    the file and the dumps as the page says."""

    def __init__(self):
        self.loop_tick = 0  # the loop's last reading
        self.exit_code = 0
        self.frame_ms = 0  # the last play frame's dt
        self.passwords = [bytearray(PASSWORD_CAPACITY) for _ in range(SLOTS)]
        self.link = [0] * SLOTS

    def words(self, state, pass_):
        """The words of the state as pass_ begins; `state` is the dump after
        the pass before."""
        words = [state["tick"], int(state["soundPlaying"]), int(state["running"]),
                 self.loop_tick, state["screenState"], self.exit_code,
                 pass_ & 0xFFFFFFFF, pass_ >> 32, self.frame_ms,
                 state["tapPending"], state["tapX"], state["tapY"]]
        words += RECORD_OF(state)
        for slot, host in enumerate(state["hosts"]):
            words.append(state["slotActive"][slot])
            words += HOST_OF(host)
            length = min(max(host["passwordLength"], 0), PASSWORD_CAPACITY)
            words += text_words(self.passwords[slot][:length])
        words += PLAY_OF(state)
        words += self.link
        for text in TEXTS_OF(state):
            words += text_words(text.encode("latin-1"))
        return words

    def follow(self, readings, message, before, after):
        """A pass ran from the state `before` (None for pass 1) to `after`,
        reading `readings` and taking `message`."""
        if message and message[0] == "quit":
            self.exit_code = message[1]
        own = len(readings) % 3  # the loop's readings; the draws' come three by three
        if own:
            since = readings[0] if own == 2 else self.loop_tick
            self.frame_ms = readings[own - 1] - since
            self.loop_tick = readings[own - 1]
        # The link: the hosts of free slots dropped, the others moved up; then
        # what the next state shows.
        if own == 2 or before is None:  # a play starts on an empty map
            free, kept = set(range(SLOTS)), []
        else:
            free = {slot for slot in range(SLOTS) if before["slotActive"][slot] != 1 or
                    (before["hosts"][slot]["traceSeconds"] <= 0 and before["commandState"] == 0)}
            kept = [slot for slot in self.link[:before["bounceCount"]] if slot not in free]
        self.link[:len(kept)] = kept
        self.link[:after["bounceCount"]] = after["bounceChain"]
        draws = readings[own::3]
        if draws:  # a host appeared, in the lowest free slot
            slot = min(free)
            host = after["hosts"][slot]
            length = len(draws) - 6
            if [draw % 256 for draw in draws[1:4]] != [host["octet1"], host["octet2"],
                                                       host["octet3"]] or \
                    length != min(max(host["passwordLength"], 0), PASSWORD_CAPACITY):
                raise Fault(f"the host drawn is not the one in slot {slot}")
            self.passwords[slot][:length] = bytes(97 + draw % 32 for draw in draws[4:4 + length])


def chains(book, dumps):
    """(P, the CHAIN computed, the CHAIN recorded) for each check of a version 3
    replay, from the book read() filled and the program's dumps after each
    pass (--dump-every 1), as far as the dumps go."""
    if book.version < 3:
        return
    beside = Beside()
    checks = {pass_: chain for pass_, _, chain in book.checks}
    chain = FNV_OFFSET
    before = None
    dumps = iter(dumps)
    for pass_, (readings, message) in enumerate(book.passes, start=1):
        if pass_ > 1:
            chain = fold(chain, beside.words(before, pass_))
        if pass_ in checks:
            yield pass_, chain, checks[pass_]
            chain = FNV_OFFSET
        after = next(dumps, None)
        if after is None:
            if max(checks, default=0) > pass_:
                raise Fault(f"the dumps end after pass {pass_ - 1}, before the last check")
            return
        try:
            beside.follow(readings, message, before, after)
        except Fault as fault:
            raise Fault(f"pass {pass_}: {fault}") from None
        before = after


@contextlib.contextmanager
def program_dumps(program, path):
    """The state after each pass, as the program replays the file at `path`;
    the program is stopped when the caller has had enough."""
    run = subprocess.Popen([program, "--headless", "--replay", path, "--dump-every", "1"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        yield (json.loads(line) for line in run.stdout)
    finally:
        run.kill()
        run.wait()
        run.stdout.close()


def main():
    args = sys.argv[1:]
    program = None
    if args[:1] == ["--chains"]:
        program, args = args[1], args[2:]
    status = 0
    for path in args:
        with open(path, "rb") as f:
            text = f.read()
        book = Book()
        try:
            passes, ticks, messages, tick = read(text, book)
            print(f"{path}: {passes} passes, {ticks} tick counts, {messages} messages, "
                  f"last tick {tick}")
            if program is None or book.version < 3:
                continue
            with program_dumps(program, path) as dumps:
                for pass_, computed, recorded in chains(book, dumps):
                    same = computed == recorded
                    print(f"  check {pass_}: CHAIN {computed:016x}"
                          + ("" if same else f", the file's {recorded:016x}"))
                    status |= 0 if same else 1
        except (Fault, ValueError, IndexError, StopIteration) as fault:
            print(f"{path}: {fault}", file=sys.stderr)
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
