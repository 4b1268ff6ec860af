"""Inputs on maps of other projections: an equirectangular grid in metres
warps as the latitude-longitude grid it is (seam and poles included), any
other map point by point through PROJ, exactly; an input of another body or
in a CRS that PROJ cannot take to latitude and longitude is dealt with as
the message says."""
import math

import numpy as np
import pyproj
import pytest
from osgeo import gdal, osr

from conftest import (MARS_A, MARS_B, NORTH, analytic, analytic_grid, inverse_centres,
                      mars_geographic, read, reference_proj, run, write_label, write_raster)

STEP = 2.0
H = math.radians(STEP)
BILINEAR = (H * H * math.hypot(0.6, 0.48) + H * H) / 8  # the bilinear bound on f


def srs_of(text):
    srs = osr.SpatialReference()
    srs.SetFromUserInput(text)
    srs.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    return srs


MARS = f"+a={MARS_A!r} +b={MARS_B!r}"
# Each: the CRS, and the grid's first column's west edge in degrees.
EQUIRECTANGULAR = {
    "eqc": (f"+proj=eqc {MARS} +units=m +no_defs", -180.0),
    "true-scale-at-30": (f"+proj=eqc +lat_ts=30 {MARS} +units=m +no_defs", -180.0),
    "centred-on-180": (f"+proj=eqc +lon_0=180 {MARS} +units=m +no_defs", 0.0),
    "from-0-to-360": (f"+proj=eqc {MARS} +units=m +no_defs", 0.0),
    "false-origin-in-km": (f"+proj=eqc +x_0=5000 +y_0=-2000 {MARS} +units=km +no_defs", -180.0),
    # Mars's IAU sphere: the same numbers, with a word that its ellipsoid is not the label's.
    "IAU_2015:49910": ("IAU_2015:49910", -180.0),
}


@pytest.mark.parametrize("name", EQUIRECTANGULAR)
def test_equirectangular_metres_warp_as_latitude_longitude(workdir, name):
    """The same samples of f as a latitude-longitude grid and as an
    equirectangular map in metres give the same polar map, to rounding, and
    both hold f within the bilinear bound, across the seam and the pole."""
    crs, west = EQUIRECTANGULAR[name]
    label = write_label(workdir, "map.lbl", **NORTH)
    values, gt = analytic_grid(west, west + 360.0, 90.0, -90.0, STEP)
    latlon = write_raster(workdir / "latlon.tif", values, gt, mars_geographic())
    srs = srs_of(crs)
    # The map's grid from PROJ: the corner at (west, 90 N) and one pixel on.
    to_map = pyproj.Transformer.from_crs(pyproj.CRS(srs.ExportToWkt()).geodetic_crs,
                                         pyproj.CRS(srs.ExportToWkt()), always_xy=True)
    x0, y0 = to_map.transform(west, 90.0)
    x1, y1 = to_map.transform(west + STEP, 90.0 - STEP)
    gt_map = [x0, x1 - x0, 0.0, y0, 0.0, y1 - y0]
    mapped = write_raster(workdir / "eqc.tif", values, gt_map, srs)
    run("-r", "bilinear", "--size", 90, 90, label, latlon, workdir / "a.tif")
    status, err = run("-r", "bilinear", "--size", 90, 90, label, mapped, workdir / "b.tif")
    # IAU_2015:49910 is on the Mars sphere, the label on its ellipsoid: the same body, said so.
    assert ("both are Mars's" in err) == (name == "IAU_2015:49910"), err
    assert "another body" not in err
    ds, got = read(workdir / "b.tif")
    assert np.abs(got - read(workdir / "a.tif")[1]).max() <= 1e-9
    lat, lon = inverse_centres(ds, reference_proj(71.0, 0.0))
    assert np.abs(got - analytic(lat, lon)).max() <= BILINEAR
    # The default pixel is the input's row spacing on the ground, as for latitude-longitude.
    run("-q", label, mapped, workdir / "c.tif")
    assert abs(gdal.Open(str(workdir / "c.tif")).GetGeoTransform()[1] - H * MARS_A) < 1e-6


