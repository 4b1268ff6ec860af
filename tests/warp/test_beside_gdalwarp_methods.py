"""varnwarp's resampling methods beside gdalwarp's (Debian's gdal-bin) on the
same job: bilinear, cubic and lanczos against the exact values of a smooth field
at each pixel's ground point, average against the footprint's mean, mode
against the known majority, and -of COG with its overviews."""
import numpy as np
import pyproj
import pytest
from osgeo import gdal, osr

from beside import GEOGRAPHIC, PROJ, TE, gdalwarp, needs_gdalwarp, same_grid
from conftest import (NORTH, analytic, analytic_grid, inverse_centres, mars_geographic, read,
                      run, write_label, write_raster)

pytestmark = needs_gdalwarp

# The smooth field f of conftest on a global half-degree grid, and the label.
STEP = 0.5


@pytest.fixture(scope="module")
def smooth_job(tmp_path_factory):
    directory = tmp_path_factory.mktemp("smooth")
    label = write_label(directory, "map.lbl", **NORTH)
    values, gt = analytic_grid(-180.0, 180.0, 90.0, -90.0, STEP)
    source = write_raster(directory / "in.tif", values, gt, mars_geographic())
    return directory, label, source, values, gt


def errors(got, expected):
    error = np.abs(got - expected)
    assert not np.isnan(error).any()
    return error


def figures(name, ours, theirs):
    """The largest and root-mean-square errors of both, printed for pytest -s."""
    print(f"{name}: varnwarp max {ours.max():.2e} rms {np.sqrt((ours ** 2).mean()):.2e}; "
          f"gdalwarp max {theirs.max():.2e} rms {np.sqrt((theirs ** 2).mean()):.2e}")


@pytest.mark.parametrize("method", ["bilinear", "cubic", "lanczos"])
def test_point_kernels_against_the_field(smooth_job, method):
    """Each output pixel against f at its centre's ground point (PROJ's inverse). As
    gdalwarp's users run it, gdalwarp approximates the transformation (-et 0.125 by default)
    and widens its kernel by the ratio of input to output pixels over each chunk it warps
    (the input's columns crowd together towards the pole, so here it widens the whole
    map): varnwarp's largest error is less than a tenth of gdalwarp's. Given the exact
    transformer and no widening (-et 0 -wo XSCALE=1 -wo YSCALE=1), gdalwarp makes the same
    interpolation from the same samples: equal to 1e-12 wherever the kernel lies four input
    pixels clear of the seam at 180 E and of the pole; within that reach gdalwarp takes the
    input's edge rows and columns where varnwarp reaches across the seam and over the pole,
    and there varnwarp's error stays what it is elsewhere."""
    directory, label, source, _, _ = smooth_job
    job = ["-te", *TE, "-tr", 20000, 20000, "-r", method]
    ours = directory / f"ours-{method}.tif"
    run("--overwrite", *job, label, source, ours)
    ds, got = read(ours)
    lat, lon = inverse_centres(ds, PROJ)
    exact = analytic(lat, lon)
    mine = errors(got, exact)

    theirs = directory / f"theirs-{method}.tif"
    gdalwarp("-q", "-overwrite", *job, source, theirs)
    plain = errors(read(theirs)[1], exact)
    figures(f"{method}, gdalwarp's defaults", mine, plain)
    assert mine.max() * 10 <= plain.max()

    gdalwarp("-q", "-overwrite", "-et", 0, "-wo", "XSCALE=1", "-wo", "YSCALE=1", *job, source,
             theirs)
    theirs_got = read(theirs)[1]
    exact_theirs = errors(theirs_got, exact)
    seam = (180 - np.abs((lon + 180) % 360 - 180)) / STEP  # input pixels from 180 E
    pole = (90 - lat) / STEP
    clear = (seam > 4) & (pole > 4)
    assert clear.mean() > 0.95
    assert np.abs(got - theirs_got)[clear].max() <= 1e-12
    near = ~clear
    figures(f"{method}, -et 0, not widened, at the seam and pole", mine[near], exact_theirs[near])
    assert mine[near].max() <= mine[clear].max()
    assert exact_theirs[near].max() >= 4 * mine[near].max()


