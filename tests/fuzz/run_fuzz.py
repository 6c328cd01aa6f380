#!/usr/bin/python3
"""Runs each fuzz target for a while, from a seed corpus made of the test
fixtures at run time: replays from tests/replays, the session cases'
scripts, and profiles from both.

    run_fuzz.py BUILD [SECONDS]     (default: 60 seconds a target)

The corpus grows in BUILD/corpus/TARGET across runs; a finding (a crash, a
leak, a run over 1 GB or over ten seconds) lands in BUILD/findings/TARGET/
and makes the run fail. Turn each into a case of the reader's tests.
"""

import glob
import hashlib
import importlib.util
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def session_cases():
    sys.path.insert(0, os.path.join(ROOT, "tests", "sessions"))
    for path in sorted(glob.glob(os.path.join(ROOT, "tests", "sessions", "cases_*.py"))):
        spec = importlib.util.spec_from_file_location(os.path.basename(path)[:-3], path)
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        yield from module.CASES


def replay_profiles(replays):
    """The profile texts a replay starts and ends with, unquoted."""
    for text in replays:
        for quoted in re.findall(rb'profile "((?:[^"\\]|\\.)*)"', text):
            yield quoted.replace(b"\\n", b"\n").replace(b'\\"', b'"').replace(b"\\\\", b"\\")


def seeds():
    replays = [open(p, "rb").read() for p in sorted(glob.glob(os.path.join(ROOT, "tests", "replays",
                                                                               "*.replay")))]
    cases = list(session_cases())
    scripts = [case.script.encode() for case in cases]
    profiles = [case.profile.encode() for case in cases if isinstance(case.profile, str)]
    profiles += list(replay_profiles(replays))
    profiles += [b"", b"0\n0\n100\n1\n0\n", b"-2147483648\n2147483647\n0\n1\n0", b"7\n\n\n"]
    abouts = [b"date 2026-12-17 07:49:04\nlength 17000\nscore 12\nended money ran out\n",
              b"date 2026-12-18 12:00:00\nlength 172000\nscore -3\nended closed during a play\n"
              b"play 5f1c2a9e0b7d3c41 1797595200\nkept 1797595300\n"]
    kept = [r for r in replays if b"\nend unfinished " in r] + replays
    return {"fuzz_replay": replays, "fuzz_script": scripts, "fuzz_profile": profiles,
            "fuzz_about": abouts, "fuzz_kept_play": kept}


def main():
    build = os.path.abspath(sys.argv[1])
    seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 60
    failed = []
    for target, inputs in seeds().items():
        corpus = os.path.join(build, "corpus", target)
        findings = os.path.join(build, "findings", target)
        os.makedirs(corpus, exist_ok=True)
        os.makedirs(findings, exist_ok=True)
        for data in inputs:  # named by content, so a second run adds nothing
            with open(os.path.join(corpus, "seed-" + hashlib.sha1(data).hexdigest()), "wb") as f:
                f.write(data)
        command = [os.path.join(build, target), corpus, f"-max_total_time={seconds}",
                   "-rss_limit_mb=1024", "-timeout=10", "-max_len=16384",
                   "-print_final_stats=1", f"-artifact_prefix={findings}/"]
        if target == "fuzz_replay":
            command.append(f"-dict={os.path.join(HERE, 'replay.dict')}")
        print(f"{target}: {len(inputs)} seeds, {seconds} s", flush=True)
        result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        log = result.stderr.decode(errors="replace")
        stats = [line for line in log.splitlines() if line.startswith("stat::")]
        print("  " + ", ".join(s.split("stat::")[1].strip() for s in stats[:3]))
        if result.returncode != 0:
            failed.append(target)
            print(log[-4000:], file=sys.stderr)
            print(f"{target}: a finding in {findings}", file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
