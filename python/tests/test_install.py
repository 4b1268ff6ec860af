"""The installed package: `cmake --install` into a fresh prefix, then import
varn from there with Debian's interpreter, from a moved prefix too."""

import os
import shutil
import subprocess
import sys

import pytest

BUILD = os.environ.get("VARN_BUILD_DIR")
CMAKE = os.environ.get("VARN_CMAKE", "cmake")
SITE = os.environ.get("VARN_PYTHON_INSTALL_DIR", "lib/python3/dist-packages")

VERSION = os.environ.get("VARN_VERSION")

SCRIPT = """
import importlib.metadata, sys, varn
assert varn.__file__.startswith(sys.argv[1]), varn.__file__
proj = varn.Projection(sys.argv[2])
x, y = proj.forward(-77.846, 166.676)
print(f"{proj.name} {x:.3f} {y:.3f} {varn.__version__} {importlib.metadata.version('varn')}")
"""


@pytest.mark.skipif(not BUILD, reason="needs VARN_BUILD_DIR, the build tree to install")
def test_installed_package_imports_and_projects(tmp_path):
    prefix = tmp_path / "prefix"
    subprocess.run(
        [CMAKE, "--install", BUILD, "--prefix", str(prefix)], check=True, capture_output=True
    )
    moved = tmp_path / "moved"
    outputs = []
    for root in (prefix, moved):
        if root is moved:
            shutil.move(prefix, moved)
        site = root / SITE
        assert (site / "varn" / "__init__.py").is_file() and (site / "varn" / "_varn.pyi").is_file()
        env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "VARN_PLUGIN_PATH")}
        env["PYTHONPATH"] = str(site)
        label = root / "share" / "varn" / "examples" / "earth-south.map"
        run = subprocess.run(
            [sys.executable, "-c", SCRIPT, str(site), str(label)],
            env=env,
            cwd=tmp_path,
            capture_output=True,
            text=True,
        )
        assert run.returncode == 0, run.stderr
        outputs.append(run.stdout.strip())
    # The version is CMake's project version, in the package and its metadata.
    assert outputs == [f"PolarStereographic 305433.405 -1289661.030 {VERSION} {VERSION}"] * 2