def footprint_means(ds, values, gt, k=32):
    """The mean, by ground area, of the input as gdalwarp and varnwarp's average read it
    (each pixel's value over its whole cell) over each output pixel: k x k points evenly
    spread over the pixel on the map, each taken to the ground by PROJ's inverse, weighted
    by the inverse of PROJ's areal scale there, and given the value of the input cell it
    falls in."""
    sub = (np.arange(k) + 0.5) / k
    ogt = ds.GetGeoTransform()
    x = ogt[0] + (np.arange(ds.RasterXSize)[:, None] + sub[None, :]).ravel() * ogt[1]
    y = ogt[3] + (np.arange(ds.RasterYSize)[:, None] + sub[None, :]).ravel() * ogt[5]
    x, y = np.meshgrid(x, y)
    to_ground = pyproj.Transformer.from_crs(pyproj.CRS(PROJ), pyproj.CRS(GEOGRAPHIC),
                                            always_xy=True)
    lon, lat = to_ground.transform(x, y)
    weight = 1.0 / np.asarray(pyproj.Proj(PROJ).get_factors(lon, lat).areal_scale)
    column = np.floor((lon - gt[0]) / gt[1]).astype(int) % values.shape[1]
    row = np.floor((lat - gt[3]) / gt[5]).astype(int)
    shape = (ds.RasterYSize, k, ds.RasterXSize, k)
    return ((values[row, column] * weight).reshape(shape).sum(axis=(1, 3))
            / weight.reshape(shape).sum(axis=(1, 3)))


def test_average_against_the_footprint_mean(smooth_job):
    """average onto 50 km pixels (some 2 to 7 input pixels across each) against the
    ground-area mean of the input over each pixel's footprint: varnwarp's largest and
    root-mean-square errors are less than a tenth of gdalwarp's (with its exact
    transformer, which changes nothing here)."""
    directory, label, source, values, gt = smooth_job
    job = ["-te", -1001000, -999000, 999000, 1001000, "-tr", 50000, 50000, "-r", "average"]
    run("--overwrite", *job, label, source, directory / "ours-average.tif")
    ds, got = read(directory / "ours-average.tif")
    expected = footprint_means(ds, values, gt)
    gdalwarp("-q", "-overwrite", "-et", 0, *job, source, directory / "theirs-average.tif")
    mine = errors(got, expected)
    theirs = errors(read(directory / "theirs-average.tif")[1], expected)
    figures("average", mine, theirs)
    assert mine.max() * 10 <= theirs.max()
    assert np.sqrt((mine ** 2).mean()) * 10 <= np.sqrt((theirs ** 2).mean())


@pytest.mark.parametrize("n", [21, 20], ids=["pole-at-a-centre", "pole-at-a-corner"])
def test_mode_against_the_known_majority(workdir, n):
    """mode on a categorical input built from the output grid itself (each input pixel
    holding the number of the output pixel in which PROJ puts its centre; a quarter of them
    scattered other numbers, each rare, and a fifth nodata): every output pixel's own
    number is its majority. varnwarp gives it at every pixel; so does gdalwarp but next to
    the pole (within two pixels of it), where it misses some."""
    label = write_label(workdir, "map.lbl", **NORTH)
    size, step = 100000.0, 0.25
    half = n * size / 2
    lon, lat = np.meshgrid((np.arange(int(360 / step)) + 0.5) * step,
                           90 - (np.arange(int(35 / step)) + 0.5) * step)
    to_map = pyproj.Transformer.from_crs(pyproj.CRS(GEOGRAPHIC), pyproj.CRS(PROJ),
                                         always_xy=True)
    x, y = to_map.transform(lon, lat)
    column, row = np.floor((x + half) / size), np.floor((half - y) / size)
    within = (column >= 0) & (column < n) & (row >= 0) & (row < n)
    categories = np.where(within, 1 + column + n * row, 999)
    rows, columns = np.indices(categories.shape)
    noise = (13 * rows + 7 * columns) % 4 == 0
    categories[noise] = 2000 + (31 * rows + 17 * columns)[noise] % 997
    categories[(7 * rows + columns) % 5 == 0] = 0
    source = write_raster(workdir / "classes.tif", categories, [0.0, step, 0.0, 90.0, 0.0, -step],
                          mars_geographic(), nodata=0, dtype=gdal.GDT_UInt16)
    job = ["-r", "mode", "-te", -half, -half, half, half, "-ts", n, n]
    run(*job, label, source, workdir / "ours.tif")
    gdalwarp("-q", "-et", 0, *job, source, workdir / "theirs.tif")
    expected = 1 + np.arange(n)[None, :] + n * np.arange(n)[:, None]
    ours, theirs = read(workdir / "ours.tif")[1], read(workdir / "theirs.tif")[1]
    assert np.array_equal(ours, expected), np.argwhere(ours != expected)
    centres = (np.arange(n) + 0.5) * size - half
    from_pole = np.hypot(centres[None, :], centres[:, None]) / size
    missed = theirs != expected
    print(f"mode, {n} x {n}: varnwarp misses 0 pixels, gdalwarp {missed.sum()}")
    assert np.array_equal(theirs[from_pole > 2], expected[from_pole > 2])


