"""varnwarp beside gdalwarp (Debian's gdal-bin) on the same job, each of
gdalwarp's spellings that varnwarp takes given to both tools as gdalwarp's
users type it, gdalwarp with the PROJ string of the label's map (worked out
apart from the tool): the grids first, then nearest neighbour pixel for pixel
with gdalwarp's exact transformer (-et 0), and the other methods against the
exact values of a smooth field, where varnwarp's error is at least ten times
smaller than gdalwarp's."""
import shutil
import subprocess

import numpy as np
import pyproj
import pytest
from osgeo import gdal, ogr, osr

from conftest import (MARS_A, MARS_B, NORTH, VARNWARP, analytic, analytic_grid, inverse_centres,
                      mars_geographic, pixel_centres, read, reference_proj, run, write_label,
                      write_raster)

GDALWARP = shutil.which("gdalwarp")
pytestmark = pytest.mark.skipif(GDALWARP is None, reason="gdalwarp (Debian's gdal-bin) is absent")

PROJ = reference_proj(NORTH["center_lat"], NORTH["center_lon"])
GEOGRAPHIC = f"+proj=longlat +a={MARS_A!r} +b={MARS_B!r} +no_defs"

# 100 x 100 pixels of 20 km about the pole. No pixel centre lies on x = 0 or y = 0 (the
# meridians 0, 90, 180 and 270 E, which are column edges of the 2-degree input), so no
# ground point sits on an edge between two input pixels, where the tools could break the
# tie differently; latitudes, the row edges, are met exactly nowhere but by accident.
TE = [-1001000, -999000, 999000, 1001000]


def gdalwarp(*args, crs=True):
    target = ["-t_srs", PROJ] if crs else []
    result = subprocess.run([GDALWARP, *target, *map(str, args)], capture_output=True, text=True,
                            timeout=120)
    assert result.returncode == 0, result.stderr
    return result


def varnwarp(*args):
    """varnwarp as given, without conftest.run's -q (the -q row checks it)."""
    result = subprocess.run([VARNWARP, *map(str, args)], capture_output=True, text=True,
                            timeout=120)
    assert result.returncode == 0, result.stderr
    return result


def same_grid(a, b):
    assert (a.RasterXSize, a.RasterYSize) == (b.RasterXSize, b.RasterYSize)
    assert a.GetGeoTransform() == pytest.approx(b.GetGeoTransform(), rel=1e-15, abs=1e-9)


@pytest.fixture
def byte_job(workdir):
    """A global 2-degree Byte input of random values 1 to 254 (no nodata, 255 nowhere) with
    a patch of 7 from 86 N to 78 N, the north polar label, and a directory for each tool's
    output."""
    label = write_label(workdir, "map.lbl", **NORTH)
    values = np.random.default_rng(23).integers(1, 255, size=(90, 180)).astype(np.uint8)
    values[2:6, 30:70] = 7
    source = write_raster(workdir / "in.tif", values, [-180.0, 2.0, 0.0, 90.0, 0.0, -2.0],
                          mars_geographic(), dtype=gdal.GDT_Byte)
    (workdir / "ours").mkdir()
    (workdir / "theirs").mkdir()
    return workdir, label, source, values


def bare_input(workdir, values):
    """The same values without a CRS, in degrees and on an equirectangular map in metres."""
    degrees = write_raster(workdir / "bare.tif", values, [-180.0, 2.0, 0.0, 90.0, 0.0, -2.0],
                           dtype=gdal.GDT_Byte)
    metre = np.pi * MARS_A / 180  # one degree along the equator
    metres = write_raster(workdir / "bare-eqc.tif", values,
                          [-180 * metre, 2 * metre, 0.0, 90 * metre, 0.0, -2 * metre],
                          dtype=gdal.GDT_Byte)
    return degrees, metres


EQC = f"+proj=eqc +a={MARS_A!r} +b={MARS_B!r} +units=m +no_defs"

