"""A smooth function of the point on Mars, sampled on coarse global grids,
warped to north and south polar maps: every output pixel must equal the
function at the pixel centre's ground point (found by PROJ) within the
resampler's error bound, and be nodata exactly where the input does not
reach; and a categorical field whose mode is known at every output pixel."""
import math

import numpy as np
import pyproj
import pytest
from osgeo import gdal

from conftest import (MARS_A, MARS_B, analytic, analytic_grid, inverse_centres, mars_geographic,
                      read, reference_proj, run, write_label, write_raster)

STEP = 2.0  # degrees between input pixels
H = math.radians(STEP)
# Bounds on the partial derivatives of f in longitude (|f_lon^(k)| <= cos(lat) |P_xy|)
# and in latitude (<= |P| = 1), radians.
D_LON = math.hypot(0.6, 0.48)
D_LAT = 1.0
KEYS_K = 3.0 / 32.0  # max_t sum |w_k| |d_k|^3 / 6 for Keys' kernel, a = -1/2
KEYS_L = 1.25        # its Lebesgue constant
# Lanczos (3 lobes, weights normalised to sum 1) on one axis, at offset t past a tap: the
# first moment sum w_k d_k is at most LANCZOS_A1, the second is zero at every t, and
# sum |w_k| |d_k|^3 <= LANCZOS_A3 (675/368 at t = 1/2), the Lebesgue constant LANCZOS_L
# (71/46); all from maximising over t apart from the tool. Taylor's theorem to third order
# on each axis: E(h, D) = D (A1 h + A3 h^3 / 6), and L E along one axis plus E along the other.
LANCZOS_A1 = 0.019978
LANCZOS_A3 = 1.8343
LANCZOS_L = 1.5435


def lanczos_axis(h, d):
    return d * (LANCZOS_A1 * h + LANCZOS_A3 * h ** 3 / 6)


