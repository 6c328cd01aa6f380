#!/usr/bin/python3
"""What a Windows player downloads, checked as they would meet it.

    package_wine.py WINDOWS_BUILD_FOLDER

In WINDOWS_BUILD_FOLDER (build/windows) it reads korvanix.exe and dist/:
  - korvanix.exe and the zip's copy carry the icon group, every image of
    res/icon/korvanix.ico byte for byte, the version information with the
    project's version, and the manifest (read with a small PE reader here);
  - the zip holds exactly the program, README.txt and LICENCE.txt in one
    folder, the texts the repository's own with CRLF line ends;
  - under Wine, the zip's program keeps its files in the application data
    folders, and beside itself once a file named "portable" sits there;
  - the installer installs silently (/S) for the user alone, the Start
    menu's shortcut leads to the program, which runs, and Apps & features
    lists it in HKCU; its uninstaller (/S) removes exactly what the
    installer put there, and the player's profile, plays and portable
    files stay, byte for byte.
Wine runs in a throw-away prefix of its own (build/windows/wineprefix-package,
made anew each run, WINEDEBUG=-all, no display); exits 77 (skipped) when the
build or Wine is missing.
"""
import hashlib
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "sessions"))

import cases_rules  # noqa: E402

WINE_CANDIDATES = ["/usr/lib/wine/wine64", shutil.which("wine64") or "", shutil.which("wine") or ""]
SKIPPED = 77
TIMEOUT = 300
PRODUCT = "Korvanix Quelldeck"
ICON_FILE = os.path.join(ROOT, "res", "icon", "korvanix.ico")
ICON_SIZES = [16, 24, 32, 48, 64, 128, 256]
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall" + "\\" + PRODUCT
# Logs in and leaves by EXIT, which writes the standing.
SAVING_SCRIPT = cases_rules.WHOLE_GAME
SAVED_STANDING = "8\n2\n98\n1\n71\n"

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"project\(korvanix VERSION ([0-9.]+)", f.read()).group(1)


# --- a small PE reader: the resource tree -------------------------------------