# Each row: the options both tools get (after -et 0 for gdalwarp), which input they read
# ("in": the global one; "cap": the part north of 64 N only; "bare", "bare-eqc": no CRS),
# and what else must agree.
SPELLINGS = {
    "-te -tr": (["-te", *TE, "-tr", 20000, 20000], "in", ()),
    # 100.2 by 100.5 pixels: rounded to the nearest, halves upwards, by both (100 by 101).
    "-te -tr, rounded": (["-te", -1001000, -1009000, 1003000, 1001000, "-tr", 20000, 20000],
                         "in", ()),
    "-te -ts": (["-te", *TE, "-ts", 90, 110], "in", ()),
    "-r near": (["-te", *TE, "-tr", 20000, 20000, "-r", "near"], "in", ()),
    "-r nearest": (["-te", *TE, "-tr", 20000, 20000, "-r", "nearest"], "in", ()),
    "-of GTiff": (["-te", *TE, "-tr", 20000, 20000, "-of", "GTiff"], "in", ("driver",)),
    "-of COG": (["-te", *TE, "-tr", 20000, 20000, "-of", "COG"], "in", ("layout",)),
    "-co": (["-te", *TE, "-tr", 20000, 20000, "-co", "TILED=YES", "-co", "BLOCKXSIZE=32",
             "-co", "BLOCKYSIZE=48", "-co", "COMPRESS=LZW"], "in", ("blocks", "compression")),
    "-overwrite": (["-te", *TE, "-tr", 20000, 20000, "-overwrite"], "in", ("replaced",)),
    # 7 is data of the input; declared nodata on both sides, left out and stated.
    "-srcnodata": (["-te", *TE, "-tr", 20000, 20000, "-srcnodata", 7], "in", ("nodata",)),
    # Beyond the input's southern edge, 80 N, the map is the nodata value.
    "-dstnodata": (["-te", *TE, "-tr", 20000, 20000, "-dstnodata", 255], "cap", ("nodata",)),
    "-wo NUM_THREADS, -multi": (["-te", *TE, "-tr", 20000, 20000, "-wo", "NUM_THREADS=3",
                                 "-multi"], "in", ()),
    "-q": (["-te", *TE, "-tr", 20000, 20000, "-q"], "in", ("silent",)),
    "-s_srs, degrees": (["-te", *TE, "-tr", 20000, 20000, "-s_srs", GEOGRAPHIC], "bare", ()),
    "-s_srs, metres": (["-te", *TE, "-tr", 20000, 20000, "-s_srs", EQC], "bare-eqc", ()),
    # The map given as gdalwarp takes it, in place of varnwarp's label.
    "-t_srs": (["-te", *TE, "-tr", 20000, 20000, "-t_srs", PROJ], "in", ("no label",)),
}