def test_an_equirectangular_map_past_the_pole_goes_point_by_point(workdir):
    """Two rows beyond each pole, where PROJ's inverse gives latitudes past 90:
    not a latitude-longitude grid, yet every output pixel is still found in it
    through PROJ (those rows are never reached) and matches the plain grid
    within the bilinear bound, away from the seam the map no longer wraps across."""
    label = write_label(workdir, "map.lbl", **NORTH)
    values, gt = analytic_grid(-180.0, 180.0, 94.0, -94.0, STEP)
    metre = math.radians(1.0) * MARS_A
    mapped = write_raster(workdir / "padded.tif", values, [g * metre for g in gt],
                          srs_of(f"+proj=eqc {MARS} +units=m +no_defs"))
    run("-r", "bilinear", "-ts", 90, 90, label, mapped, workdir / "out.tif")
    ds, got = read(workdir / "out.tif")
    lat, lon = inverse_centres(ds, reference_proj(71.0, 0.0))
    away = (np.abs(np.abs(lon) - 180) > 2 * STEP) & (lat < 90 - 2 * STEP)
    assert np.abs(got - analytic(lat, lon))[away].max() <= BILINEAR


# Maps that are no latitude-longitude grid: every output pixel's ground point goes through
# PROJ into the input's grid. Each: the CRS, the grid's west and north edges and pixel size.
OTHER_MAPS = {
    "laea-north": (f"+proj=laea +lat_0=90 +lon_0=40 {MARS} +units=m +no_defs",
                   -1.5e6, 1.3e6, 25000.0),
    "sinusoidal": (f"+proj=sinu +lon_0=0 {MARS} +units=m +no_defs", -4e6, 5.5e6, 30000.0),
    "another-polar-map": (reference_proj(80.0, 45.0, "Planetographic"), -1.8e6, 1.6e6, 30000.0),
}


@pytest.mark.parametrize("name", OTHER_MAPS)
def test_other_maps_pixel_for_pixel_with_proj(workdir, name):
    """Nearest on an input whose pixels hold their own numbers: each output
    pixel holds the number of the input pixel in which PROJ's chain (the
    label's inverse, the input's forward) puts its centre, or nodata where
    that point is off the input."""
    crs, west, north, size = OTHER_MAPS[name]
    label = write_label(workdir, "map.lbl", **NORTH)
    width, height = 120, 110
    numbers = np.arange(width * height, dtype=np.float64).reshape(height, width)
    source = write_raster(workdir / "map.tif", numbers, [west, size, 0, north, 0, -size],
                          srs_of(crs), nodata=-1)
    run("-r", "near", "--size", 150, 140, "-te", -2.5e6, -2.5e6, 2.5e6, 2.5e6, label,
        source, workdir / "out.tif")
    ds, got = read(workdir / "out.tif")
    lat, lon = inverse_centres(ds, reference_proj(71.0, 0.0))
    to_input = pyproj.Transformer.from_crs(
        pyproj.CRS(f"+proj=longlat {MARS} +no_defs"), pyproj.CRS(crs), always_xy=True)
    x, y = to_input.transform(lon, lat)
    column, row = (x - west) / size, (north - y) / size
    inside = (column >= 0) & (column < width) & (row >= 0) & (row < height)
    # Points within a millionth of a pixel of a pixel's edge could go either way.
    clear = (np.abs(column - np.round(column)) > 1e-6) & (np.abs(row - np.round(row)) > 1e-6)
    expected = np.where(inside, np.floor(row) * width + np.floor(column), -1)
    assert inside.any() and (~inside).any()
    assert np.array_equal(got[clear], expected[clear])
    assert clear.mean() > 0.999


def test_input_of_another_body(workdir):
    """An equirectangular map of the Earth (EPSG:4087) on a Mars label: a
    warning, as for a latitude-longitude input of another body, and with
    --strict an error that leaves nothing behind."""
    label = write_label(workdir, "map.lbl", **NORTH)
    values, gt = analytic_grid(-180.0, 180.0, 90.0, -90.0, STEP)
    metre = math.radians(1.0) * 6378137.0
    earth = write_raster(workdir / "earth.tif", values, [g * metre for g in gt], srs_of("EPSG:4087"))
    status, err = run("--size", 20, 20, label, earth, workdir / "out.tif")
    assert "ellipsoid of [" in err and "is of another body, Earth (the label's is Mars)" in err
    status, err = run("--strict", "--size", 20, 20, label, earth, workdir / "strict.tif",
                      check=False)
    assert status == 2 and "give -s_srs if its CRS is wrong (--strict)" in err
    assert not (workdir / "strict.tif").exists()


