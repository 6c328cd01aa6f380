"""Replay files as the tests make and edit them: the FNV-1a 64 digest every
replay line and dump is sealed with, and the re-seal of a file edited by
hand. Written from docs/replay-format.md, like the second reader that uses
it; nothing here comes from the game's own code.

Scripts elsewhere under tests/ find it with

    sys.path.insert(0, os.path.join(TESTS, "support"))
    import replay_digests
"""

FNV_OFFSET, FNV_PRIME = 0xcbf29ce484222325, 0x100000001b3
MASK64 = 0xFFFFFFFFFFFFFFFF


def fnv1a(data, value=FNV_OFFSET):
    """FNV-1a 64 over the bytes of `data`, going on from `value`: what a
    digest of a whole text is, taken a piece at a time."""
    for byte in data:
        value = ((value ^ byte) * FNV_PRIME) & MASK64
    return value


def reseal(text):
    """Sets a replay's text digests right again after an edit by hand: each
    `check` line and the `end` line end on the digest of every byte before
    them. The state digests stay as they were, so a replay of an edit that
    changes the play still parts where it should."""
    out = []
    digest = FNV_OFFSET
    for line in text.splitlines(keepends=True):
        if line.startswith(b"check ") or line.startswith(b"end "):
            line = line[:-17] + b"%016x\n" % digest
        out.append(line)
        digest = fnv1a(line, digest)
    return b"".join(out)