@pytest.mark.parametrize("name", SPELLINGS)
def test_nearest_spellings_agree_pixel_for_pixel(byte_job, name):
    workdir, label, source, values = byte_job
    args, which, checks = SPELLINGS[name]
    inputs = {"in": source}
    if which == "cap":  # rows 0 to 4: 90 N to 80 N
        inputs["cap"] = write_raster(workdir / "cap.tif", values[:5],
                                     [-180.0, 2.0, 0.0, 90.0, 0.0, -2.0], mars_geographic(),
                                     dtype=gdal.GDT_Byte)
    if which.startswith("bare"):
        inputs["bare"], inputs["bare-eqc"] = bare_input(workdir, values)
    ours, theirs = workdir / "ours" / "out.tif", workdir / "theirs" / "out.tif"
    if "replaced" in checks:
        ours.write_bytes(b"not a raster")
        theirs.write_bytes(b"not a raster")
    quiet = [] if "silent" in checks else ["-q"]
    labelled = "no label" not in checks
    mine = varnwarp(*quiet, *args, *([label] if labelled else []), inputs[which], ours)
    gdals = gdalwarp(*quiet, "-et", 0, *args, inputs[which], theirs, crs=labelled)
    if "silent" in checks:
        assert mine.stdout == mine.stderr == gdals.stdout == gdals.stderr == ""
    a, b = gdal.Open(str(ours)), gdal.Open(str(theirs))
    same_grid(a, b)
    assert a.GetRasterBand(1).DataType == b.GetRasterBand(1).DataType == gdal.GDT_Byte
    pa, pb = a.ReadAsArray(), b.ReadAsArray()
    assert np.array_equal(pa, pb), np.argwhere(pa != pb)[:10]
    if "nodata" in checks:
        value = args[args.index("-srcnodata" if "-srcnodata" in args else "-dstnodata") + 1]
        assert a.GetRasterBand(1).GetNoDataValue() == b.GetRasterBand(1).GetNoDataValue() == value
        assert 0 < (pa == value).sum() < pa.size
    if "driver" in checks:
        assert a.GetDriver().ShortName == b.GetDriver().ShortName == "GTiff"
    if "layout" in checks:
        for ds in (a, b):
            assert ds.GetMetadataItem("LAYOUT", "IMAGE_STRUCTURE") == "COG"
    if "blocks" in checks:
        assert a.GetRasterBand(1).GetBlockSize() == b.GetRasterBand(1).GetBlockSize() == [32, 48]
    if "compression" in checks:
        assert (a.GetMetadataItem("COMPRESSION", "IMAGE_STRUCTURE")
                == b.GetMetadataItem("COMPRESSION", "IMAGE_STRUCTURE") == "LZW")


@pytest.mark.parametrize("case", ["mosaic", "mosaic, patch first", "-I"])
def test_mosaic_and_inverse_agree_pixel_for_pixel(byte_job, case):
    """Several inputs, as gdalwarp mosaics them (a later input's pixels with data over an
    earlier one's): the global input and a half-degree patch about 0 E north of 70 N whose
    nodata (0) is scattered through it. And -I, from the polar map back to latitude and
    longitude: gdalwarp given the latitude-longitude CRS and the same -te and -tr (in
    degrees, 8.33 rows rounded to 8 by both)."""
    workdir, label, source, _ = byte_job
    ours, theirs = workdir / "ours" / "out.tif", workdir / "theirs" / "out.tif"
    if case == "-I":
        run("-te", *TE, "-tr", 20000, 20000, label, source, workdir / "map.tif")
        job = ["-te", -180, 76, 180, 88.5, "-tr", 1.5, 1.5]
        run("-I", *job, label, workdir / "map.tif", ours)
        gdalwarp("-q", "-et", 0, "-t_srs", GEOGRAPHIC, *job, workdir / "map.tif", theirs,
                 crs=False)
    else:
        patch = np.random.default_rng(5).integers(0, 255, size=(40, 80)).astype(np.uint8)
        assert (patch == 0).sum() > 5
        patch = write_raster(workdir / "patch.tif", patch, [-20.0, 0.5, 0.0, 90.0, 0.0, -0.5],
                             mars_geographic(), nodata=0, dtype=gdal.GDT_Byte)
        inputs = [source, patch] if case == "mosaic" else [patch, source]
        job = ["-te", *TE, "-tr", 20000, 20000]
        run(*job, label, *inputs, ours)
        gdalwarp("-q", "-et", 0, *job, *inputs, theirs)
    a, b = gdal.Open(str(ours)), gdal.Open(str(theirs))
    same_grid(a, b)
    pa, pb = a.ReadAsArray(), b.ReadAsArray()
    assert (pa != 0).all()
    assert np.array_equal(pa, pb), np.argwhere(pa != pb)[:10]


