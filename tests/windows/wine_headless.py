#!/usr/bin/python3
"""korvanix.exe under Wine plays as the Linux program does, to the byte.

    wine_headless.py LINUX_KORVANIX KORVANIX_EXE

Every session case that is a plain headless run (a script and a profile, no
special files, limits or streams) is run by both programs in folders of
their own; the exit status, the dumps on standard output, standard error,
and every file left behind (the profile, the shots) must be the same bytes.
Every replay fixture in tests/replays replays under Wine with status 0 and
the same summary as on Linux. And the exe names no DLL that Windows does not
ship (objdump -p): the C++ runtime, libgcc, winpthread and zlib are in it. Wine runs in a throw-away prefix beside the
exe (WINEPREFIX=build/windows/wineprefix, WINEDEBUG=-all), made on the
first run; exits 77 (skipped) when the exe or Wine is missing, unless
KORVANIX_REQUIRE_WINDOWS is set (make test sets it: it has just built both).
"""
import glob
import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(TESTS, "sessions"))

import session  # noqa: E402

# Debian puts Wine's loader in its library folder, not on PATH.
WINE_CANDIDATES = ["/usr/lib/wine/wine64", shutil.which("wine64") or "", shutil.which("wine") or ""]
SKIPPED = 77
TIMEOUT = 300


# What every Windows has; a MinGW runtime DLL (libstdc++-6, libgcc_s_seh-1,
# libwinpthread-1, zlib1) would be missing on a player's machine.
SYSTEM_DLLS = {
    "advapi32.dll", "bcrypt.dll", "comctl32.dll", "comdlg32.dll", "dwmapi.dll", "gdi32.dll",
    "imm32.dll", "kernel32.dll", "msacm32.dll", "msvcrt.dll", "ntdll.dll", "ole32.dll",
    "oleaut32.dll", "shcore.dll", "shell32.dll", "shlwapi.dll", "user32.dll", "uxtheme.dll",
    "version.dll", "windowscodecs.dll", "winmm.dll", "ws2_32.dll",
}


def foreign_dlls(exe):
    """The DLLs the exe names that Windows does not ship, or None without objdump."""
    objdump = shutil.which("x86_64-w64-mingw32-objdump")
    if objdump is None:
        return None
    listing = subprocess.run([objdump, "-p", exe], stdout=subprocess.PIPE, text=True,
                             check=True).stdout
    named = {line.split(":", 1)[1].strip().lower() for line in listing.splitlines()
             if line.strip().startswith("DLL Name:")}
    return sorted(named - SYSTEM_DLLS) if named else ["(no DLL named at all)"]


def wine_loader():
    return next((path for path in WINE_CANDIDATES if path and os.access(path, os.X_OK)), None)


def wine_environment(exe):
    env = dict(os.environ)
    env["WINEPREFIX"] = os.path.join(os.path.dirname(os.path.abspath(exe)), "wineprefix")
    env["WINEDEBUG"] = "-all"
    # No display is needed for a headless run, and none is asked for.
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    return env


def wineserver_of(wine):
    for name in ("wineserver64", "wineserver"):
        path = os.path.join(os.path.dirname(wine), name)
        if os.access(path, os.X_OK):
            return path
    return shutil.which("wineserver")


