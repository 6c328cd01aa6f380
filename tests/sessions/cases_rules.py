"""Whole plays the way a player makes them: select, HACK, LOGIN, XFER $,
TRASH!, BNC, EXIT; lost plays; draws from the tick count.

How the draws are known: every random value is the virtual tick count
modulo n, and its wait moves the clock on by exactly that value. A spawn
draws, in order, the type (n 3), three octets (n 256), one character per
password character (n 32), the money (n 90) and the headline (n 3). At tick
0 every draw is 0, so the first host of a play started at tick 0 is the net
host 0.0.0 with a 4-character password (CPU level 1), $10, 25 s and the
headline "New target:".
"""
from session import Case

BOARD_AMBER = (255, 195, 8)  # the console bar of the board page

# Button centres.
LOGIN, LOGOUT, HACK, XFER, TRASH, BNC = "20 173", "60 173", "100 173", "140 173", "180 173", \
    "220 173"
EXIT = "217 310"
SLOT0, SLOT1 = "5 35", "29 25"


def tap(where):
    return f"tap {where}\npass\n"


# --- a whole game, left by EXIT ----------------------------------------------
#
# Clock: the play starts at tick 0; play clock and tick agree until the second
# spawn. Second marks fall on whole seconds; the money drains 2 dollars at
# elapsed seconds 11, 22, 33, 44, 55 and 66.
WHOLE_GAME = (
    tap("5 5") + "dump\n"                      # 0: first host in slot 0
    + tap(SLOT0) + "dump\n"                    # 1: selected
    + tap(HACK) + "dump\n"                     # 2: crack of 4 chars, trace 25 s
    # 4 chars at 1 per 2 s: complete at play clock 8000; the host pays 3 s.
    + "step 500 16\ndump\n"                    # 3
    + tap(LOGIN)                               # trace 22 s
    + tap(XFER) + "dump\n"                     # 4: host 22 - 5 = 17 s, score 3
    # Ten frames of 1001 ms: each passes a second mark and moves $1 (CPU 1).
    + "step 10 1001\ndump\n"                   # 5: play clock 18010, money 100 + 10 - 2
    + tap(LOGOUT) + "dump\n"                   # 6: host 17 - 5 = 12 s
    # The second host comes once 61 whole seconds have passed since the first
    # (play clock 61010). Its draws start at tick 61010:
    #   61010 % 3 = 2 (atm)        -> tick 61012
    #   61012 % 256 = 84           -> tick 61096
    #   61096 % 256 = 168          -> tick 61264
    #   61264 % 256 = 80           -> tick 61344
    #   61344 % 32 = 0, five times (password 1 x 4 + 1 host = 5)
    #   61344 % 90 = 54, money 64  -> tick 61398
    #   61398 % 3 = 0, headline 2 x 3 + 0 "Good loans:"
    # and its trace time is 25 + 15 = 40 s. The 388 ms of waiting reach the
    # play clock in the next frame.
    + "step 43 1000\ndump\n"                   # 7
    + tap(SLOT0) + tap(BNC) + "dump\n"         # 8: slot 0 bounced
    + tap(SLOT1) + tap(HACK) + "dump\n"        # 9: budget 40 + 12 s; slot 0 pays 4
    # 5 chars at 1 per 2 s: complete after 10 s; the host pays 3 s.
    + "step 10 1000\ndump\n"                   # 10
    + tap(LOGIN)                               # budget 37 + 8 s; slot 0 pays 4 more
    + tap(TRASH) + "dump\n"                    # 11: score + 3, slot 0 selected
    + tap(BNC) + tap(EXIT) + "dump\n"          # 12
)


def host(octets, kind, length, money, trace, hacked):
    return {"octet1": octets[0], "octet2": octets[1], "octet3": octets[2], "type": kind,
            "passwordLength": length, "money": money, "traceSeconds": trace, "hacked": hacked}


def whole_game_hosts(result):
    dumps = result.dumps
    assert dumps[0]["hosts"][0] == dict(host((0, 0, 0), 0, 4, 10, 25, 0), x=5, y=35), \
        dumps[0]["hosts"][0]
    second = dumps[7]["hosts"][1]
    expected = dict(host((84, 168, 80), 2, 5, 64, 40, 0), x=29, y=25)
    assert second == expected, f"second host {second}, expected {expected}"
    assert dumps[3]["hosts"][0]["hacked"] == 1 and dumps[3]["hosts"][0]["traceSeconds"] == 22
    assert dumps[6]["hosts"][0]["traceSeconds"] == 12
    assert dumps[9]["hosts"][0]["traceSeconds"] == 8, "the link host pays 4 s for the HACK"
    assert dumps[10]["hosts"][1]["traceSeconds"] == 37
    assert dumps[11]["hosts"][0]["traceSeconds"] == 4, "and 4 s more for the LOGIN"
    assert dumps[11]["slotActive"] == [1] + [0] * 9