# Two bands, and nodata given per band. gdalwarp, given -srcnodata, takes a pixel for
# nodata only where every band holds its value (its UNIFIED_SRC_NODATA=YES, set by
# -srcnodata); varnwarp, as gdalwarp does for nodata the input declares, takes each
# band's by itself: gdalwarp is given UNIFIED_SRC_NODATA=NO there to make the same job.
# Each row: the options both get, the input ("bare": no nodata; "declared": 7 for both
# bands; "per band": 7 and 9 declared by a VRT; "cap": "declared", north of 80 N only),
# the nodata value varnwarp's output and gdalwarp's state (varnwarp states 0 where the
# input gives it none, as it documents).
BAND_NODATA = {
    "-srcnodata V V": (["-srcnodata", "7 9", "-dstnodata", 255], "bare", (255, 255)),
    "-srcnodata None": (["-srcnodata", "None"], "declared", (0, None)),
    "declared per band": (["-dstnodata", 255], "per band", (255, 255)),
    "-dstnodata None": (["-dstnodata", "None"], "cap", (None, None)),
    "-dstnodata V V": (["-dstnodata", "255 255"], "cap", (255, 255)),
}


@pytest.mark.parametrize("name", BAND_NODATA)
def test_nodata_per_band_agrees_pixel_for_pixel(byte_job, name):
    workdir, label, _, _ = byte_job
    options, which, stated = BAND_NODATA[name]
    values = np.random.default_rng(3).integers(1, 255, size=(2, 90, 180)).astype(np.uint8)
    values[0, 2:6, 30:70] = 7
    values[1, 3:8, 60:100] = 9
    gt = [-180.0, 2.0, 0.0, 90.0, 0.0, -2.0]
    if which == "cap":
        source = write_raster(workdir / "cap.tif", values[:, :5], gt, mars_geographic(),
                              nodata=7, dtype=gdal.GDT_Byte)
    else:
        source = write_raster(workdir / "two.tif", values, gt, mars_geographic(),
                              nodata=None if which == "bare" else 7, dtype=gdal.GDT_Byte)
    if which == "per band":
        vrt = gdal.Translate(str(workdir / "two.vrt"), source, format="VRT")
        vrt.GetRasterBand(2).SetNoDataValue(9)
        vrt = None
        source = str(workdir / "two.vrt")
    unified = ["-wo", "UNIFIED_SRC_NODATA=NO"] if "-srcnodata" in options else []
    ours, theirs = workdir / "ours" / "out.tif", workdir / "theirs" / "out.tif"
    job = ["-te", *TE, "-tr", 20000, 20000, *options]
    run(*job, label, source, ours)
    gdalwarp("-q", "-et", 0, *unified, *job, source, theirs)
    a, b = gdal.Open(str(ours)), gdal.Open(str(theirs))
    same_grid(a, b)
    for k in (1, 2):
        assert (a.GetRasterBand(k).GetNoDataValue(), b.GetRasterBand(k).GetNoDataValue()) \
            == stated
    pa, pb = a.ReadAsArray(), b.ReadAsArray()
    assert np.array_equal(pa, pb), np.argwhere(pa != pb)[:10]
    if stated[1] is not None:  # both bands have nodata pixels
        assert (pa == stated[1]).any(axis=(1, 2)).all()
    if which == "declared":  # the declared 7 is data now
        assert (pa[0] == 7).sum() > 20


# Other output formats, chosen by -of and the output's extension for both, each read
# back through GDAL: the same grid and pixels (JPEG's loss the same on both sides, from
# the same library at the same quality; JPEG 2000 made lossless on both, varnwarp's
# default, by the same -co). gdalwarp's GeoPackage reads back as grey and alpha, of which
# the grey band is compared.
FORMATS = {
    "PNG": ("out.png", []),
    "JPEG": ("out.jpg", []),
    "netCDF": ("out.nc", []),
    "JP2OpenJPEG": ("out.jp2", ["-co", "QUALITY=100", "-co", "REVERSIBLE=YES"]),
    "Zarr": ("out.zarr", []),
    "ENVI": ("out.envi", []),
    "GPKG": ("out.gpkg", []),
}