def start_wine(wine, exe, env):
    """The prefix made the first time, then its server and services started
    and kept up until stop_wine (or 30 s past the last run, should this
    script be killed); the server's name, or None. A server or a
    service that a run started itself would hold that run's standard output
    open for seconds after it ends."""
    quiet = {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL,
             "stderr": subprocess.DEVNULL, "env": env, "timeout": TIMEOUT, "check": False}
    server = wineserver_of(wine)
    if not os.path.isfile(os.path.join(env["WINEPREFIX"], "system.reg")):
        started = time.monotonic()
        subprocess.run([wine, "wineboot", "-i"], **quiet)
        # Every process of the first start has ended, and the prefix is whole.
        if server:
            subprocess.run([server, "-w"], **quiet)
        print(f"made the Wine prefix {env['WINEPREFIX']} in {time.monotonic() - started:.1f} s")
    started = time.monotonic()
    if server:
        subprocess.run([server, "-p30"], **quiet)
    warm = subprocess.run([wine, exe, "--version"], **dict(quiet, stdout=subprocess.PIPE))
    if warm.returncode != 0:
        raise SystemExit(f"korvanix.exe --version under Wine: status {warm.returncode}")
    print(f"Wine started in {time.monotonic() - started:.1f} s: {warm.stdout.decode().strip()}")
    return server


def stop_wine(server, env):
    if server:
        subprocess.run([server, "-k"], env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)


def plain(case):
    # Linux's own special files (/dev/full) name nothing on Windows, nor do
    # its file-size limits; a profile made read-only (a setup) is the same
    # thing on both.
    return ("/dev/" not in case.script and case.args is None and case.file_size_limit is None
            and case.stdout_to is None and case.stderr_to is None and case.stdin is None)


def session_cases():
    for path in sorted(glob.glob(os.path.join(TESTS, "sessions", "cases_*.py"))):
        name = os.path.splitext(os.path.basename(path))[0]
        spec = importlib.util.spec_from_file_location(name, path)
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        for case in module.CASES:
            if plain(case):
                yield f"{name}.{case.name}", case


def run(command, folder, env=None):
    proc = subprocess.run(command, cwd=folder, env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=TIMEOUT, check=False)
    return proc.returncode, proc.stdout, proc.stderr


def left_behind(folder):
    files = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, folder)] = f.read()
    return files


def first_difference(a, b):
    at = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
    return f"at byte {at} of {len(a)} / {len(b)}: {a[at:at + 60]!r} / {b[at:at + 60]!r}"


def same_session(linux, exe, wine, env, case, profile="korvanixqd.sav"):
    """'' when both programs leave the same, or what differs."""
    results = []
    for command in ([linux], [wine, exe]):
        with tempfile.TemporaryDirectory(prefix="korvanix-wine-") as folder:
            if case.profile is not session.MISSING:
                os.makedirs(os.path.dirname(os.path.join(folder, profile)), exist_ok=True)
                with open(os.path.join(folder, profile), "w", newline="") as f:
                    f.write(case.profile)
            with open(os.path.join(folder, "play.script"), "w", newline="") as f:
                f.write(case.script)
            if case.setup is not None:
                case.setup(folder)
            args = ["--headless", "--script", "play.script", "--profile", profile]
            status, out, err = run(command + args, folder, env if command[0] == wine else None)
            results.append((status, out, err, left_behind(folder)))
    (status, out, err, files), (wstatus, wout, werr, wfiles) = results
    if wstatus != status:
        return f"exit status {wstatus} under Wine, {status} on Linux; stderr {werr[-300:]!r}"
    if wout != out:
        return "the dumps differ " + first_difference(wout, out)
    if werr != err:
        return f"standard error differs: {werr[-300:]!r} / {err[-300:]!r}"
    if sorted(wfiles) != sorted(files):
        return f"files left: {sorted(wfiles)} under Wine, {sorted(files)} on Linux"
    for name, data in files.items():
        if wfiles[name] != data:
            return f"{name} differs " + first_difference(wfiles[name], data)
    return ""


def replay_fixtures():
    replays = os.path.join(TESTS, "replays")
    return sorted(glob.glob(os.path.join(replays, "*.replay")) +
                  glob.glob(os.path.join(replays, "*", "*.replay")))


