"""A smooth function of the point on Mars, sampled on coarse global grids,
warped to north and south polar maps: every output pixel must equal the
function at the pixel centre's ground point (found by PROJ) within the
resampler's error bound, and be nodata exactly where the input does not
reach."""
import math

import numpy as np
import pytest

from conftest import (analytic, analytic_grid, inverse_centres, mars_geographic, read,
                      reference_proj, run, write_label, write_raster)

STEP = 2.0  # degrees between input pixels
H = math.radians(STEP)
# Bounds on the partial derivatives of f in longitude (|f_lon^(k)| <= cos(lat) |P_xy|)
# and in latitude (<= |P| = 1), radians.
D_LON = math.hypot(0.6, 0.48)
D_LAT = 1.0
KEYS_K = 3.0 / 32.0  # max_t sum |w_k| |d_k|^3 / 6 for Keys' kernel, a = -1/2
KEYS_L = 1.25        # its Lebesgue constant

# The error bound of each resampler for f on this grid (see tools/varnwarp/Kernels.h),
# and how many input pixels from the input's last row centre a point must be for
# the kernel's support to lie inside the input.
BOUND = {
    "nearest": (H / 2 * (D_LON + D_LAT), 0.0),
    "bilinear": ((H * H * D_LON + H * H * D_LAT) / 8, 1.0),
    "cubic": (KEYS_K * (H ** 3 * D_LON + KEYS_L * H ** 3 * D_LAT), 2.0),
}

LABELS = {
    # True scale at 71 N planetocentric, east longitudes, 360 domain.
    "north": dict(center_lat=71.0, center_lon=0.0, min_lat=60.0, max_lat=90.0),
    # Scale 1 at the south pole, planetographic, west longitudes, 180 domain.
    "south": dict(center_lat=-90.0, center_lon=135.0, min_lat=-90.0, max_lat=-60.0,
                  latitude_type="Planetographic", direction="PositiveWest", domain=180,
                  min_lon=-180.0, max_lon=180.0),
}

CAP_EDGE = 64.0  # the partial input covers the polar cap up to this latitude


@pytest.mark.parametrize("method", ["nearest", "bilinear", "cubic"])
@pytest.mark.parametrize("aspect", ["north", "south"])
@pytest.mark.parametrize("grid", ["global-180", "cap-0-360"])
def test_warp_matches_the_function(workdir, method, aspect, grid):
    settings = LABELS[aspect]
    label = write_label(workdir, "map.lbl", **settings)
    if grid == "global-180":
        values, gt = analytic_grid(-180.0, 180.0, 90.0, -90.0, STEP)
    elif aspect == "north":
        values, gt = analytic_grid(0.0, 360.0, 90.0, CAP_EDGE, STEP)
    else:
        values, gt = analytic_grid(0.0, 360.0, -CAP_EDGE, -90.0, STEP)
    source = write_raster(workdir / "in.tif", values, gt, mars_geographic())
    out = workdir / "out.tif"
    run("-r", method, "--size", 120, 100, label, source, out)

    ds, got = read(out)
    proj = reference_proj(settings["center_lat"], settings["center_lon"],
                          settings.get("latitude_type", "Planetocentric"),
                          settings.get("direction", "PositiveEast"))
    lat, lon = inverse_centres(ds, proj)
    expected = analytic(lat, lon)
    bound, margin = BOUND[method]

    if grid == "global-180":
        covered = np.ones_like(got, dtype=bool)
        checked = covered
    else:
        distance = np.abs(lat) - CAP_EDGE  # degrees inside the cap
        covered = distance > 1e-7
        uncovered = distance < -1e-7
        assert np.isnan(got[uncovered]).all(), "values outside the input's coverage"
        assert not np.isnan(got[covered]).any(), "nodata inside the input's coverage"
        assert uncovered.any() and covered.any()
        checked = distance >= (0.5 + margin) * STEP
    error = np.abs(got - expected)[checked]
    assert not np.isnan(error).any()
    assert error.max() <= bound + 1e-9, (error.max(), bound)
    # The bound is not loose for the point kernels: the largest error is a good part of it.
    assert error.max() >= bound / 20


def test_pole_is_interpolated_across(workdir):
    """The map's centre lies beyond the last row of input centres; it is
    interpolated across the pole, not taken from the edge row."""
    label = write_label(workdir, "map.lbl", **LABELS["north"])
    values, gt = analytic_grid(0.0, 360.0, 90.0, CAP_EDGE, STEP)
    source = write_raster(workdir / "in.tif", values, gt, mars_geographic())
    # Four pixels around the pole, 2 km across.
    run("-r", "bilinear", "--extent", -2000, 2000, -2000, 2000, "--resolution", 2000,
        label, source, workdir / "pole.tif")
    ds, got = read(workdir / "pole.tif")
    settings = LABELS["north"]
    lat, lon = inverse_centres(ds, reference_proj(settings["center_lat"], settings["center_lon"]))
    # Taking the edge row (latitude 89) would be off by up to 0.013 at these pixels.
    assert np.abs(got - analytic(lat, lon)).max() <= BOUND["bilinear"][0]