# The error bound of each resampler for f on this grid (see tools/varnwarp/Kernels.h),
# and how many input pixels from the input's last row centre a point must be for
# the kernel's support to lie inside the input.
BOUND = {
    "nearest": (H / 2 * (D_LON + D_LAT), 0.0),
    "bilinear": ((H * H * D_LON + H * H * D_LAT) / 8, 1.0),
    "cubic": (KEYS_K * (H ** 3 * D_LON + KEYS_L * H ** 3 * D_LAT), 2.0),
    "lanczos": (LANCZOS_L * lanczos_axis(H, D_LON) + lanczos_axis(H, D_LAT), 3.0),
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


@pytest.mark.parametrize("method", ["nearest", "bilinear", "cubic", "lanczos"])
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
    run("-r", "bilinear", "-te", -2000, -2000, 2000, 2000, "--resolution", 2000,
        label, source, workdir / "pole.tif")
    ds, got = read(workdir / "pole.tif")
    settings = LABELS["north"]
    lat, lon = inverse_centres(ds, reference_proj(settings["center_lat"], settings["center_lon"]))
    # Taking the edge row (latitude 89) would be off by up to 0.013 at these pixels.
    assert np.abs(got - analytic(lat, lon)).max() <= BOUND["bilinear"][0]


@pytest.mark.parametrize("n", [21, 20], ids=["pole-at-a-centre", "pole-at-a-corner"])
def test_mode_takes_each_pixels_own_category(workdir, n):
    """A categorical input built from the output grid itself: each input pixel
    holds the number of the output pixel in which PROJ puts its centre (999
    beyond the grid), but for a regular sprinkling of nodata and of scattered
    other numbers, each rare. Every output pixel is some 7 input rows across,
    so its own number covers the most of its footprint, and mode must give it
    at every pixel, those at the pole included (an odd grid puts the pole at a
    pixel centre, an even one at the corner of four); neither a neighbour's
    number nor one of the others."""
    settings = LABELS["north"]
    label = write_label(workdir, "map.lbl", **settings)
    size = 100000.0
    half = n * size / 2
    step = 0.25
    lon = (np.arange(int(360 / step)) + 0.5) * step
    lat = 90 - (np.arange(int(35 / step)) + 0.5) * step
    lon2, lat2 = np.meshgrid(lon, lat)
    geographic = f"+proj=longlat +a={MARS_A!r} +b={MARS_B!r} +no_defs"
    to_map = pyproj.Transformer.from_crs(
        pyproj.CRS(geographic),
        pyproj.CRS(reference_proj(settings["center_lat"], settings["center_lon"])),
        always_xy=True)
    x, y = to_map.transform(lon2, lat2)
    column = np.floor((x + half) / size)
    row = np.floor((half - y) / size)
    inside = (column >= 0) & (column < n) & (row >= 0) & (row < n)
    categories = np.where(inside, 1 + column + n * row, 999)
    rows, columns = np.indices(categories.shape)
    # A quarter of the pixels hold scattered other numbers, each rare, and a fifth nodata.
    noise = (13 * rows + 7 * columns) % 4 == 0
    categories[noise] = 2000 + (31 * rows + 17 * columns)[noise] % 997
    categories[(7 * rows + columns) % 5 == 0] = 0
    source = write_raster(workdir / "classes.tif", categories, [0.0, step, 0.0, 90.0, 0.0, -step],
                          mars_geographic(), nodata=0, dtype=gdal.GDT_UInt16)
    run("-r", "mode", "-te", -half, -half, half, half, "--size", n, n, label, source,
        workdir / "mode.tif")
    ds, got = read(workdir / "mode.tif")
    assert ds.GetRasterBand(1).DataType == gdal.GDT_UInt16
    expected = 1 + np.arange(n)[None, :] + n * np.arange(n)[:, None]
    assert np.array_equal(got, expected), np.argwhere(got != expected)


def lanczos_by_hand(values, lat, lon, step):
    """The 3-lobe Lanczos kernel sinc(x) sinc(x / 3), its weights on each axis divided by
    their sum, applied to a global grid from -180 E and 90 N at each ground point (long
    double weights from the definition; a tap beyond a pole taken from the row mirrored
    across it, half way round; columns round the seam)."""
    rows, columns = values.shape
    u = (lon + 180.0) / step - 0.5
    v = (90.0 - lat) / step - 0.5
    cu, rv = np.floor(u).astype(int), np.floor(v).astype(int)
    pi = np.longdouble(np.pi)

    def weights(t):
        x = t.astype(np.longdouble)[None] + 2 - np.arange(6)[:, None, None]
        with np.errstate(invalid="ignore", divide="ignore"):
            w = np.where(x == 0, 1, 3 * np.sin(pi * x) * np.sin(pi * x / 3) / (pi * x) ** 2)
        return w / w.sum(axis=0)

    wu, wv = weights(u - cu), weights(v - rv)
    total = np.zeros(u.shape, dtype=np.longdouble)
    c = cu[None] - 2 + np.arange(6)[:, None, None]
    for j in range(6):
        r = rv - 2 + j
        beyond = (r < 0) | (r >= rows)
        r = np.where(r < 0, -1 - r, np.where(r >= rows, 2 * rows - 1 - r, r))
        cc = np.where(beyond, c + columns // 2, c) % columns
        total += wv[j] * (wu * values[r, cc]).sum(axis=0)
    return total.astype(np.float64)


@pytest.mark.parametrize("aspect", ["north", "south"])
def test_lanczos_is_the_kernel_itself(workdir, aspect):
    """varnwarp's lanczos equals the kernel applied by hand at PROJ's ground point of each
    pixel, across the seam and over the pole as elsewhere: its whole error against f is
    the kernel's own (normalised Lanczos moves a slope by up to 0.02 of a pixel), none of
    it from the mapping, the folding or the weights' arithmetic."""
    settings = LABELS[aspect]
    label = write_label(workdir, "map.lbl", **settings)
    values, gt = analytic_grid(-180.0, 180.0, 90.0, -90.0, STEP)
    source = write_raster(workdir / "in.tif", values, gt, mars_geographic())
    run("-r", "lanczos", "--size", 120, 100, label, source, workdir / "out.tif")
    ds, got = read(workdir / "out.tif")
    proj = reference_proj(settings["center_lat"], settings["center_lon"],
                          settings.get("latitude_type", "Planetocentric"),
                          settings.get("direction", "PositiveEast"))
    lat, lon = inverse_centres(ds, proj)
    hand = lanczos_by_hand(values, lat, lon, STEP)
    pole = 90 - np.abs(lat) < 3 * STEP
    seam = 180 - np.abs(lon) < 3 * STEP
    assert pole.any() and seam.any()
    assert np.abs(got - hand).max() <= 1e-12
    assert np.abs(got - analytic(lat, lon)).max() >= 1e3 * np.abs(got - hand).max()