def resources(exe_bytes):
    """{(type, name): bytes} for every resource of the first language."""
    pe = struct.unpack_from("<I", exe_bytes, 0x3C)[0]
    if exe_bytes[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    sections, optional_size = struct.unpack_from("<2xH12xH", exe_bytes, pe + 4)
    optional = pe + 24
    if struct.unpack_from("<H", exe_bytes, optional)[0] != 0x20B:
        raise ValueError("not a 64-bit PE file")
    rsrc_rva, rsrc_size = struct.unpack_from("<II", exe_bytes, optional + 112 + 2 * 8)
    if rsrc_size == 0:
        return {}
    table = optional + optional_size

    def offset_of(rva):
        for i in range(sections):
            size, address, _, raw = struct.unpack_from("<IIII", exe_bytes, table + 40 * i + 8)
            if address <= rva < address + size:
                return rva - address + raw
        raise ValueError("RVA %#x is in no section" % rva)

    base = offset_of(rsrc_rva)

    def entries(at):
        named, numbered = struct.unpack_from("<12xHH", exe_bytes, base + at)
        for i in range(named + numbered):
            name, target = struct.unpack_from("<II", exe_bytes, base + at + 16 + 8 * i)
            yield name, target

    found = {}
    for kind, kinds in entries(0):
        for name, names in entries(kinds & 0x7FFFFFFF):
            _, leaf = next(entries(names & 0x7FFFFFFF))
            rva, size = struct.unpack_from("<II", exe_bytes, base + leaf)
            at = offset_of(rva)
            found[(kind, name)] = exe_bytes[at:at + size]
    return found


def version_strings(block):
    """The StringFileInfo's values and the fixed file version of RT_VERSION."""
    fixed = block.find(struct.pack("<I", 0xFEEF04BD))
    ms, ls = struct.unpack_from("<II", block, fixed + 8)
    numbers = (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    text = block.decode("utf-16-le", errors="replace")
    values = {}
    for key in ("CompanyName", "FileDescription", "FileVersion", "LegalCopyright",
                "OriginalFilename", "ProductName", "ProductVersion"):
        match = re.search(key + r"\x00+([^\x00]+)\x00", text)
        values[key] = match.group(1) if match else None
    return numbers, values


def icon_images(ico_bytes):
    count = struct.unpack_from("<HHH", ico_bytes)[2]
    images = []
    for i in range(count):
        side, _, _, _, _, _, size, at = struct.unpack_from("<BBBBHHII", ico_bytes, 6 + 16 * i)
        images.append((side or 256, ico_bytes[at:at + size]))
    return images


def resource_problems(exe_bytes, version):
    """What is missing or wrong in the exe's resources, as lines."""
    problems = []
    found = resources(exe_bytes)
    groups = [name for kind, name in found if kind == RT_GROUP_ICON]
    if 1 not in groups:
        return [f"no icon group 1 (groups {groups})"]
    group = found[(RT_GROUP_ICON, 1)]
    count = struct.unpack_from("<HHH", group)[2]
    shipped = icon_images(open(ICON_FILE, "rb").read())
    sides = []
    for i in range(count):
        side, _, _, _, _, _, size, icon_id = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
        sides.append(side or 256)
        image = found.get((RT_ICON, icon_id))
        if image is None or len(image) != size:
            problems.append(f"icon image {icon_id} of the group is missing or cut")
        elif (side or 256, image) not in shipped:
            problems.append(f"the {side or 256} px image is not the one in korvanix.ico")
    if sorted(sides) != ICON_SIZES:
        problems.append(f"icon sizes {sorted(sides)}, wanted {ICON_SIZES}")
    if (RT_VERSION, 1) not in found:
        problems.append("no version information")
    else:
        numbers, values = version_strings(found[(RT_VERSION, 1)])
        wanted = tuple(int(n) for n in version.split(".")) + (0,)
        if numbers != wanted:
            problems.append(f"file version {numbers}, wanted {wanted}")
        for key, value in (("ProductName", PRODUCT), ("FileDescription", PRODUCT),
                           ("ProductVersion", version), ("FileVersion", version),
                           ("OriginalFilename", "korvanix.exe"),
                           ("CompanyName", "Korvanix Quelldeck developers")):
            if values[key] != value:
                problems.append(f"{key} is {values[key]!r}, wanted {value!r}")
        if not (values["LegalCopyright"] or "").startswith("Copyright "):
            problems.append(f"LegalCopyright is {values['LegalCopyright']!r}")
    manifest = found.get((RT_MANIFEST, 1), b"").decode("utf-8", errors="replace")
    for needed in ("PerMonitorV2", ">UTF-8<", 'level="asInvoker"', "Microsoft.Windows.Common-Controls",
                   f'version="{version}.0"'):
        if needed not in manifest:
            problems.append(f"the manifest lacks {needed}")
    return problems


# --- the zip -------------------------------------------------------------------

def crlf(path):
    with open(path, "rb") as f:
        return f.read().replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


def zip_problems(zip_path, version):
    folder = f"korvanix-{version}-win64/"
    with zipfile.ZipFile(zip_path) as archive:
        names = sorted(archive.namelist())
        wanted = sorted(folder + name for name in ("korvanix.exe", "README.txt", "LICENCE.txt"))
        if names != wanted:
            return [f"the zip holds {names}, wanted {wanted}"]
        problems = []
        for name, source in (("README.txt", "README.md"),
                             ("LICENCE.txt", os.path.join("dist", "copyright"))):
            text = archive.read(folder + name)
            if re.search(rb"(?<!\r)\n", text):
                problems.append(f"{name} has a line end without CR")
            if text != crlf(os.path.join(ROOT, source)):
                problems.append(f"{name} is not {source}")
        problems += ["the zip's korvanix.exe: " + line
                     for line in resource_problems(archive.read(folder + "korvanix.exe"), version)]
    return problems


# --- Wine ----------------------------------------------------------------------

class Wine:
    def __init__(self, loader, prefix):
        self.loader = loader
        self.server = next((os.path.join(os.path.dirname(loader), name)
                            for name in ("wineserver64", "wineserver")
                            if os.access(os.path.join(os.path.dirname(loader), name), os.X_OK)),
                           shutil.which("wineserver"))
        self.env = dict(os.environ)
        self.env.pop("DISPLAY", None)
        self.env.pop("WAYLAND_DISPLAY", None)
        # Its own home too: a new prefix links its Documents and Desktop into
        # the home, and no shortcut may reach the real desktop's menus.
        home = prefix + "-home"
        shutil.rmtree(prefix, ignore_errors=True)
        shutil.rmtree(home, ignore_errors=True)
        os.makedirs(home)
        self.env.update({"WINEPREFIX": prefix, "WINEDEBUG": "-all", "HOME": home,
                         "WINEDLLOVERRIDES": "winemenubuilder.exe=d;mscoree=d;mshtml=d"})
        self.prefix = prefix
        self.run("wineboot", "-i")
        self.wait()
        self.users = os.path.join(prefix, "drive_c", "users")
        self.user = next(name for name in sorted(os.listdir(self.users)) if name != "Public")
        self.home = os.path.join(self.users, self.user)

    def run(self, *args, cwd=None):
        proc = subprocess.run([self.loader, *args], cwd=cwd, env=self.env,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=TIMEOUT, check=False)
        return proc.returncode, proc.stdout.decode("utf-8", "replace").replace("\r\n", "\n"), \
            proc.stderr.decode("utf-8", "replace")

    def wait(self):
        """Until every process of the prefix has ended (an NSIS uninstaller
        runs on from a copy of itself after the one started returns)."""
        if self.server:
            subprocess.run([self.server, "-w"], env=self.env, timeout=TIMEOUT, check=False)

    def stop(self):
        if self.server:
            subprocess.run([self.server, "-k"], env=self.env, stderr=subprocess.DEVNULL,
                           timeout=TIMEOUT, check=False)

    def unix(self, windows_path):
        """The file a C:\\ path of the prefix names."""
        drive, rest = windows_path.split(":", 1)
        if drive.upper() != "C":
            raise ValueError(windows_path)
        return os.path.join(self.prefix, "drive_c", *[p for p in re.split(r"[\\/]", rest) if p])

    def registry(self, key):
        """{value name: data} of a key, or None when it does not exist."""
        status, out, _ = self.run("reg", "query", key)
        if status != 0:
            return None
        values = {}
        for line in out.splitlines():
            match = re.match(r"^\s{4}(\S.*?)\s{4}(REG_\w+)\s{4}(.*)$", line)
            if match:
                values[match.group(1)] = match.group(3)
        return values

    def roaming(self, *parts):
        return os.path.join(self.home, "AppData", "Roaming", *parts)

    def local(self, *parts):
        return os.path.join(self.home, "AppData", "Local", *parts)


def files_under(folder, leave_out=()):
    """{path under folder: digest} of every file, links not followed."""
    found = {}
    for root, dirs, names in os.walk(folder):
        dirs[:] = [d for d in dirs if os.path.join(root, d) not in leave_out]
        for name in names:
            path = os.path.join(root, name)
            if os.path.islink(path):
                continue
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder)] = hashlib.sha256(f.read()).hexdigest()
    return found