@pytest.mark.parametrize("driver", FORMATS)
def test_formats_agree_pixel_for_pixel(byte_job, driver):
    workdir, label, source, _ = byte_job
    if gdal.GetDriverByName(driver) is None:
        pytest.skip(f"GDAL has no {driver} driver")
    name, options = FORMATS[driver]
    ours, theirs = workdir / "ours" / name, workdir / "theirs" / name
    job = ["-te", *TE, "-tr", 20000, 20000, "-of", driver, *options]
    run(*job, label, source, ours)
    gdalwarp("-q", "-et", 0, *job, source, theirs)
    a, b = gdal.Open(str(ours)), gdal.Open(str(theirs))
    assert a.GetDriver().ShortName == b.GetDriver().ShortName == driver
    same_grid(a, b)
    pa, pb = a.GetRasterBand(1).ReadAsArray(), b.GetRasterBand(1).ReadAsArray()
    assert np.array_equal(pa, pb), np.argwhere(pa != pb)[:10]


def cutline_file(path):
    """A polygon in Mars latitude and longitude whose edges run along parallels, meridians
    and two slants; its corners at even degrees, so that no input pixel centre (odd
    degrees) lies on it. Returns the path and the polygon."""
    ring = "POLYGON((-60 76,60 76,60 86,0 80,-60 86,-60 76))"
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(str(path))
    layer = ds.CreateLayer("cut", mars_geographic(), ogr.wkbPolygon)
    feature = ogr.Feature(layer.GetLayerDefn())
    feature.SetGeometry(ogr.CreateGeometryFromWkt(ring))
    layer.CreateFeature(feature)
    ds = None
    return str(path), ogr.CreateGeometryFromWkt(ring)


def inside(polygon, lon, lat):
    point = ogr.Geometry(ogr.wkbPoint)
    flags = np.zeros(lon.shape, bool)
    for k, (x, y) in enumerate(zip(lon.ravel(), lat.ravel())):
        point.SetPoint_2D(0, float(x), float(y))
        flags.flat[k] = polygon.Contains(point)
    return flags


@pytest.mark.parametrize("grid", [["-te", *TE], ["-crop_to_cutline"]], ids=["-te", "crop"])
def test_cutline_as_gdalwarp_draws_it(byte_job, grid):
    """The same cutline given to both: gdalwarp leaves out the input pixels whose centres
    fall outside it, varnwarp the output pixels whose own centres do (its edges exact on
    the map, as the input's pixels are not); each rule checked at every pixel (PROJ's
    inverse of the centre, OGR's test of the point), and where both have data, the same
    value. With -crop_to_cutline both make the same grid: the cutline's box on the map,
    its edges followed between corners, 141 x 70 pixels of 10 km."""
    workdir, label, source, values = byte_job
    path, polygon = cutline_file(workdir / "cut.gpkg")
    job = [*grid, "-tr", 10000, 10000, "-cutline", path, "-dstnodata", 255]
    ours, theirs = workdir / "ours" / "out.tif", workdir / "theirs" / "out.tif"
    run(*job, label, source, ours)
    gdalwarp("-q", "-et", 0, *job, source, theirs)
    a, b = gdal.Open(str(ours)), gdal.Open(str(theirs))
    same_grid(a, b)
    if grid == ["-crop_to_cutline"]:
        assert (a.RasterXSize, a.RasterYSize) == (141, 70)
    pa, pb = a.ReadAsArray(), b.ReadAsArray()
    lat, lon = inverse_centres(a, PROJ)
    column = np.floor((lon + 180) / 2).astype(int) % 180
    row = np.floor((90 - lat) / 2).astype(int)
    assert np.array_equal(pa != 255, inside(polygon, lon, lat))
    assert np.array_equal(pb != 255, inside(polygon, -179.0 + 2 * column, 89.0 - 2 * row))
    both = (pa != 255) & (pb != 255)
    assert both.sum() > 2000 and (pa != pb).any()
    assert np.array_equal(pa[both], pb[both])
    assert np.array_equal(pa[both], values[row, column][both])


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