def first_to_the_top(block):
    """gdalwarp's mode of a block of pixels: the value whose count, scanning the rows top
    down and each from the left, first reaches the highest count."""
    counts, best, top = {}, None, 0
    for value in block.ravel():
        counts[value] = counts.get(value, 0) + 1
        if counts[value] > top:
            best, top = value, counts[value]
    return best


# Each type's categories: code 1..250 as the pixels hold it.
CATEGORIES = {"Byte": (gdal.GDT_Byte, lambda c: c),
              "Int16": (gdal.GDT_Int16, lambda c: 97 * c - 12000),
              "Float32": (gdal.GDT_Float32, lambda c: 0.25 * c - 20)}


@pytest.mark.parametrize("k", [2, 5], ids=["2x2-blocks", "5x5-blocks"])
@pytest.mark.parametrize("name", CATEGORIES)
def test_mode_breaks_ties_as_gdalwarp(workdir, name, k):
    """mode where each output pixel covers exactly k x k input pixels (an input on the
    output's own map, a ring of blocks beyond the output's edges): most blocks hold two
    values equally often (twice each, or ten times each with five others once), the rest a
    majority. The tie goes to the value whose count first reaches the top, scanning the rows
    top down and each from the left (not the smaller value, nor the first met): gdalwarp's
    rule on Byte and on its other types' path alike, which both tools give at every pixel,
    the rounding of the footprint's edges (1e-12 of a pixel) deciding none of them."""
    label = write_label(workdir, "map.lbl", **NORTH)
    dtype, category = CATEGORIES[name]
    n, size = 20, 20000.0
    blocks = n + 2
    rng = np.random.default_rng(11 + k)
    counts = {2: ([2, 2], [3, 1]), 5: ([10, 10, 1, 1, 1, 1, 1], [11, 9, 1, 1, 1, 1, 1])}[k]
    values = np.zeros((blocks * k, blocks * k))
    for i in range(blocks):
        for j in range(blocks):
            tie, majority = counts
            chosen = tie if rng.random() < 0.8 else majority
            codes = rng.choice(np.arange(1, 251), len(chosen), replace=False)
            block = rng.permutation(np.repeat(category(codes), chosen))
            values[i * k:(i + 1) * k, j * k:(j + 1) * k] = block.reshape(k, k)
    half = n * size / 2
    srs = osr.SpatialReference()
    srs.ImportFromProj4(PROJ)
    outer = half + size
    source = write_raster(workdir / "classes.tif", values, [-outer, size / k, 0.0, outer, 0.0,
                                                            -size / k], srs, dtype=dtype)
    expected = np.zeros((n, n))
    smaller = np.zeros((n, n))
    for i in range(n):
        for j in range(n):
            block = values[(i + 1) * k:(i + 2) * k, (j + 1) * k:(j + 2) * k]
            expected[i, j] = first_to_the_top(block)
            kinds, count = np.unique(block, return_counts=True)
            smaller[i, j] = kinds[count == count.max()].min()
    assert (expected != smaller).sum() > n * n / 4
    job = ["-r", "mode", "-te", -half, -half, half, half, "-ts", n, n]
    run(*job, label, source, workdir / "ours.tif")
    gdalwarp("-q", "-et", 0, *job, source, workdir / "theirs.tif")
    ours, theirs = read(workdir / "ours.tif")[1], read(workdir / "theirs.tif")[1]
    assert np.array_equal(theirs, expected), np.argwhere(theirs != expected)[:10]
    assert np.array_equal(ours, expected), np.argwhere(ours != expected)[:10]