@pytest.mark.parametrize("crs", ["LOCAL_CS[\"bench\",UNIT[\"metre\",1],AXIS[\"X\",EAST],"
                                 "AXIS[\"Y\",NORTH]]", "EPSG:4978"])
def test_a_crs_without_latitude_and_longitude_is_refused(workdir, crs):
    label = write_label(workdir, "map.lbl", **NORTH)
    source = write_raster(workdir / "in.tif", np.ones((4, 4)), [-1000, 500, 0, 1000, 0, -500],
                          srs_of(crs))
    status, err = run(label, source, workdir / "out.tif", check=False)
    assert status == 2 and "is neither geographic nor projected" in err, err
    assert not (workdir / "out.tif").exists()


GLOBAL = [-180.0, 2.0, 0.0, 90.0, 0.0, -2.0]
# A patch over the north polar cap: longitudes -60 to 60, latitudes 70 to 86 at 1 degree, with
# a nodata hole at longitudes -10 to 10, latitudes 76 to 80.
PATCH_GT = [-60.0, 1.0, 0.0, 86.0, 0.0, -1.0]
PATCH_HOLE = (slice(6, 10), slice(50, 70))


def patch(value, dtype, nodata):
    values = np.full((16, 120), value, dtype=np.float64)
    values[PATCH_HOLE] = nodata
    return values


def test_later_inputs_lie_over_earlier_ones(workdir):
    """A global base and a patch with a hole: the patch's value wherever
    PROJ puts the pixel centre inside the patch and off its hole, the base's
    (as warped alone) everywhere else; given the other way round the global
    base covers the patch. The input options apply to both."""
    label = write_label(workdir, "map.lbl", **NORTH)
    values, gt = analytic_grid(-180.0, 180.0, 90.0, -90.0, STEP)
    base_values = np.round(100 + 100 * values)
    base = write_raster(workdir / "base.tif", base_values, gt, mars_geographic(),
                        dtype=gdal.GDT_Byte)
    top = write_raster(workdir / "patch.tif", patch(7, np.int16, -1), PATCH_GT, mars_geographic(),
                       nodata=-1, dtype=gdal.GDT_Int16)
    grid = ["--size", 160, 160, "-te", -1.6e6, -1.6e6, 1.6e6, 1.6e6]
    run(*grid, label, base, workdir / "base-out.tif")
    run(*grid, label, base, top, workdir / "mosaic.tif")
    ds, got = read(workdir / "mosaic.tif")
    assert ds.GetRasterBand(1).DataType == gdal.GDT_Int16  # Byte with Int16
    _, alone = read(workdir / "base-out.tif")
    lat, lon = inverse_centres(ds, reference_proj(71.0, 0.0))

    def inside(lat0, lat1, lon0, lon1):
        return (lat > lat0) & (lat < lat1) & (lon > lon0) & (lon < lon1)

    on_patch = inside(70, 86, -60, 60) & ~inside(76, 80, -10, 10)
    near_edge = (np.abs(lat - np.round(lat)) < 1e-9) | (np.abs(lon - np.round(lon)) < 1e-9)
    expected = np.where(on_patch, 7, alone)
    assert on_patch.sum() > 1000 and (~on_patch).sum() > 1000
    assert np.array_equal(got[~near_edge], expected[~near_edge])
    # The other way round: the global base covers everything.
    run(*grid, label, top, base, workdir / "under.tif")
    assert np.array_equal(read(workdir / "under.tif")[1], alone)
    # Both stored with west longitudes and read as such: the same mosaic.
    west_base = write_raster(workdir / "west-base.tif", base_values[:, ::-1], gt,
                             mars_geographic(), dtype=gdal.GDT_Byte)
    west_patch = write_raster(workdir / "west-patch.tif", patch(7, np.int16, -1)[:, ::-1],
                              PATCH_GT, mars_geographic(), nodata=-1, dtype=gdal.GDT_Int16)
    run(*grid, "--input-longitude-direction", "positive-west", label, west_base, west_patch,
        workdir / "west.tif")
    assert np.array_equal(read(workdir / "west.tif")[1], got)