WHOLE_GAME_DUMPS = [
    {"screenState": 1, "tick": 0, "clockMs": 0, "activeHostCount": 1, "newsLabel": "New target:",
     "newsAddress": "0.0.0", "consoleLine1": "Welcome to the console"},
    {"selectedHost": 0, "consoleLine1": "0.0.0.net []", "consoleLine2": "Tracetime : 25s",
     "consoleLine3": "Password  : 4 chars", "hintLine": "[hack] the host, or [login]."},
    {"commandState": 1, "traceActive": 1, "traceRemainingMs": 25000, "traceTotalMs": 25000,
     "consoleLine1": "starting cracker...", "consoleLine2": "cracking [4] #    ",
     "consoleLine3": "", "statusLine": "idle"},
    {"clockMs": 8000, "commandState": 0, "traceActive": 0, "score": 2, "hacks": 1,
     "consoleLine1": "starting cracker...", "consoleLine2": "cracking [1] ####",
     "consoleLine3": "crack completed.", "statusLine": "idle"},
    {"commandState": 3, "score": 3, "traceRemainingMs": 22000, "statusLine": "22.00",
     "consoleLine1": "Transfering 10 USD", "consoleLine2": "",
     "hintLine": "now, [xfer $] or [trash!] the host."},
    {"clockMs": 18010, "commandState": 2, "money": 108, "lastDrainSecond": 11,
     "consoleLine1": "Money transfer completed.", "consoleLine2": "[*. . . . . . . . . ]",
     "transferBarFrame": 0, "traceRemainingMs": 11990, "statusLine": "11.99"},
    {"commandState": 0, "traceActive": 0, "traceRemainingMs": 0, "statusLine": "idle",
     "consoleLine1": "disconected", "hintLine": "click on a host to select it."},
    {"tick": 61398, "clockMs": 61010, "activeHostCount": 2, "money": 100,
     "newsLabel": "Good loans:", "newsAddress": "84.168.80", "sinceSpawnMs": 0},
    {"clockMs": 61398, "bounceChain": [0], "bounceCount": 1,
     "consoleLine1": "bounce.added: 0.0.0.net", "consoleLine2": "", "consoleLine3": ""},
    # The first progress line shows the spinner the last crack left behind.
    {"selectedHost": 1, "commandState": 1, "traceRemainingMs": 52000,
     "consoleLine2": "cracking [5] ####"},
    {"clockMs": 71398, "commandState": 0, "score": 5, "hacks": 2, "money": 98,
     "consoleLine3": "crack completed."},
    {"score": 8, "selectedHost": 0, "activeHostCount": 1, "commandState": 0,
     "traceTotalMs": 0, "consoleLine1": "Erasing host...", "bounceChain": [0]},
    {"screenState": 0, "bounceChain": [], "consoleLine1": "bounce.removed: 0.0.0.net",
     "savedScore": 8, "savedHacks": 2, "savedMoney": 98, "savedCpuLevel": 1,
     "savedPlaySeconds": 71},
]

# --- a play lost to the trace --------------------------------------------------
#
# Standing 50, 5, 300, 1, 120: CPU level 1, play clock from 120 000 ms. The
# first frame drains once (120 s since the last drain at 0), then at 131 and
# 142 s: 300 - 3 x 2 = 294 when the countdown reaches 0 at 150 s.
STANDING = "50\n5\n300\n1\n120\n"
TRACED_TO_ZERO = (
    tap("5 5") + tap(SLOT0) + tap(HACK) + "step 500 16\n"   # cracked, 22 s left on the host
    + tap(LOGIN)                                            # trace 22 000 ms
    + "step 1375 16\ndump\n"                                # exactly 0 left: no loss yet
)


def board_then_game_over(result):
    assert result.shot("last_board.png").at(120, 155) == BOARD_AMBER, \
        "the frame that loses is still drawn as the board"
    assert result.shot("game_over.png").at(120, 155) != BOARD_AMBER, \
        "the game-over page follows"


