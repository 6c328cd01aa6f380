#!/usr/bin/python3
"""Every include of the house points down, and the check says so when one
does not: run on the real tree, then on small trees with one include planted."""

import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "..", "tools", "check_includes.py")

# (file, the include line it gets, whether that points up)
PLANTED = [
    ("game/rules.cpp", '#include "app/app.hpp"', True),
    ("game/rules.cpp", '#include "gfx/surface.hpp"', True),
    ("platform/seam.cpp", '#include "res/layout.hpp"', True),
    ("app/app.cpp", '#include "backends/headless/runner.hpp"', True),
    ("gfx/board.cpp", '#include "game/game_record.hpp"', False),
    ("backends/web/main.cpp", '#include "app/app.hpp"', False),
    ("res/layout.cpp", '  #  include "platform/platform.hpp"', False),
    ("tests/test_x.cpp", '#include "backends/headless/runner.hpp"', False),
    # Inside backends/: each backend reaches only itself and shared/.
    ("backends/sdl/window.cpp", '#include "backends/headless/runner.hpp"', True),
    ("backends/headless/track.cpp", '#include "backends/sdl/sound_decoder.hpp"', True),
    ("backends/win32/window.cpp", '#include "backends/sdl/keys.hpp"', True),
    ("backends/shared/kept.cpp", '#include "backends/web/web_platform.hpp"', True),
    ("backends/sdl/window.cpp", '#include "backends/shared/kept_play.hpp"', False),
    ("backends/sdl/window.cpp", '#include "backends/sdl/keys.hpp"', False),
    ("backends/main.cpp", '#include "backends/headless/runner.hpp"', False),
    # The operating system's headers: platform/ alone.
    ("replay/replay_file.cpp", "#include <unistd.h>", True),
    ("backends/main.cpp", "#include <csignal>", True),
    ("backends/shared/png.cpp", "#include <sys/stat.h>", True),
    ("backends/win32/window.cpp", "#include <windows.h>", True),
    ("backends/sdl/loader.cpp", "#  include <dlfcn.h>", True),
    ("app/snapshot.cpp", "#include <fcntl.h>", True),
    ("platform/posix/folder.cpp", "#include <dirent.h>", False),
    ("platform/win32/folder.cpp", "#include <windows.h>", False),
    ("replay/replay_file.cpp", "#include <cstdio>", False),
    ("backends/sdl/window.cpp", "#include <SDL.h>", False),
    ("tests/test_x.cpp", "#include <unistd.h>", False),
]


def run(source_dir):
    return subprocess.run([sys.executable, CHECK, source_dir], capture_output=True, text=True)


def main():
    failures = []
    real = run(os.path.join(HERE, ".."))
    if real.returncode != 0:
        failures.append(f"the tree has includes that point up:\n{real.stdout}")
    for path, line, points_up in PLANTED:
        with tempfile.TemporaryDirectory() as tree:
            os.makedirs(os.path.join(tree, os.path.dirname(path)))
            with open(os.path.join(tree, path), "w", encoding="utf-8") as f:
                f.write(f"// planted\n{line}\n")
            result = run(tree)
            if (result.returncode == 1) != points_up:
                failures.append(f"{path} with {line!r}: status {result.returncode}, "
                                f"{result.stdout.strip()!r}")
            elif points_up and f"{path}:2:" not in result.stdout:
                failures.append(f"{path}: the report does not name the line: {result.stdout!r}")
    for failure in failures:
        print(f"FAILED: {failure}")
    print(f"{len(PLANTED) + 1 - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
