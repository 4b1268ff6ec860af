#!/usr/bin/env bash
# black --check and flake8 over the Python package, its tests, its benchmark
# and its example, with the settings of python/pyproject.toml. Run by the
# test python_lint (when Debian's black and python3-flake8 are installed)
# and by `.ci/hardening.sh python`.
#   python/lint.sh [PYTHON]    (default /usr/bin/python3)
set -euo pipefail
cd "$(dirname "$0")/.."
python=${1:-/usr/bin/python3}
config=python/pyproject.toml
sources=(python bench/python_vs_pyproj.py bench/dask_warp.py examples/dask_point_cloud.py)
black --check --config "$config" "${sources[@]}"
# flake8 reads no pyproject.toml: its [tool.flake8] table becomes options.
mapfile -t flake8_options < <("$python" -c '
import sys, tomllib
for name, value in tomllib.load(open(sys.argv[1], "rb"))["tool"]["flake8"].items():
    print(f"--{name}=" + (",".join(value) if isinstance(value, list) else str(value)))' "$config")
"$python" -m flake8 "${flake8_options[@]}" "${sources[@]}"
echo "black and flake8: clean"
