#!/usr/bin/env python3
"""Checks that every translation unit of the tree is compiled with the build's
own flags (varn_build_flags): no floating-point contraction, the warnings.

    check_build_flags.py BUILD_DIR SOURCE_DIR

Reads BUILD_DIR/compile_commands.json; fails, naming each file, when a source
file below SOURCE_DIR lacks one of the flags, or when there is no entry at all.
"""
import json
import os
import shlex
import sys

REQUIRED = ("-ffp-contract=off", "-Wall", "-Wextra")


def main():
    build_dir, source_dir = sys.argv[1], os.path.realpath(sys.argv[2])
    with open(os.path.join(build_dir, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    checked, faults = 0, []
    for entry in entries:
        path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        if not path.startswith(source_dir + os.sep):
            continue
        words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
        missing = [flag for flag in REQUIRED if flag not in words]
        checked += 1
        if missing:
            faults.append(f"{os.path.relpath(path, source_dir)}: without {' '.join(missing)}")
    if checked == 0:
        faults.append("no translation unit of the tree in compile_commands.json")
    for fault in faults:
        print(fault, file=sys.stderr)
    print(f"{checked} translation units checked, {len(faults)} without the build flags")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