def shortcut_target(lnk_path):
    """The local path a .lnk file leads to (its LinkInfo's base path)."""
    data = open(lnk_path, "rb").read()
    flags = struct.unpack_from("<I", data, 0x14)[0]
    at = 0x4C
    if flags & 0x1:  # HasLinkTargetIDList
        at += 2 + struct.unpack_from("<H", data, at)[0]
    if not flags & 0x2:  # HasLinkInfo
        return None
    header_size = struct.unpack_from("<I", data, at + 4)[0]
    if header_size >= 0x24:
        unicode_at = struct.unpack_from("<I", data, at + 28)[0]
        end = at + unicode_at
        while data[end:end + 2] != b"\0\0":
            end += 2
        return data[at + unicode_at:end].decode("utf-16-le")
    base_at = struct.unpack_from("<I", data, at + 16)[0]
    return data[at + base_at:data.index(b"\0", at + base_at)].decode("latin-1")


def saves_where(wine, exe, cwd):
    """Runs a play left by EXIT with no --profile, and where the program says
    it keeps plays; (status, the plays folder it names)."""
    with open(os.path.join(cwd, "exit.script"), "w", newline="") as f:
        f.write(SAVING_SCRIPT)
    status, _, err = wine.run(exe, "--headless", "--script", "exit.script", cwd=cwd)
    if status != 0:
        return status, err.strip()
    status, out, err = wine.run(exe, "--plays", cwd=cwd)
    match = re.search(r"no play is kept in (.*) yet", out)
    return status, match.group(1) if match else out + err


