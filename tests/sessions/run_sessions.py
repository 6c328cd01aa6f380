#!/usr/bin/env python3
"""End-to-end plays: every case_*.py beside this file lists CASES; each runs
the game headless on its script and checks what it left.

usage: run_sessions.py KORVANIX_BINARY [NAME_FILTER]
"""
import glob
import importlib.util
import os
import sys
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import session  # noqa: E402


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    binary = os.path.abspath(sys.argv[1])
    only = sys.argv[2] if len(sys.argv) > 2 else ""
    passed = failed = 0
    for path in sorted(glob.glob(os.path.join(HERE, "cases_*.py"))):
        name = os.path.splitext(os.path.basename(path))[0]
        module_spec = importlib.util.spec_from_file_location(name, path)
        module = importlib.util.module_from_spec(module_spec)
        module_spec.loader.exec_module(module)
        for case in module.CASES:
            title = f"{name}.{case.name}"
            if only not in title:
                continue
            try:
                session.run_case(binary, case)
                passed += 1
                print(f"ok    {title}")
            except Exception as error:  # a failed case must not stop the others
                failed += 1
                print(f"FAIL  {title}: {error}")
                if not isinstance(error, AssertionError):
                    traceback.print_exc()
    print(f"{passed} passed, {failed} failed")
    return 1 if failed or not passed else 0


if __name__ == "__main__":
    sys.exit(main())
