"""Start-up, the screens, the frame loop and the runner itself."""
import json

from session import MISSING, Case, expect

EVERY_KEY = [
    "tick", "running", "passes", "screenState", "soundPlaying", "tapPending", "tapX", "tapY",
    "savedScore", "savedHacks", "savedMoney", "savedCpuLevel", "savedPlaySeconds", "score",
    "hacks", "money", "cpuLevel", "homeX", "homeY", "activeHostCount", "slotActive", "hosts",
    "commandState", "selectedHost", "bounceChain", "bounceCount", "traceActive",
    "traceRemainingMs", "traceTotalMs", "clockMs", "elapsedSeconds", "secondMarkMs", "secondTick",
    "sinceSpawnMs", "spawnIntervalSeconds", "lastDrainSecond", "gameLost", "paused", "helpShown",
    "crackedChars", "hackStartMs", "spinnerFrame", "transferBarFrame", "soundOn", "statusLine",
    "hintLine", "consoleLine1", "consoleLine2", "consoleLine3", "newsLabel", "newsAddress",
]
HOST_KEYS = ["octet1", "octet2", "octet3", "type", "passwordLength", "money", "x", "y",
             "traceSeconds", "hacked"]
STANDING = "12\n3\n250\n2\n4000\n"


def every_key_and_a_board_shot(result):
    dump = result.dumps[0]
    missing = [key for key in EVERY_KEY if key not in dump]
    assert not missing, f"dump lacks {missing}"
    assert len(dump["hosts"]) == 10 and len(dump["slotActive"]) == 10
    for host in dump["hosts"]:
        assert sorted(host) == sorted(HOST_KEYS), f"host keys {sorted(host)}"
    assert [h["x"] for h in dump["hosts"]] == [5 + 24 * s for s in range(10)]
    assert [h["y"] for h in dump["hosts"]] == [35, 25, 50, 93, 45, 105, 50, 45, 50, 105]
    picture = result.shot("board.png")
    assert (picture.width, picture.height) == (240, 320)


def title_shot(result):
    picture = result.shot("title.png")
    assert (picture.width, picture.height) == (240, 320)
    # The caption under the logo is drawn in the one text colour.
    lit = [(x, y) for y in range(60, 73) for x in range(240) if picture.at(x, y) == (255, 227, 57)]
    assert lit, "no caption drawn at (1, 60)"
    assert min(x for x, _ in lit) >= 1


def nothing_on_stdout(result):
    assert result.stdout == "", f"stdout: {result.stdout!r}"