# The output type of two inputs, each holding its type's extreme values: both kept exactly.
TYPES = [
    (gdal.GDT_Byte, 255, gdal.GDT_Int16, -32768, gdal.GDT_Int16),
    (gdal.GDT_UInt16, 65535, gdal.GDT_Int16, -32768, gdal.GDT_Int32),
    (gdal.GDT_UInt32, 4294967295, gdal.GDT_Int16, -32768, gdal.GDT_Float64),
    (gdal.GDT_Int16, -32768, gdal.GDT_Float32, 0.1, gdal.GDT_Float32),
    (gdal.GDT_Int32, -2147483647, gdal.GDT_Float32, 0.1, gdal.GDT_Float64),
]


@pytest.mark.parametrize("first,first_value,second,second_value,expected", TYPES,
                         ids=[f"{gdal.GetDataTypeName(t[0])}+{gdal.GetDataTypeName(t[2])}"
                              for t in TYPES])
def test_the_output_type_holds_every_inputs_values(workdir, first, first_value, second,
                                                   second_value, expected):
    label = write_label(workdir, "map.lbl", **NORTH)
    base = write_raster(workdir / "a.tif", np.full((90, 180), first_value, np.float64), GLOBAL,
                        mars_geographic(), dtype=first)
    top = write_raster(workdir / "b.tif", patch(second_value, np.float64, 99), PATCH_GT,
                       mars_geographic(), nodata=99, dtype=second)
    run("--dstnodata", 98, "--size", 60, 60, "-te", -1.6e6, -1.6e6, 1.6e6, 1.6e6, label,
        base, top, workdir / "out.tif")
    ds = gdal.Open(str(workdir / "out.tif"))
    assert ds.GetRasterBand(1).DataType == expected
    got = ds.ReadAsArray()
    want_second = np.float32(second_value) if second == gdal.GDT_Float32 else second_value
    assert set(np.unique(got)) == {first_value, want_second}


def test_inputs_need_the_same_bands(workdir):
    label = write_label(workdir, "map.lbl", **NORTH)
    one = write_raster(workdir / "one.tif", np.ones((90, 180)), GLOBAL, mars_geographic())
    two = write_raster(workdir / "two.tif", np.ones((2, 90, 180)), GLOBAL, mars_geographic())
    status, err = run(label, one, two, workdir / "out.tif", check=False)
    assert status == 2
    assert f"[{two}] has 2 bands and [{one}] 1: every input needs the same number of bands" in err
    assert not (workdir / "out.tif").exists()


def test_s_srs_gives_a_missing_or_wrong_crs(workdir):
    """-s_srs: an equirectangular map in metres stored without a CRS, or with
    a wrong one, warps as the same map with its CRS in the file; a CRS GDAL
    cannot read is refused."""
    label = write_label(workdir, "map.lbl", **NORTH)
    values, gt = analytic_grid(-180.0, 180.0, 90.0, -90.0, STEP)
    crs = f"+proj=eqc {MARS} +units=m +no_defs"
    metre = math.radians(1.0) * MARS_A
    gt_map = [g * metre for g in gt]
    right = write_raster(workdir / "right.tif", values, gt_map, srs_of(crs))
    bare = write_raster(workdir / "bare.tif", values, gt_map)
    wrong = write_raster(workdir / "wrong.tif", values, gt_map, srs_of("EPSG:3857"))
    run("-ts", 60, 60, label, right, workdir / "right-out.tif")
    expected = read(workdir / "right-out.tif")[1]
    for source in (bare, wrong):
        status, err = run("-s_srs", crs, "-ts", 60, 60, label, source, workdir / "out.tif",
                          "--overwrite")
        assert "has no CRS" not in err, err
        assert np.array_equal(read(workdir / "out.tif")[1], expected)
    status, err = run("-s_srs", "EPSG:999999", label, bare, workdir / "bad.tif", check=False)
    assert status == 2 and "-s_srs: GDAL cannot read [EPSG:999999] as a CRS" in err, err
    assert not (workdir / "bad.tif").exists()


GRAD_PARIS = (  # a latitude-longitude CRS in grads on the Paris meridian (as EPSG:4807 is), on Mars
    'GEOGCRS["Mars in grads from Paris",DATUM["unknown",ELLIPSOID["unknown",'
    f'{MARS_A!r},{MARS_A / (MARS_A - MARS_B)!r},LENGTHUNIT["metre",1]]],'
    'PRIMEM["2.5969213 grad east",2.5969213,ANGLEUNIT["grad",0.0157079632679489]],'
    'CS[ellipsoidal,2],AXIS["longitude",east,ORDER[1],ANGLEUNIT["grad",0.0157079632679489]],'
    'AXIS["latitude",north,ORDER[2],ANGLEUNIT["grad",0.0157079632679489]]]')
