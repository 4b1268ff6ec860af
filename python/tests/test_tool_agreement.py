"""varn.Projection and varnproj refuse the same points and agree on the numbers.

varnproj projects point by point; varn goes through the batch interface,
whose vector loops may round differently in the last place.
"""

import os
import pathlib
import subprocess

import numpy as np
import pytest

import varn

BUILD = os.environ.get("VARN_BUILD_DIR")
TOOL = pathlib.Path(BUILD, "bin", "varnproj") if BUILD else None


def assert_agree(ours, tools, radius=0.0):
    # The same points refused; the others within a few units in the last
    # place of the larger of the pair (x = rho sin, y = rho cos: an error
    # in rho or the angle scales with rho, not with x or y alone), plus, for
    # x and y, 1e-15 of the equatorial radius: the batch converts a
    # planetocentric latitude on its own, which next to the pole may differ
    # from the per-point path by that path's own rounding (a few 1e-16 of
    # the radius; there the batch is the closer of the two to the exact map).
    for a, b in zip(ours, tools):
        np.testing.assert_array_equal(np.isnan(a), np.isnan(b))
    scale = np.fmax(np.abs(tools[0]), np.abs(tools[1]))
    for a, b in zip(ours, tools):
        ok = np.isnan(b) | (np.abs(a - b) <= 8 * np.finfo(float).eps * scale + 1e-15 * radius)
        assert ok.all(), (a[~ok], b[~ok])


def run_tool(label, a, b, *options):
    text = "".join(f"{p!r} {q!r}\n" for p, q in zip(a.tolist(), b.tolist()))
    run = subprocess.run(
        [str(TOOL), *options, str(label)], input=text, capture_output=True, text=True
    )
    first, second = [], []
    for line in run.stdout.splitlines():
        p, q = line.split("\t")[:2]
        first.append(np.nan if p == "*" else float(p))
        second.append(np.nan if q == "*" else float(q))
    return np.array(first), np.array(second)


@pytest.mark.skipif(TOOL is None or not TOOL.exists(), reason="needs the build tree's varnproj")
@pytest.mark.parametrize("name", ["mars-north.map", "earth-south.map", "moon-south.map"])
def test_same_refusals_and_numbers_as_varnproj(examples, name):
    label = examples / name
    proj = varn.Projection(label)
    rng = np.random.default_rng(41)
    lat = np.concatenate(
        [
            rng.uniform(-100, 100, 300),
            [90.0, -90.0, 90.000001, -90.5, np.nan, 45.0, np.inf, 80.0, -80.0, 0.0],
        ]
    )
    lon = np.concatenate(
        [rng.uniform(-720, 720, 300), [0.0, 0.0, 0.0, 0.0, 0.0, np.nan, 0.0, np.inf, -np.inf, 1e12]]
    )
    x, y = proj.forward(lat, lon)
    tx, ty = run_tool(label, lat, lon)
    assert_agree((x, y), (tx, ty), proj.equatorial_radius)
    # Inverse, on the forward results and on points off the map.
    bx = np.concatenate([x[np.isfinite(x)], [np.nan, 0.0, 1e30, -1e30]])
    by = np.concatenate([y[np.isfinite(y)], [0.0, np.nan, 1e30, 5.0]])
    lat2, lon2 = proj.inverse(bx, by)
    tlat, tlon = run_tool(label, bx, by, "-I")
    assert_agree((lat2, lon2), (tlat, tlon))
