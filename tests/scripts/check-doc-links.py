#!/usr/bin/python3
"""Every relative link and image of README.md and docs/*.md names a file or
directory of the source tree, and every #anchor a heading of its file (as
GitHub makes anchors from headings). Links to web addresses are not fetched.

  check-doc-links.py SOURCE_DIR
"""
import os
import re
import sys

LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")
FENCE = re.compile(r"^(```|~~~)")


def anchors(path):
    """The anchors of a Markdown file's headings, numbered as GitHub numbers repeats."""
    seen, result = {}, set()
    in_fence = False
    with open(path, encoding="utf-8") as f:
        for line in f:
            if FENCE.match(line):
                in_fence = not in_fence
            if in_fence or not line.startswith("#"):
                continue
            text = line.lstrip("#").strip()
            slug = re.sub(r"[^\w\- ]", "", text.replace("`", "").lower()).replace(" ", "-")
            n = seen.get(slug, 0)
            seen[slug] = n + 1
            result.add(slug if n == 0 else f"{slug}-{n}")
    return result


def links(path):
    """(line number, target) of each link outside code blocks and code spans."""
    in_fence = False
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if FENCE.match(line):
                in_fence = not in_fence
                continue
            if in_fence:
                continue
            for match in LINK.finditer(re.sub(r"`[^`]*`", "", line)):
                yield number, match.group(1)


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    source = os.path.abspath(sys.argv[1])
    docs = os.path.join(source, "docs")
    files = [os.path.join(source, "README.md")]
    if os.path.isdir(docs):
        files += [os.path.join(docs, n) for n in sorted(os.listdir(docs)) if n.endswith(".md")]
    bad = checked = 0
    for path in files:
        name = os.path.relpath(path, source)
        for number, target in links(path):
            if re.match(r"^[a-z][a-z0-9+.-]*:", target):
                continue  # a web address or mail link
            checked += 1
            file_part, _, anchor = target.partition("#")
            linked = os.path.normpath(os.path.join(os.path.dirname(path), file_part)) if file_part else path
            if not os.path.exists(linked):
                print(f"{name}:{number}: [{target}]: no such file")
                bad += 1
            elif anchor and linked.endswith(".md") and anchor not in anchors(linked):
                print(f"{name}:{number}: [{target}]: no heading with the anchor #{anchor}")
                bad += 1
    print(f"{checked} links checked in {len(files)} files, {bad} broken")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