CASES = [
    Case("the_contract_example",
         "# start a play from a fresh profile, let 2 seconds pass, look\n"
         "tap 5 5\npass\nstep 125 16\ndump\nshot board.png\n",
         dumps=[{"tick": 2000, "running": True, "passes": 126, "screenState": 1,
                 "soundPlaying": True, "tapX": 5, "tapY": 5, "savedMoney": 100, "money": 100,
                 "cpuLevel": 1, "homeX": 200, "homeY": 90, "soundOn": 1,
                 "consoleLine1": "Welcome to the console", "hintLine":
                 "click on a host to select it."}],
         check=every_key_and_a_board_shot),
    Case("the_title_page_before_any_tap",
         "dump\npass 3\ndump\nshot title.png\n",
         dumps=[{"running": True, "passes": 0, "screenState": 0, "soundPlaying": True,
                 "tapPending": 0, "tapX": 0, "tapY": 0},
                {"passes": 3, "screenState": 0, "tick": 0}],
         check=title_shot),
    Case("a_play_starts_from_the_stored_standing", "tap 5 5\npass\ndump\n", profile=STANDING,
         dumps=[{"screenState": 1, "score": 12, "hacks": 3, "savedMoney": 250, "cpuLevel": 2,
                 "clockMs": 4000000, "tapPending": 0}]),
    Case("a_tap_on_the_login_button_starts_a_play", "tap 120 115\npass\ndump\n",
         dumps=[{"screenState": 1, "running": True}]),
    Case("quitting_from_the_title_stops_the_sound_and_saves_nothing",
         "tap 21 151\npass\ndump\npass 5\nstep 3 100\ndump\n", profile=STANDING,
         dumps=[{"running": False, "soundPlaying": False, "passes": 1, "score": 0},
                {"running": False, "passes": 1, "tick": 0}],
         profile_after=STANDING),
    Case("quitting_with_no_profile_writes_none", "tap 219 179\npass\n",
         profile_after=MISSING),
    Case("closing_during_a_play_saves_nothing",
         "tap 5 5\npass\nstep 10 16\nclose\npass\ndump\npass\ndump\nstep 4 16\ndump\n",
         profile=STANDING,
         dumps=[{"running": True, "passes": 12},
                {"running": False, "passes": 13, "soundPlaying": False, "tick": 160},
                {"passes": 13, "tick": 160}],
         profile_after=STANDING),
    # Money 0 loses the first play frame; the loss resets the profile.
    Case("a_damaged_profile_is_read_as_far_as_it_goes",
         "dump\ntap 5 5\npass\ndump\n", profile="77\n\x01\x02junk\n",
         dumps=[{"savedScore": 77, "savedHacks": 0, "savedMoney": 0},
                {"screenState": 2, "savedScore": 0, "savedMoney": 100}],
         profile_after="0\n0\n100\n1\n0\n"),
    Case("the_script_is_read_from_standard_input", "",
         args=["--headless", "--script", "-", "--profile", "p.sav"], stdin="tap 5 5\npass\ndump\n",
         check=lambda r: expect(json.loads(r.stdout)["screenState"] == 1, r.stdout)),
    # A bad line stops the run before start-up: no dump, nothing saved.
    Case("a_bad_line_stops_everything_before_start_up",
         "tap 5 5\npass\ndump\nstep 3\n", status=2,
         stderr=r"korvanix: play\.script:4: expected 'step N MS'\n", profile_after=MISSING,
         check=nothing_on_stdout),
    Case("an_out_of_range_number_is_refused", "tap 70000 1\n", status=2,
         stderr=r"korvanix: play\.script:1: X must be a whole number from 0 to 65535, not '70000'\n",
         check=nothing_on_stdout),
    Case("a_shot_before_any_frame_fails_with_status_1", "dump\nshot early.png\ndump\n", status=1,
         stderr=r"korvanix: play\.script:2: no frame has been presented yet\n",
         dumps=[{"passes": 0}],
         check=lambda r: expect(len(r.dumps) == 1, r.dumps)),
    Case("an_unwritable_shot_fails_and_what_ran_before_stands",
         "pass\ndump\nshot no/such/folder/x.png\ndump\n", status=1,
         stderr=r"korvanix: play\.script:3: cannot write no/such/folder/x\.png: .*\n",
         dumps=[{"passes": 1}]),
    Case("a_missing_script_fails_with_status_1", "",
         args=["--headless", "--script", "nowhere.script", "--profile", "p.sav"], status=1,
         stderr=r"korvanix: nowhere\.script: cannot read the script: .*\n"),
    Case("help_answers", "", args=["--help"],
         check=lambda r: expect("--headless" in r.stdout, r.stdout)),
    Case("version_answers", "", args=["--version"],
         check=lambda r: expect(r.stdout.startswith("korvanix "), r.stdout)),
    Case("an_unknown_option_gets_the_usage", "", args=["--frobnicate"], status=2,
         stderr=r"korvanix: unknown option: --frobnicate\nusage: .*"),
    Case("headless_without_a_script_gets_the_usage", "", args=["--headless"], status=2,
         stderr=r"korvanix: --headless needs --script FILE\nusage: .*"),
    Case("a_profile_option_without_a_value", "", args=["--headless", "--script", "x", "--profile"],
         status=2, stderr=r"korvanix: missing value after: --profile\nusage: .*"),
]
