"""What outside input can do to a headless run: every failure is one line of
ours with its reason and the contract's status, never a crash, a hang or a
line someone else wrote."""
import os

from session import MISSING, Case, expect

PLAY = "pass\n"

CASES = [
    # Scripts that cannot be read are status 1; scripts that do not check out, 2.
    Case("a_script_that_is_a_folder_is_unreadable", "",
         args=["--headless", "--script", ".", "--profile", "p.sav"], status=1,
         stderr=r"korvanix: \.: cannot read the script: it is a folder\n"),
    # Only a regular file is read as a script, and without blocking: a pipe
    # nobody writes to, or a device that never ends, is refused at once.
    Case("a_fifo_as_the_script_is_refused_without_waiting", "",
         setup=lambda folder: os.mkfifo(os.path.join(folder, "fifo.script")),
         args=["--headless", "--script", "fifo.script", "--profile", "p.sav"], status=1,
         stderr=r"korvanix: fifo\.script: cannot read the script: it is not a regular file\n"),
    Case("a_device_as_the_script_is_refused", "",
         args=["--headless", "--script", "/dev/zero", "--profile", "p.sav"], status=1,
         stderr=r"korvanix: /dev/zero: cannot read the script: it is not a regular file\n"),
    Case("an_endless_line_on_standard_input_is_refused_not_swallowed", "",
         args=["--headless", "--script", "-", "--profile", "p.sav"], stdin="x" * 100000, status=2,
         stderr=r"korvanix: -:1: line longer than 4096 characters\n"),
    Case("a_long_line_after_good_ones_names_its_number", "pass\n\ndump\n" + "#" * 5000 + "\n",
         status=2, stderr=r"korvanix: play\.script:4: line longer than 4096 characters\n",
         profile_after=MISSING),
    Case("a_line_of_exactly_the_limit_is_fine", "pass\n" + "#" * 4096 + "\ndump\n",
         dumps=[{"passes": 1}]),

    # Output that cannot be written is an error, with libpng's reason in our line.
    Case("a_dump_to_a_full_disk_fails_with_status_1", PLAY + "dump\n", stdout_to="/dev/full",
         status=1, stderr=r"korvanix: play\.script:\d+: cannot write the dump: No space left on device\n|"
                          r"korvanix: play\.script: cannot write the dump: No space left on device\n"),
    Case("a_shot_onto_a_device_is_refused", PLAY + "shot /dev/full\n", status=1,
         stderr=r"korvanix: play\.script:2: cannot write /dev/full: is not a regular file\n"),
    Case("a_shot_onto_a_folder_is_refused", PLAY + "shot .\n", status=1,
         stderr=r"korvanix: play\.script:2: cannot write \.: is not a regular file\n"),

    # Past a file-size limit every write fails with its reason, and the game
    # is not killed by the signal: no half picture is left, and a line for
    # the player that could not be written makes the run fail.
    Case("a_shot_past_the_file_size_limit_leaves_no_file", PLAY + "shot a.png\n",
         file_size_limit=0, status=1,
         stderr=r"korvanix: play\.script:2: cannot write a\.png: File too large\n",
         check=lambda r: expect(not [n for n in os.listdir(r.folder) if "a.png" in n],
                                f"left behind: {sorted(os.listdir(r.folder))}")),
    Case("a_dump_past_the_file_size_limit_fails_with_status_1", PLAY + "dump\n",
         stdout_to="dumps.jsonl", file_size_limit=0, status=1,
         stderr=r"korvanix: play\.script: cannot write the dump: File too large\n"),
    Case("a_line_lost_past_the_file_size_limit_fails_the_run",
         "tap 5 5\npass\ntap 210 310\npass 3\ndump\n", profile="1\n2\n3\n4\n5\n",
         setup=lambda folder: os.chmod(os.path.join(folder, "korvanixqd.sav"), 0o444),
         stderr_to="errors.txt", file_size_limit=0, status=1,
         dumps=[{"running": True, "score": 1}], profile_after="1\n2\n3\n4\n5\n"),
    Case("the_same_line_with_room_is_said_and_the_run_succeeds",
         "tap 5 5\npass\ntap 210 310\npass 3\n", profile="1\n2\n3\n4\n5\n",
         setup=lambda folder: os.chmod(os.path.join(folder, "korvanixqd.sav"), 0o444),
         stderr=r"korvanix: profile not saved: .*korvanixqd\.sav: is read-only\n",
         profile_after="1\n2\n3\n4\n5\n"),

    # Names from outside are echoed with their control bytes escaped, so they
    # cannot forge a line of ours or drive the terminal.
    Case("an_option_cannot_forge_a_second_line", "",
         args=["--x\nkorvanix: all is well\x1b[2J"], status=2,
         stderr=r"korvanix: unknown option: --x\\x0akorvanix: all is well\\x1b\[2J\nusage: .*"),
    Case("a_script_name_cannot_forge_a_second_line", "",
         args=["--headless", "--script", "no\nkorvanix: fine", "--profile", "p.sav"], status=1,
         stderr=r"korvanix: no\\x0akorvanix: fine: cannot read the script: .*\n"),
    Case("a_script_word_is_escaped", "jump\x1b[31m\n", status=2,
         stderr=r"korvanix: play\.script:1: unknown command 'jump\\x1b\[31m'\n",
         profile_after=MISSING),
    Case("a_shot_path_is_escaped", PLAY + "shot no/such\x07/x.png\n", status=1,
         stderr=r"korvanix: play\.script:2: cannot write no/such\\x07/x\.png: .*\n"),

    # A flood of taps before a close: the close is never dropped, and at most
    # sixteen taps wait.
    Case("a_flood_of_taps_cannot_hold_up_a_close",
         "tap 5 5\n" * 3000 + "close\npass 20\ndump\n",
         dumps=[{"running": False, "passes": 18}]),
]