# Input layouts, each pixel's value from its row and column: rows of 100 and 0 with 10 more
# on every other column; rows counting up the columns, every other one 7.
EDGE_LAYOUTS = {
    "rows-100-0-plus-10": lambda r, c: np.where(r % 2 == 0, 100.0, 0.0) + 10 * (c % 2),
    "rows-count-or-7": lambda r, c: np.where(r % 2 == 0, 20.0 + c, 7.0),
}
# Output grids on an input of 80 x 80 pixels of 10 km: the input's edges as the output's,
# each output pixel a 2 x 2 block; or pixels of 10 km reaching half a pixel beyond the input,
# each centred on a corner of four input pixels, those of the border on the input's edges.
# Each gives the output's first edge and its pixel size, in input pixels (from the input's
# first edge).
EDGE_GRIDS = {"edges-shared": (0.0, 2), "centres-on-the-edges": (-0.5, 1)}


@pytest.mark.parametrize("grid", EDGE_GRIDS)
@pytest.mark.parametrize("layout", EDGE_LAYOUTS)
@pytest.mark.parametrize("method", ["average", "mode", "bilinear"])
def test_methods_at_the_inputs_edges(workdir, method, layout, grid):
    """average, mode and bilinear on an input on the output's own map whose outer edges are
    the output pixels' edges or centres: PROJ's rounding puts such points some 1e-12 of a
    pixel either side of the edge, and those beyond still count (a corner beyond was dropped,
    and a border pixel took half its block; a centre beyond left its pixel out). Every output
    pixel's footprint holds whole input pixels or halves or quarters of them, equal shares,
    and its centre is their common corner (on the edge, the edge pixels' taps are the edge
    pixels), so both tools give the mean of those pixels (average, bilinear), or their mode
    by gdalwarp's rule (first_to_the_top), at every pixel (gdalwarp's bilinear not widened
    where the output is coarser: -wo XSCALE=1 YSCALE=1); but gdalwarp's bilinear leaves out
    a centre on the outer edge of the input's last row or column (0 there, stating no
    nodata)."""
    label = write_label(workdir, "map.lbl", **NORTH)
    n, size = 80, 10000.0
    first, step = EDGE_GRIDS[grid]
    rows, columns = np.indices((n, n))
    values = EDGE_LAYOUTS[layout](rows, columns)
    srs = osr.SpatialReference()
    srs.ImportFromProj4(PROJ)
    half = n * size / 2
    source = write_raster(workdir / "in.tif", values, [-half, size, 0.0, half, 0.0, -size], srs)
    m = int((n - 2 * first) / step)
    lo = [max(0, int(np.floor(first + k * step))) for k in range(m)]
    hi = [min(n, int(np.ceil(first + (k + 1) * step))) for k in range(m)]
    expected = np.zeros((m, m))
    for i in range(m):
        for j in range(m):
            block = values[lo[i] : hi[i], lo[j] : hi[j]]
            expected[i, j] = first_to_the_top(block) if method == "mode" else block.mean()
    edge = half - first * size
    job = ["-r", method, "-te", -edge, -edge, edge, edge, "-tr", step * size, step * size]
    run(*job, label, source, workdir / "ours.tif")
    unwidened = ["-wo", "XSCALE=1", "-wo", "YSCALE=1"] if method == "bilinear" else []
    gdalwarp("-q", "-et", 0, *unwidened, *job, source, workdir / "theirs.tif")
    ours, theirs = read(workdir / "ours.tif")[1], read(workdir / "theirs.tif")[1]
    if method == "bilinear" and first < 0:
        assert not theirs[-1].any() and not theirs[:, -1].any()
        theirs, kept = theirs[:-1, :-1], expected[:-1, :-1]
    else:
        kept = expected
    for name, got, want in [("gdalwarp", theirs, kept), ("varnwarp", ours, expected)]:
        wrong = ~(np.abs(got - want) <= 1e-9)
        assert not wrong.any(), (name, np.argwhere(wrong)[:10], got[wrong][:10])


