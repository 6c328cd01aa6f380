#!/usr/bin/python3
"""The manual page and --help name the same options and keys.

    sdl_manual_help.py KORVANIX MANUAL.pod
"""

import re
import subprocess
import sys

# The keys a player reads about in both.
KEYS = ["L", "O", "H", "X", "T", "B", "M", "P", "F1", "E", "0", "9", "F11", "Alt+Enter", "Esc",
        "F12", "Space", "Home", "End", "Ctrl+Left", "Ctrl+Right", "Shift"]


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    binary, manual_path = sys.argv[1:]
    help_text = subprocess.run([binary, "--help"], capture_output=True, text=True,
                               timeout=30, check=True).stdout
    with open(manual_path, encoding="utf-8") as f:
        manual = f.read()
    failures = []
    in_help = set(re.findall(r"(?<![\w-])--[a-z][a-z-]*", help_text))
    in_manual = set(re.findall(r"B<(--[a-z][a-z-]*)>", manual))
    if in_help != in_manual:
        failures.append(f"options only in --help: {sorted(in_help - in_manual)}, "
                        f"only in the manual: {sorted(in_manual - in_help)}")
    manual_items = set(re.findall(r"=item B<--([a-z-]+)>", manual))
    if {o[2:] for o in in_help} != manual_items:
        failures.append(f"the manual's OPTIONS list {sorted(manual_items)}")
    for key in KEYS:
        if not re.search(rf"(?<![\w+]){re.escape(key)}(?![\w+])", help_text):
            failures.append(f"--help does not name the key {key}")
        if f"B<{key}>" not in manual:
            failures.append(f"the manual does not name the key {key}")
    for failure in failures:
        print(f"FAILED: {failure}", file=sys.stderr)
    if not failures:
        print(f"--help and the manual agree on {len(in_help)} options and {len(KEYS)} keys")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
