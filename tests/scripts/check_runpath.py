#!/usr/bin/python3
"""Check the library search paths of every ELF file in the given trees.

Usage: check_runpath.py DIR...

Each RUNPATH or RPATH entry must be an absolute directory or start with
$ORIGIN: the loader reads an empty entry (a leading, doubled or trailing ':')
and a relative one as directories relative to the working directory, from
which any user could then plant a library. Exits 1 and lists each offending
file and entry; 0 when every file passes. Needs readelf (binutils).
"""
import os
import re
import subprocess
import sys

ENTRY = re.compile(r"\((RUNPATH|RPATH)\)\s+Library r(?:un)?path: \[(.*)\]")


def elf_files(top):
    for root, _, files in os.walk(top):
        for name in files:
            path = os.path.join(root, name)
            if os.path.islink(path) or not os.path.isfile(path):
                continue
            try:
                with open(path, "rb") as f:
                    if f.read(4) == b"\x7fELF":
                        yield path
            except OSError:
                continue


def bad_entries(path):
    out = subprocess.run(["readelf", "-d", "-W", path], capture_output=True, text=True).stdout
    bad = []
    for kind, value in ENTRY.findall(out):
        for entry in value.split(":"):
            if not (entry.startswith("/") or entry.startswith("$ORIGIN")
                    or entry.startswith("${ORIGIN}")):
                bad.append((kind, value, entry))
    return bad


def main(dirs):
    checked, failures = 0, 0
    for top in dirs:
        for path in elf_files(top):
            checked += 1
            for kind, value, entry in bad_entries(path):
                failures += 1
                print(f"{path}: {kind} [{value}] holds the entry [{entry}], "
                      "which is empty or relative")
    if checked == 0:
        print("no ELF file found in " + ", ".join(dirs))
        return 1
    print(f"{checked} ELF files checked, {failures} bad entries")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
