"""The board as a player sees it: shots of real plays, checked pixel by pixel,
and golden pictures of whole frames (refresh: KORVANIX_UPDATE_GOLDEN=1)."""
import os

from session import Case, expect, matches_golden

ORANGE, GREEN, RED, WHITE = (255, 48, 0), (0, 255, 0), (255, 0, 0), (255, 255, 255)
TEXT = (255, 227, 57)

# CPU level 4 from the start: a host every 31 s, 16 s of trace for a net host.
BUSY_PROFILE = "300\n0\n500\n4\n0\n"
# Five hosts on the map, slot 0 cracked and bounced, slot 2 being cracked.
BUSY = """tap 5 5
pass
step 130 1000
tap 5 35      # select slot 0
pass
tap 100 173   # HACK: 16 characters at 4 per 2 s
pass
step 10 1000
tap 220 173   # BNC: slot 0 joins the link
pass
tap 53 50     # select slot 2
pass
tap 100 173   # HACK
pass
step 3 1000
dump
shot busy.png
"""


def square(picture, cx, cy, r, colour, covered_by=()):
    """Every pixel of the outline, but where a line drawn later crosses it."""
    for d in range(-r, r + 1):
        for x, y in ((cx + d, cy - r), (cx + d, cy + r), (cx - r, cy + d), (cx + r, cy + d)):
            expect(picture.at(x, y) == colour or picture.at(x, y) in covered_by,
                   f"square of half-size {r} around ({cx}, {cy}): ({x}, {y}) is "
                   f"{picture.at(x, y)}, expected {colour}")


def busy_board(result):
    dump = result.dumps[0]
    expect(dump["commandState"] == 1 and dump["bounceChain"] == [0] and dump["selectedHost"] == 2,
           f"not the busy board the script means: {dump}")
    shot = result.shot("busy.png")
    lines = (WHITE, GREEN, RED)  # the link, the connection and the trace come later
    for r in (3, 4, 5):
        square(shot, 53, 50, r, ORANGE, lines)   # the selected host
    square(shot, 5, 35, 5, ORANGE, lines)        # the link host, hacked: a cross too
    expect(shot.at(1, 35) == ORANGE and shot.at(5, 31) == ORANGE, "no cross on the hacked host")
    square(shot, 200, 90, 5, GREEN)              # home
    # The tip: pct = remaining * 100 / total, walked from the target towards home.
    pct = dump["traceRemainingMs"] * 100 // dump["traceTotalMs"]
    dx, dy = 200 - 53, 90 - 50
    tip = (53 + dx - int(dx * pct / 100), 50 + dy - int(dy * pct / 100))
    square(shot, tip[0], tip[1], 3, GREEN)
    expect(shot.at(200, 90) == WHITE, "the link starts at home")
    # No trace-time labels while a command runs: nothing in the text colour on the map.
    lit = [(x, y) for y in range(16, 134) for x in range(1, 239) if shot.at(x, y) == TEXT]
    expect(not lit, f"labels on the map while hacking, e.g. {lit[:3]}")
    matches_golden(os.path.join(result.folder, "busy.png"), "busy_board")


def idle_labels(result):
    shot = result.shot("idle.png")
    square(shot, 5, 35, 5, ORANGE)
    lit = [(x, y) for y in range(41, 52) for x in range(5, 20) if shot.at(x, y) == TEXT]
    expect(lit, "no trace-time label under the idle host")
    expect(shot.at(200, 90) != WHITE, "a white link with nothing bounced")


def sound_label(result):
    on, off = result.shot("on.png"), result.shot("off.png")

    def lit(picture):
        return [(x, y) for y in range(150, 163) for x in range(191, 239) if picture.at(x, y) == TEXT]

    expect(lit(on) and lit(off), "the label is missing")
    expect(max(x for x, _ in lit(off)) > max(x for x, _ in lit(on)), "OFF is not wider than ON")
    expect(result.dumps[0]["soundOn"] == 0 and not result.dumps[0]["soundPlaying"], result.dumps[0])
    expect(result.dumps[1]["soundOn"] == 1 and result.dumps[1]["soundPlaying"], result.dumps[1])


def golden(name, shot):
    return lambda result: matches_golden(os.path.join(result.folder, shot), name)


CASES = [
    Case("golden_title", "pass\nshot title.png\n", check=golden("title", "title.png")),
    Case("golden_busy_board", BUSY, profile=BUSY_PROFILE, check=busy_board),
    # Money 0 loses the first frame; the pass after shows the game-over page.
    Case("golden_game_over", "tap 5 5\npass\npass\nshot over.png\n", profile="0\n0\n0\n1\n0\n",
         check=golden("game_over", "over.png")),
    Case("an_idle_host_shows_its_trace_time", "tap 5 5\npass\nshot idle.png\n",
         check=idle_labels),
    Case("the_sound_switch_label", "tap 5 5\npass\nshot on.png\ntap 200 155\npass\ndump\n"
         "shot off.png\ntap 200 155\npass\ndump\n", check=sound_label),
    Case("help_and_pause_pages_cover_the_board",
         "tap 5 5\npass\ntap 60 310\npass\nshot help.png\ntap 1 1\npass\ntap 20 310\npass\n"
         "shot pause.png\ndump\ntap 1 1\npass\ndump\n",
         dumps=[{"paused": 1, "helpShown": 0}, {"paused": 0, "helpShown": 0}],
         check=lambda r: (matches_golden(os.path.join(r.folder, "help.png"), "help"),
                          matches_golden(os.path.join(r.folder, "pause.png"), "pause"))),
]