CASES = [
    Case("a_whole_game_left_by_exit", WHOLE_GAME, dumps=WHOLE_GAME_DUMPS,
         profile_after="8\n2\n98\n1\n71\n", check=whole_game_hosts),
    Case("the_next_play_resumes_the_saved_standing",
         WHOLE_GAME + tap("5 5") + "dump\n",
         check=lambda r: _subset(r.dumps[13], {
             # 71 saved seconds: the first frame drains once, 98 - 2.
             "screenState": 1, "score": 8, "hacks": 2, "money": 96, "cpuLevel": 1,
             "clockMs": 71000, "activeHostCount": 1, "selectedHost": 0, "bounceChain": [],
             "commandState": 0, "consoleLine1": "Welcome to the console"})),
    Case("a_play_lost_to_the_trace_resets_the_standing",
         TRACED_TO_ZERO + "step 1 1\ndump\nshot last_board.png\npass\ndump\nshot game_over.png\n"
         + "tap 100 100\npass\ndump\npass\ndump\n",
         profile=STANDING,
         dumps=[{"screenState": 1, "traceRemainingMs": 0, "statusLine": "0.00", "commandState": 2,
                 "money": 294, "clockMs": 150000},
                {"screenState": 2, "savedScore": 0, "savedHacks": 0, "savedMoney": 100,
                 "savedCpuLevel": 1, "savedPlaySeconds": 0, "commandState": 0, "traceActive": 0,
                 "gameLost": 0, "traceRemainingMs": 0},
                {"screenState": 2},
                {"screenState": 0},
                {"screenState": 0}],
         profile_after="0\n0\n100\n1\n0\n", check=board_then_game_over),
    # The tap of the losing frame is left latched; the game-over page takes it
    # on its first frame and the title follows at once.
    Case("the_losing_frames_tap_leaves_the_game_over_page_at_once",
         TRACED_TO_ZERO + "advance 1\ntap 100 100\npass\ndump\npass\ndump\n",
         profile=STANDING,
         dumps=[{}, {"screenState": 2, "tapPending": 1}, {"screenState": 0, "tapPending": 0}],
         profile_after="0\n0\n100\n1\n0\n"),
    # CPU level 15: the first host is born with 25 - 42 = -17 s and is lost in
    # the second frame, which loses the play.
    Case("a_play_at_cpu_level_15_is_lost_in_its_second_frame",
         tap("5 5") + "dump\npass\ndump\n", profile="0\n0\n100\n15\n0\n",
         dumps=[{"screenState": 1, "activeHostCount": 1},
                {"screenState": 2, "consoleLine1": "Host lost : 0 0 0", "savedCpuLevel": 1}],
         profile_after="0\n0\n100\n1\n0\n"),
    # Draws read the tick count as unsigned, and a wait may wrap it:
    #   4294967290 % 3 = 1 (proxy)  -> tick 4294967291
    #   % 256 = 251                 -> tick 246 (wrapped)
    #   246 % 256 = 246             -> tick 492
    #   492 % 256 = 236             -> tick 728
    #   characters 24, 16, 0, 0     -> tick 768 ("yqaa")
    #   768 % 90 = 48, money 58     -> tick 816
    #   816 % 3 = 0, "Hide your IP with:"
    # The 822 ms of waiting reach the play clock in the next frame.
    Case("spawn_draws_past_2_31_and_across_the_wrap",
         "tick 4294967290\n" + tap("5 5") + "dump\npass\ndump\n",
         dumps=[{"tick": 816, "newsLabel": "Hide your IP with:", "newsAddress": "251.246.236",
                 "clockMs": 0},
                {"clockMs": 822, "sinceSpawnMs": 822}],
         check=lambda r: _subset(r.dumps[0]["hosts"][0], host((251, 246, 236), 1, 4, 58, 25, 0))),
    # The pause page holds the world in nothing: the countdown runs on beneath
    # it, and the tap that closes it does nothing else: no HACK on the
    # selected slot 0, and that frame's 500 ms never reach the play clock.
    Case("the_pause_page_takes_the_next_tap_and_only_that",
         tap("5 5") + tap("20 310") + "step 10 100\ndump\nadvance 500\n" + tap(HACK)
         + "dump\n",
         dumps=[{"paused": 1, "clockMs": 1000},
                {"paused": 0, "clockMs": 1000, "commandState": 0,
                 "consoleLine1": "Welcome to the console"}]),
]


def _subset(actual, expected):
    for key, value in expected.items():
        assert actual.get(key) == value, f"{key} is {actual.get(key)!r}, expected {value!r}"
