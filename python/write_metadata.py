#!/usr/bin/env python3
"""Writes the package's version and metadata into the build tree, from
python/pyproject.toml and CMake's project version (python/CMakeLists.txt
runs it on every build where either changed):

  OUT/pyproject.toml              the source's, its version written in
  OUT/varn/_version.py            __version__, read by varn/__init__.py
  OUT/varn-VERSION.dist-info/     the installed package's metadata (METADATA,
                                  top_level.txt), for importlib.metadata

Usage: write_metadata.py PYPROJECT VERSION OUT
"""

import pathlib
import shutil
import sys
import tomllib


def core_metadata(project: dict, version: str) -> str:
    """The core metadata (version 2.1) of the [project] table."""
    lines = [
        "Metadata-Version: 2.1",
        f"Name: {project['name']}",
        f"Version: {version}",
        f"Summary: {project['description']}",
        f"Requires-Python: {project['requires-python']}",
    ]
    lines += [f"Requires-Dist: {dependency}" for dependency in project.get("dependencies", [])]
    for extra, dependencies in project.get("optional-dependencies", {}).items():
        lines.append(f"Provides-Extra: {extra}")
        lines += [f'Requires-Dist: {d}; extra == "{extra}"' for d in dependencies]
    return "\n".join(lines) + "\n"


def main(source: pathlib.Path, version: str, out: pathlib.Path) -> None:
    text = source.read_text(encoding="utf-8")
    project = tomllib.loads(text)["project"]
    if project.get("dynamic") != ["version"]:
        sys.exit(f'{source}: [project] must give dynamic = ["version"], its version being CMake\'s')
    written = text.replace('dynamic = ["version"]', f'version = "{version}"', 1)
    if tomllib.loads(written)["project"].get("version") != version:
        sys.exit(f"{source}: the version could not be written in")
    (out / "pyproject.toml").write_text(written, encoding="utf-8")
    (out / "varn").mkdir(parents=True, exist_ok=True)
    (out / "varn" / "_version.py").write_text(
        f'"""The package\'s version: CMake\'s project version."""\n\n__version__ = "{version}"\n',
        encoding="utf-8",
    )
    for old in out.glob(f"{project['name']}-*.dist-info"):
        shutil.rmtree(old)  # a former version's
    info = out / f"{project['name']}-{version}.dist-info"
    info.mkdir()
    (info / "METADATA").write_text(core_metadata(project, version), encoding="utf-8")
    (info / "top_level.txt").write_text("varn\n", encoding="utf-8")


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(pathlib.Path(sys.argv[1]), sys.argv[2], pathlib.Path(sys.argv[3]))
