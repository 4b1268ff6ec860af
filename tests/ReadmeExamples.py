#!/usr/bin/python3
"""The checked examples of README.md and of every docs/*.md: each fenced
block whose info string starts with `console` holds command lines
(`$ command`, continued by a trailing backslash) each followed by its exact
output. Each file's commands run with bash, in the order they come, in a
scratch directory of the file's own whose entries link to the source tree's,
with `build` linking to the build tree under test and its bin/ first on PATH,
so that paths such as build/bin/varnproj and examples/... resolve, and files
that a command writes stay out of the source tree. Standard output and
standard error are read together, as a terminal shows them; blank lines at
the end of an output are not compared (they separate the examples).

`./build.sh example` is not run as such (it would build in the tree under
test while other tests use it): the program line that build.sh's `example`
case ends with is run in its place, once the test has checked that the
case still builds before it.

`console requires=NAME[,NAME]` skips a block unless each NAME is there: a
program on PATH, or `python` (the build has the Python package).

  ReadmeExamples.py SOURCE_DIR BUILD_DIR [--update]

--update writes the outputs that the commands give back into the files.
"""
import difflib
import os
import re
import shutil
import subprocess
import sys
import tempfile

TIMEOUT = 60  # seconds for one command


def parse(lines, name):
    """The checked blocks of the file `name`: (first line index, last line index, requires, examples),
    an example being [command, expected output lines, index of its first line]."""
    blocks = []
    i = 0
    while i < len(lines):
        m = re.match(r"^```console(.*)$", lines[i])
        if not m:
            i += 1
            continue
        requires = []
        r = re.search(r"requires=(\S+)", m.group(1))
        if r:
            requires = r.group(1).split(",")
        start = i
        i += 1
        examples = []
        while i < len(lines) and lines[i] != "```":
            line = lines[i]
            if line.startswith("$ "):
                command, first = line[2:], i
                while command.endswith("\\") and i + 1 < len(lines):
                    i += 1
                    command = command + "\n" + lines[i]
                examples.append([command, [], first])
            elif examples:
                examples[-1][1].append(line)
            elif line.strip():
                raise SystemExit(f"{name} line {i + 1}: a console block must start with '$ command'")
            i += 1
        blocks.append((start, i, requires, examples))
        i += 1
    return blocks


def example_command(source):
    """What `./build.sh example` runs once its build is done: the last command
    of build.sh's `example)` case, with $BUILD_DIR as `build`."""
    with open(os.path.join(source, "build.sh"), encoding="utf-8") as f:
        text = f.read()
    case = re.search(r"^  example\)\n(.*?)^    ;;", text, re.S | re.M)
    if not case:
        raise SystemExit("build.sh has no example) case")
    steps = [line.strip() for line in case.group(1).splitlines() if line.strip()]
    if "build_example" not in steps[:-1]:
        raise SystemExit("build.sh's example) case no longer builds before it runs")
    return steps[-1].replace('"$BUILD_DIR"', "build").replace("$BUILD_DIR", "build")


def trimmed(lines):
    lines = list(lines)
    while lines and not lines[-1].strip():
        lines.pop()
    return lines


def scratch(source, build):
    """A directory whose entries link to the source tree's, `build` to the build tree."""
    work = tempfile.mkdtemp(prefix="readme-")
    for name in os.listdir(source):
        path = os.path.join(source, name)
        if name == "build" or (name.startswith("build-") and os.path.isdir(path)):
            continue  # build trees: `build` is the one under test
        if name.startswith("build") and name.endswith(".log"):
            continue
        os.symlink(path, os.path.join(work, name))
    os.symlink(os.path.abspath(build), os.path.join(work, "build"))
    return work


def available(requirement, build, env):
    if requirement == "python":
        return os.path.isdir(os.path.join(build, "python", "varn"))
    return shutil.which(requirement, path=env["PATH"]) is not None


def documents(source):
    """README.md, then docs/*.md in name order."""
    docs = os.path.join(source, "docs")
    names = sorted(n for n in os.listdir(docs) if n.endswith(".md")) if os.path.isdir(docs) else []
    return [os.path.join(source, "README.md")] + [os.path.join(docs, n) for n in names]


def check(path, name, source, work, build, env, update):
    """Runs the examples of one file; (checked, failed, skipped)."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    failed = checked = skipped = 0
    replacements = {}  # line index of a command -> (index of its last line, new output)
    for start, end, requires, examples in parse(lines, name):
        missing = [r for r in requires if not available(r, build, env)]
        if missing:
            skipped += len(examples)
            print(f"{name} line {start + 1}: skipped, needs {', '.join(missing)}")
            continue
        for command, expected, first in examples:
            shell = example_command(source) if command == "./build.sh example" else command
            try:
                run = subprocess.run(["bash", "-c", shell], cwd=work, env=env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, timeout=TIMEOUT)
                actual = run.stdout.decode("utf-8", "backslashreplace").split("\n")
            except subprocess.TimeoutExpired:
                actual = [f"(no end after {TIMEOUT} s)"]
            checked += 1
            want, got = trimmed(expected), trimmed(actual)
            if update:
                replacements[first] = (first + command.count("\n") + 1 + len(expected), got)
                continue
            if want != got:
                failed += 1
                print(f"{name} line {first + 1}: $ {command}")
                sys.stdout.writelines(
                    line + "\n" for line in difflib.unified_diff(
                        want, got, name, "actual", lineterm="", n=2))
    if update and replacements:
        out, i = [], 0
        while i < len(lines):
            if i in replacements:
                last, got = replacements[i]
                # The command's own lines, then its new output, then the blank
                # lines that separated it from the next example.
                n_command = 1
                while lines[i + n_command - 1].endswith("\\"):
                    n_command += 1
                old_output = lines[i + n_command:last]
                out.extend(lines[i:i + n_command])
                out.extend(got)
                out.extend([""] * (len(old_output) - len(trimmed(old_output))))
                i = last
            else:
                out.append(lines[i])
                i += 1
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n".join(out))
        print(f"{name}: {checked} outputs written")
    return checked, failed, skipped


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    source, build = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    update = "--update" in sys.argv[3:]
    totals = [0, 0, 0]
    for path in documents(source):
        # A scratch directory for each file, so that what one file's commands
        # write is not there for another's.
        work = scratch(source, build)
        env = dict(os.environ)
        env["PATH"] = os.path.join(work, "build", "bin") + os.pathsep + env.get("PATH", "")
        env["LC_ALL"] = "C.UTF-8"
        env.pop("BUILD_DIR", None)
        try:
            name = os.path.relpath(path, source)
            for i, n in enumerate(check(path, name, source, work, build, env, update)):
                totals[i] += n
        finally:
            shutil.rmtree(work, ignore_errors=True)
    checked, failed, skipped = totals
    if update:
        return 0
    print(f"{checked} examples checked in README.md and docs/, {failed} differ, {skipped} skipped")
    return 1 if failed or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
