#!/usr/bin/python3
"""Checks that every include points down the house, from the include lines.

    check_includes.py [SOURCE_DIR]

The rooms, top to bottom: backends/ -> replay/ -> app/ -> gfx/ -> game/ -> res/ ->
platform/. A file may include its own room and the rooms below it, never one
above; platform/, the seam, includes none of the others. Inside backends/,
each backend (headless/, sdl/, web/, win32/...) includes only its own files
and backends/shared/, what two or more of them use; shared/ includes no
backend; only the program's entry in backends/ itself (main.cpp) reaches
into the backends it picks from. Only platform/ calls the operating
system: no other room includes its headers (<unistd.h>, <fcntl.h>,
<sys/...>, <dirent.h>, <signal.h>, <dlfcn.h>, <windows.h> and the like).
tests/, bench/ and tools/ stand beside the house and may include anything.
Prints every include that points up or sideways, or reaches the system
above platform/, and exits 1 when there is one.
"""

import os
import re
import sys

ROOMS = ["platform", "res", "game", "gfx", "app", "replay", "backends"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s+<([^>]+)>')
# The operating system's own headers, POSIX and Win32, which only the seam
# includes; the C and C++ standard libraries are for every room.
SYSTEM_HEADERS = re.compile(r'^(unistd|fcntl|dirent|signal|dlfcn|pwd|grp|poll|termios|spawn|'
                            r'windows|winbase|winuser|windef|winnt|shlobj|shellapi|knownfolders|'
                            r'tlhelp32|io|direct|process)\.h$|^(sys|arpa|netinet)/|^csignal$',
                            re.IGNORECASE)


def room_of(path):
    top = path.split("/", 1)[0]
    return top if top in ROOMS else None


def upward_includes(source_dir):
    problems = []
    for room in ROOMS:
        for folder, _, files in os.walk(os.path.join(source_dir, room)):
            for name in sorted(files):
                if not name.endswith((".cpp", ".hpp", ".h")):
                    continue
                path = os.path.join(folder, name)
                relative = os.path.relpath(path, source_dir)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        match = INCLUDE.match(line)
                        system = SYSTEM_INCLUDE.match(line)
                        if system and room != "platform" and SYSTEM_HEADERS.search(system.group(1)):
                            problems.append(f"{relative}:{number}: {room}/ includes "
                                            f"<{system.group(1)}>: only platform/ calls the "
                                            f"operating system")
                        if not match:
                            continue
                        target = room_of(match.group(1))
                        if target is not None and ROOMS.index(target) > ROOMS.index(room):
                            problems.append(f"{relative}:{number}: {room}/ includes "
                                            f"{match.group(1)}, a room above it")
                        sideways = backend_sideways(relative, match.group(1))
                        if sideways:
                            problems.append(f"{relative}:{number}: {sideways}")
    return problems


def backend_of(path):
    """The backend folder a path under backends/ lies in, '' for a file of
    backends/ itself, None outside."""
    parts = path.split("/")
    if parts[0] != "backends":
        return None
    return parts[1] if len(parts) > 2 else ""


def backend_sideways(relative, included):
    """Why an include inside backends/ runs sideways or up, or ''."""
    own = backend_of(relative)
    target = backend_of(included)
    if own is None or target is None or own == "" or target == own:
        return ""
    if target == "":
        return f"backends/{own}/ includes {included}, the program's entry above the backends"
    if own == "shared":
        return f"backends/shared/ includes {included}: what the backends share includes none of them"
    if target != "shared":
        return f"backends/{own}/ includes {included}, a sibling backend's (what two share goes to backends/shared/)"
    return ""


def main():
    source_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(
        os.path.dirname(os.path.abspath(__file__)))
    problems = upward_includes(source_dir)
    for problem in problems:
        print(problem)
    print(f"{len(problems)} includes point up" if problems else "every include points down")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