def same_replay(linux, exe, wine, env, path, extra=()):
    """'' when the replay (with `extra` words) ends with status 0 under Wine
    and as on Linux, its files too, or what differs."""
    results = []
    for command in ([linux], [wine, exe]):
        with tempfile.TemporaryDirectory(prefix="korvanix-wine-") as folder:
            shutil.copyfile(path, os.path.join(folder, os.path.basename(path)))
            args = ["--headless", "--replay", os.path.basename(path), *extra]
            results.append(run(command + args, folder, env if command[0] == wine else None)
                           + (left_behind(folder),))
    (status, out, err, files), (wstatus, wout, werr, wfiles) = results
    if wstatus != 0:
        return f"status {wstatus} under Wine; stderr {werr[-300:]!r}"
    if (wstatus, wout, werr) != (status, out, err):
        return f"under Wine {wout[-200:]!r} {werr[-200:]!r}, on Linux {out[-200:]!r} {err[-200:]!r}"
    if wfiles != files:
        return f"the files left differ: {sorted(wfiles)} / {sorted(files)}"
    return ""


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    linux, exe = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    wine = wine_loader()
    if not os.path.isfile(exe) or wine is None:
        missing = f"no {exe}" if not os.path.isfile(exe) else "no Wine loader"
        if os.environ.get("KORVANIX_REQUIRE_WINDOWS"):
            print(f"FAIL  {missing}: make windows builds it, tools/install-deps windows installs Wine")
            return 1
        print(f"skipped: {missing}")
        return SKIPPED
    env = wine_environment(exe)
    server = start_wine(wine, exe, env)
    try:
        return check_all(linux, exe, wine, env)
    finally:
        stop_wine(server, env)


def checks(linux, exe, wine, env):
    """Each check's title and what differs ('' when nothing does), in turn."""
    foreign = foreign_dlls(exe)
    yield "korvanix.exe needs only DLLs Windows ships", (
        "no x86_64-w64-mingw32-objdump to read it" if foreign is None
        else "it needs " + ", ".join(foreign) if foreign else "")
    for title, case in session_cases():
        yield title, same_session(linux, exe, wine, env, case)
    # A player's name in letters of any script: the paths go in through the
    # command line and the script, out to the system as UTF-16, and the saved
    # profile and the shot land under the same names as on Linux.
    saving = dict(session_cases())["cases_rules.the_next_play_resumes_the_saved_standing"]
    named = session.Case("a_shot_into_a_named_folder", "pass\nshot Bilder-Ærø/титул.png\n",
                         setup=lambda folder: os.mkdir(os.path.join(folder, "Bilder-Ærø")))
    yield "a profile under Jürgen Ølstrøm/Σ", same_session(
        linux, exe, wine, env, saving, "Jürgen Ølstrøm/Σ/korvanixqd.sav")
    yield "a shot into Bilder-Ærø", same_session(linux, exe, wine, env, named)
    # What stands where the profile should be: a folder is never replaced.
    folder = session.Case("a_profile_that_is_a_folder", "tap 5 5\npass\ntap 210 310\npass 3\ndump\n",
                          setup=lambda run: os.mkdir(os.path.join(run, "korvanixqd.sav")))
    yield "a profile that is a folder", same_session(linux, exe, wine, env, folder)
    for path in replay_fixtures():
        yield os.path.relpath(path, TESTS), same_replay(linux, exe, wine, env, path)
    # The picture of a moment, the one export the Windows build makes.
    win = os.path.join(TESTS, "replays", "win.replay")
    yield "win.replay --shot-at 20", same_replay(linux, exe, wine, env, win,
                                                 ["--shot-at", "20", "moment.png"])


def check_all(linux, exe, wine, env):
    started = time.monotonic()
    passed = failed = 0
    for title, problem in checks(linux, exe, wine, env):
        print(f"FAIL  {title}: {problem}" if problem else f"ok    {title}")
        failed += bool(problem)
        passed += not problem
    print(f"{passed} passed, {failed} failed under Wine in {time.monotonic() - started:.1f} s")
    return 1 if failed or not passed else 0


if __name__ == "__main__":
    sys.exit(main())