def read_text(path):
    try:
        with open(path, encoding="utf-8", newline="") as f:
            return f.read()
    except OSError:
        return None


def zip_under_wine(wine, zip_path, version, scratch):
    """The zip's program keeps its files in the application data folders,
    or beside itself when "portable" sits there."""
    problems = []
    with zipfile.ZipFile(zip_path) as archive:
        archive.extractall(scratch)
    folder = os.path.join(scratch, f"korvanix-{version}-win64")
    exe = os.path.join(folder, "korvanix.exe")
    status, plays = saves_where(wine, exe, scratch)
    profile = wine.roaming("korvanix", "korvanixqd.sav")
    if status != 0:
        problems.append(f"the zip's program: status {status}: {plays}")
    elif plays != f"C:/users/{wine.user}/AppData/Local/korvanix/plays":
        problems.append(f"without portable the plays are kept in {plays}")
    elif read_text(profile) != SAVED_STANDING:
        problems.append(f"without portable the standing is not in {profile}")
    os.remove(profile)

    open(os.path.join(folder, "portable"), "w").close()
    status, plays = saves_where(wine, exe, scratch)
    beside = os.path.join(folder, "korvanix")
    if status != 0:
        problems.append(f"the portable program: status {status}: {plays}")
    elif not plays.endswith(f"/korvanix-{version}-win64/korvanix/plays"):
        problems.append(f"with portable the plays are kept in {plays}")
    elif read_text(os.path.join(beside, "korvanixqd.sav")) != SAVED_STANDING:
        problems.append(f"with portable the standing is not in {beside}")
    elif os.path.exists(profile):
        problems.append("with portable the standing still went to the roaming folder")
    shutil.rmtree(wine.roaming("korvanix"), ignore_errors=True)
    shutil.rmtree(wine.local("korvanix"), ignore_errors=True)
    return problems


