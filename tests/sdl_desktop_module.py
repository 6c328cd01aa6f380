#!/usr/bin/python3
"""The desktop window as a module the program loads only for a windowed run.

    sdl_desktop_module.py KORVANIX

Checks that the program does not link SDL, and that a copy of it whose
desktop module is missing, broken or not ours says so in one line and exits
with status 1, while --help, --version and --headless runs, which never load
the module, work as before. Needs no display.
"""

import os
import shutil
import subprocess
import sys
import tempfile

UNAVAILABLE = "korvanix: the desktop window is not available: "
MODULE = "korvanix-sdl.so"


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def run(binary, *args, stdin=None):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    return subprocess.run([binary, *args], input=stdin, env=env, capture_output=True, text=True,
                          timeout=60)


def shared_libraries(binary):
    result = subprocess.run(["ldd", binary], capture_output=True, text=True, timeout=30)
    check(result.returncode == 0, f"ldd failed: {result.stderr}")
    return result.stdout


def not_ours(binary):
    """A real shared library without the module's entry point: one of plain C
    with no start-up code of its own (a second sanitizer runtime or C library
    in the process would be a fault of the test, not of the program)."""
    for line in shared_libraries(binary).splitlines():
        _, arrow, rest = line.partition("=>")
        path = rest.split("(")[0].strip()
        if arrow and os.path.basename(path).startswith(("libz.so", "libpng")) and \
                os.path.isfile(path):
            return path
    raise Failure("no shared library to stand in for a module that is not ours")


def program_without_its_module(binary, work, name, module_contents):
    """A copy of the program in a folder of its own, with the given file (or
    none) where its module would be."""
    folder = os.path.join(work, name)
    os.makedirs(os.path.join(folder, "bin"))
    program = os.path.join(folder, "bin", "korvanix")
    shutil.copy2(binary, program)
    if module_contents is not None:
        with open(os.path.join(folder, "bin", MODULE), "wb") as f:
            f.write(module_contents)
    return program


def check_unavailable(program, mentions):
    result = run(program, "--profile", os.path.join(os.path.dirname(program), "p.sav"))
    check(result.returncode == 1, f"exit status {result.returncode}, stderr {result.stderr!r}")
    lines = result.stderr.splitlines()
    check(len(lines) == 1 and lines[0].startswith(UNAVAILABLE) and mentions in lines[0],
          f"stderr is {result.stderr!r}, wanted one line naming {mentions!r}")
    check(not os.path.exists(os.path.join(os.path.dirname(program), "p.sav")),
          "the profile was written without a window")


def check_runs_without_the_module(program, work):
    for option, wanted in (("--version", "korvanix "), ("--help", "usage: korvanix")):
        result = run(program, option)
        check(result.returncode == 0 and result.stdout.startswith(wanted) and not result.stderr,
              f"{option}: status {result.returncode}, stderr {result.stderr!r}")
    profile = os.path.join(work, "headless.sav")
    result = run(program, "--headless", "--script", "-", "--profile", profile, stdin="pass\ndump\n")
    check(result.returncode == 0 and '"passes":' in result.stdout and not result.stderr,
          f"--headless: status {result.returncode}, stderr {result.stderr!r}")


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    binary = os.path.abspath(sys.argv[1])
    try:
        check("libSDL2" not in shared_libraries(binary), "the program links SDL2")
        print("the program does not link SDL2")
        with open(not_ours(binary), "rb") as f:
            foreign = f.read()
        cases = [
            # name, what stands where the module would be, what the line names
            ("missing", None, f"lib/korvanix/{MODULE}"),
            ("broken", b"not a shared library\n", f"bin/{MODULE}"),
            ("not ours", foreign, "korvanix_run_desktop"),
        ]
        with tempfile.TemporaryDirectory() as work:
            for name, contents, mentions in cases:
                program = program_without_its_module(binary, work, name, contents)
                check_unavailable(program, mentions)
                check_runs_without_the_module(program, work)
                print(f"module {name}: one line, status 1; --help, --version, --headless work")
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