try:  # GDAL's COG validator, from python3-gdal's samples
    from osgeo_utils.samples.validate_cloud_optimized_geotiff import validate as validate_cog
except ImportError:
    validate_cog = None

# 1104 x 1104 pixels of 2 km: halved exactly down to a 256 or a 512-pixel tile (the COG
# driver halves by whole pixels, GDAL's overview builder rounds up: the same sizes here).
COG_GRID = ["-te", -1104000, -1104000, 1104000, 1104000, "-ts", 1104, 1104, "-of", "COG"]
# The -co each row gives both tools, and the levels they make.
COG_OPTIONS = {
    "defaults": ([], [552, 276]),
    "RESAMPLING=AVERAGE": (["-co", "RESAMPLING=AVERAGE"], [552, 276]),
    "OVERVIEW_RESAMPLING=MODE, BLOCKSIZE=256": (
        ["-co", "OVERVIEW_RESAMPLING=MODE", "-co", "BLOCKSIZE=256"], [552, 276, 138]),
    "OVERVIEW_COUNT=1": (["-co", "OVERVIEW_COUNT=1", "-co", "RESAMPLING=NEAREST"], [552]),
}


@pytest.mark.skipif(validate_cog is None,
                    reason="GDAL's COG validator (python3-gdal's samples) is absent")
@pytest.mark.parametrize("name", COG_OPTIONS)
def test_cog_as_gdalwarp_makes_it(byte_job, name):
    """-of COG beside gdalwarp -of COG, the same -co: GDAL's validator passes on both, the
    overviews have the same levels, and where a resampling is named the same values; by
    default each resamples as it documents (gdalwarp cubic, varnwarp the warp's nearest),
    so there varnwarp's overview pixels are each one of the four below it. A window of the
    first level read by itself holds what the whole level does there, and for AVERAGE the
    mean of the 2 x 2 full-resolution pixels (Byte, so to within a half)."""
    workdir, label, source, _ = byte_job
    options, levels = COG_OPTIONS[name]
    ours, theirs = workdir / "ours" / "out.tif", workdir / "theirs" / "out.tif"
    run(*COG_GRID, *options, label, source, ours)
    gdalwarp("-q", "-et", 0, *COG_GRID, *options, source, theirs)
    for path in (ours, theirs):
        warnings, failures, _ = validate_cog(str(path), full_check=True)
        assert failures == [] and warnings == [], (path, failures, warnings)
    a, b = gdal.Open(str(ours)), gdal.Open(str(theirs))
    same_grid(a, b)
    ba, bb = a.GetRasterBand(1), b.GetRasterBand(1)
    full = ba.ReadAsArray()
    assert np.array_equal(full, bb.ReadAsArray())
    for band in (ba, bb):
        assert [band.GetOverview(k).XSize for k in range(band.GetOverviewCount())] == levels
    first = ba.GetOverview(0).ReadAsArray()
    if options:
        for k in range(len(levels)):
            assert np.array_equal(ba.GetOverview(k).ReadAsArray(),
                                  bb.GetOverview(k).ReadAsArray()), k
    else:
        block = full.reshape(552, 2, 552, 2)
        assert (block == first[:, None, :, None]).any(axis=(1, 3)).all()
    window = ba.GetOverview(0).ReadAsArray(300, 100, 40, 30)
    assert np.array_equal(window, first[100:130, 300:340])
    if "AVERAGE" in name:
        means = full[200:260, 600:680].reshape(30, 2, 40, 2).mean(axis=(1, 3))
        assert np.abs(window - means).max() <= 0.5