def installer_under_wine(wine, setup, version):
    """Installs, plays from the Start menu's target, uninstalls."""
    problems = []
    # Where an NSIS uninstaller leaves the copy it ran from, as every one does.
    temp = {wine.local("Temp"), os.path.join(wine.home, "Temp")}
    before = files_under(wine.users, leave_out=temp)
    status, _, err = wine.run(setup, "/S")
    wine.wait()
    if status != 0:
        return [f"the installer: status {status}: {err.strip()[-300:]}"]
    installed_snapshot = files_under(wine.users, leave_out=temp)
    install = wine.local("Programs", PRODUCT)
    installed = {"korvanix.exe", "README.txt", "LICENCE.txt", "uninstall.exe"}
    if not os.path.isdir(install) or set(os.listdir(install)) != installed:
        found = sorted(os.listdir(install)) if os.path.isdir(install) else "nothing"
        return [f"{install} holds {found}, wanted {sorted(installed)}"]
    shortcut = wine.roaming("Microsoft", "Windows", "Start Menu", "Programs", PRODUCT + ".lnk")
    target = shortcut_target(shortcut) if os.path.isfile(shortcut) else None
    if target is None:
        problems.append(f"no Start menu shortcut at {shortcut}")
    elif os.path.normpath(wine.unix(target)) != os.path.join(install, "korvanix.exe"):
        problems.append(f"the Start menu shortcut leads to {target}")
    else:
        status, out, err = wine.run(target, "--version")
        if (status, out) != (0, f"korvanix {version}\n"):
            problems.append(f"the Start menu's target --version: status {status}, {out!r} {err!r}")
    entry = wine.registry(UNINSTALL_KEY)
    if entry is None:
        problems.append(f"no {UNINSTALL_KEY}")
    else:
        for name, wanted in (("DisplayName", PRODUCT), ("DisplayVersion", version),
                             ("Publisher", "Korvanix Quelldeck developers")):
            if entry.get(name) != wanted:
                problems.append(f"{name} is {entry.get(name)!r}, wanted {wanted!r}")
        uninstaller = entry.get("UninstallString", "").strip('"')
        if not uninstaller or wine.unix(uninstaller) != os.path.join(install, "uninstall.exe"):
            problems.append(f"UninstallString is {entry.get('UninstallString')!r}")
        if wine.unix(entry.get("InstallLocation", "C:")) != install:
            problems.append(f"InstallLocation is {entry.get('InstallLocation')!r}")
    # Nothing for the machine: the installer asked for no administrator.
    if wine.registry(r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall" + "\\" + PRODUCT):
        problems.append("an uninstall entry in HKLM")
    if problems:
        return problems

    # The player plays: a standing in the roaming folder, a kept play in the
    # local one, and a portable copy of their own in the program's folder.
    scratch = wine.local("scratch")
    os.makedirs(scratch)
    status, plays = saves_where(wine, target, scratch)
    if status != 0 or read_text(wine.roaming("korvanix", "korvanixqd.sav")) != SAVED_STANDING:
        return [f"the installed program did not save its standing where expected: {plays}"]
    shutil.rmtree(scratch)
    os.makedirs(wine.local("korvanix", "plays"), exist_ok=True)
    shutil.copyfile(os.path.join(ROOT, "tests", "replays", "win-v1.replay"),
                    wine.local("korvanix", "plays", "20270105-003000.replay"))
    open(os.path.join(install, "portable"), "w").close()
    os.makedirs(os.path.join(install, "korvanix"))
    with open(os.path.join(install, "korvanix", "korvanixqd.sav"), "w", newline="") as f:
        f.write("3\n1\n50\n1\n20\n")
    played = files_under(wine.users, leave_out=temp)

    status, _, err = wine.run(os.path.join(install, "uninstall.exe"), "/S")
    wine.wait()
    if status != 0:
        return [f"the uninstaller: status {status}: {err.strip()[-300:]}"]
    after = files_under(wine.users, leave_out=temp)
    # What stood before the installer, and all the player made or changed
    # since: nothing less, nothing more, not a byte changed.
    players = {path: digest for path, digest in played.items()
               if installed_snapshot.get(path) != digest}
    wanted = dict(before, **players)
    for what, paths in (("removed", set(wanted) - set(after)), ("left", set(after) - set(wanted)),
                        ("changed", {p for p in wanted if p in after and after[p] != wanted[p]})):
        if paths:
            problems.append(f"the uninstaller {what} {', '.join(sorted(paths))}")
    if wine.registry(UNINSTALL_KEY) is not None:
        problems.append(f"the uninstaller left {UNINSTALL_KEY}")
    return problems


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    build = os.path.abspath(sys.argv[1])
    version = project_version()
    exe = os.path.join(build, "korvanix.exe")
    zip_path = os.path.join(build, "dist", f"korvanix-{version}-win64.zip")
    setup = os.path.join(build, "dist", f"korvanix-{version}-setup.exe")
    missing = [path for path in (exe, zip_path, setup) if not os.path.isfile(path)]
    if missing:
        print(f"skipped: no {', '.join(missing)} (make windows builds them)")
        return SKIPPED
    failures = 0

    def report(title, problems):
        nonlocal failures
        print(f"{'FAIL ' if problems else 'ok   '} {title}")
        for line in problems:
            print(f"        {line}")
        failures += bool(problems)

    with open(exe, "rb") as f:
        report("korvanix.exe's icon group, version information and manifest",
               resource_problems(f.read(), version))
    report("the zip's files", zip_problems(zip_path, version))

    loader = next((path for path in WINE_CANDIDATES if path and os.access(path, os.X_OK)), None)
    if loader is None:
        print("skipped: no Wine loader for the rest")
        return 1 if failures else SKIPPED
    wine = Wine(loader, os.path.join(build, "wineprefix-package"))
    try:
        with tempfile.TemporaryDirectory(prefix="korvanix-zip-", dir=build) as scratch:
            report("the zip's program keeps its files where Windows keeps them, or beside it",
                   zip_under_wine(wine, zip_path, version, scratch))
        report("the installer and its uninstaller", installer_under_wine(wine, setup, version))
    finally:
        wine.stop()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