# The same CRS in degrees from the body's own meridian, for PROJ's chain (PROJ takes two WKT
# ellipsoids of an unnamed body for the same body, not a WKT one and a PROJ string's).
GRAD_PARIS_IN_DEGREES = GRAD_PARIS.replace(
    'PRIMEM["2.5969213 grad east",2.5969213', 'PRIMEM["Reference meridian",0').replace(
    'ANGLEUNIT["grad",0.0157079632679489]', 'ANGLEUNIT["degree",0.0174532925199433]')
# Inputs whose longitudes count from another prime meridian than the body's own: each the
# CRS, whether it is given with -s_srs (else it is the file's), the grid's west and north
# edges, its pixel size, columns and rows (in the CRS's units).
PRIME_MERIDIANS = {
    "latlon-pm-90": (f"+proj=longlat {MARS} +pm=90 +no_defs", False, -180.0, 90.0, 2.0, 180, 90),
    "latlon-pm-90-by-s_srs": (f"+proj=longlat {MARS} +pm=90 +no_defs", True,
                              -180.0, 90.0, 2.0, 180, 90),
    # By -s_srs: GDAL 3.6's GeoTIFF keys store a prime meridian of no EPSG code given in
    # grads wrongly (0.033 for 2.597 grad).
    "grads-from-paris": (GRAD_PARIS, True, -200.0, 100.0, 2.0, 200, 100),
    "eqc-pm-minus-60": (f"+proj=eqc {MARS} +pm=-60 +units=m +no_defs", False,
                        -math.pi * MARS_A, math.pi / 2 * MARS_A, math.pi * MARS_A / 90, 180, 90),
    "laea-pm-40": (f"+proj=laea +lat_0=90 +lon_0=0 {MARS} +pm=40 +units=m +no_defs", False,
                   -1.5e6, 1.3e6, 25000.0, 120, 110),
}


@pytest.mark.parametrize("name", PRIME_MERIDIANS)
def test_an_inputs_prime_meridian_is_kept(workdir, name):
    """Nearest on an input whose pixels hold their own numbers, in a CRS whose longitudes
    count from another meridian: each output pixel holds the number of the input pixel in
    which PROJ's chain (the label's inverse, then the body's longitudes to the input's CRS,
    prime meridian included) puts its centre. The prime meridian was dropped before, which
    turned the map by its longitude without a word."""
    crs, by_option, west, north, size, width, height = PRIME_MERIDIANS[name]
    label = write_label(workdir, "map.lbl", **NORTH)
    numbers = np.arange(width * height, dtype=np.float64).reshape(height, width)
    source = write_raster(workdir / "in.tif", numbers, [west, size, 0, north, 0, -size],
                          None if by_option else srs_of(crs), nodata=-1)
    options = ["-s_srs", crs] if by_option else []
    run(*options, "-r", "near", "--size", 150, 140, "-te", -2.5e6, -2.5e6, 2.5e6, 2.5e6, label,
        source, workdir / "out.tif")
    ds, got = read(workdir / "out.tif")
    lat, lon = inverse_centres(ds, reference_proj(71.0, 0.0))
    body = GRAD_PARIS_IN_DEGREES if crs == GRAD_PARIS else f"+proj=longlat {MARS} +no_defs"
    to_input = pyproj.Transformer.from_crs(pyproj.CRS(body), pyproj.CRS(crs), always_xy=True)
    x, y = to_input.transform(lon, lat)
    column, row = (x - west) / size, (north - y) / size
    if pyproj.CRS(crs).is_geographic:
        column = np.mod(column, width)  # the grid goes all the way round
    inside = (column >= 0) & (column < width) & (row >= 0) & (row < height)
    clear = (np.abs(column - np.round(column)) > 1e-6) & (np.abs(row - np.round(row)) > 1e-6)
    expected = np.where(inside, np.floor(row) * width + np.floor(column), -1)
    assert inside.any()
    assert np.array_equal(got[clear], expected[clear])
    assert clear.mean() > 0.999
