"""varnwarp's options end to end: errors (exit 2, a message, no output file
left), the output format, nodata, integer types, grids and the input's
conventions."""
import math
import os
import subprocess
import struct

import numpy as np
import pytest
from osgeo import gdal, osr

from conftest import (MARS_A, MARS_B, NORTH, analytic, analytic_grid, inverse_centres,
                      mars_geographic, read, reference_proj, run, write_label, write_raster)

GT_GLOBAL = [-180.0, 2.0, 0.0, 90.0, 0.0, -2.0]


def leftovers(directory, name):
    """The output NAME (STEM.EXT) and the temporary files of one, STEM.partial-*."""
    stem = name.rsplit(".", 1)[0]
    return [f for f in os.listdir(directory) if f == name or f.startswith(stem + ".partial")]


def earth_geographic():
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    return srs


def projected_input(workdir):
    srs = osr.SpatialReference()
    srs.ImportFromProj4(reference_proj(71.0, 0.0))
    return write_raster(workdir / "projected.tif", np.ones((4, 4)),
                        [-1000.0, 500.0, 0.0, 1000.0, 0.0, -500.0], srs)


def foreign_map(workdir, name, srs):
    """A small map in a projected CRS other than the north label's."""
    return write_raster(workdir / f"{name}.tif", np.ones((4, 4)),
                        [-1000.0, 500.0, 0.0, 1000.0, 0.0, -500.0], srs)


def proj_srs(text):
    srs = osr.SpatialReference()
    srs.ImportFromProj4(text)
    return srs


def epsg_srs(code):
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(code)
    return srs


FOREIGN_MAPS = {
    # The same body and parallel, the other pole.
    "southmap": lambda: proj_srs(reference_proj(-71.0, 0.0)),
    # The north pole, another center meridian or another parallel of true scale.
    "othermeridian": lambda: proj_srs(reference_proj(71.0, 30.0)),
    "otherparallel": lambda: proj_srs(reference_proj(71.0, 0.0, "Planetographic")),
    "earthsouth": lambda: epsg_srs(3031),
    "utm": lambda: epsg_srs(32633),
}


def rotated_input(workdir):
    return write_raster(workdir / "rotated.tif", np.ones((4, 4)), [-180, 90, 1, 90, 1, -45],
                        mars_geographic())


def bad_label(workdir):
    return write_label(workdir, "bad.lbl", center_lat=0.0, center_lon=0.0, min_lat=60.0,
                       max_lat=90.0)


# Each: arguments (with {label}, {input}, {out}, {dir} and makers of other inputs), the
# text that stderr must hold.
ERRORS = [
    (["{label}", "{input}", "{exists}"], "exists (use --overwrite)"),
    (["{label}", "{local}", "{out}"], "is neither geographic nor projected"),
    (["{label}", "{rotated}", "{out}"], "rotated or sheared geotransform"),
    (["{badlabel}", "{input}", "{out}"], "Invalid label group [Mapping]"),
    (["{label}", "{dir}/missing.tif", "{out}"], "cannot open"),
    # GDAL's reason, which it gives only when asked for verbose errors.
    (["{label}", "{dir}/missing.tif", "{out}"],
     "cannot open [{dir}/missing.tif] as a raster: {dir}/missing.tif: No such file or directory"),
    # A grid in metres read as degrees: -s_srs, the remedy, named.
    (["{label}", "{metresbare}", "{out}"],
     "[{metresbare}] is not a latitude-longitude grid: its extent goes beyond 90 degrees of "
     "latitude or 360 of longitude; it has no CRS: give -s_srs the CRS its coordinates are in"),
    (["{label}", "{metresdegrees}", "{out}"],
     "360 of longitude; if its CRS is wrong: give -s_srs the CRS its coordinates are in"),
    (["-s_srs", "EPSG:4326", "{label}", "{metresbare}", "{out}"],
     "goes beyond 90 degrees of latitude or 360 of longitude in -s_srs's CRS"),
    (["{label}", "{garbage}", "{out}"],
     "cannot open [{garbage}] as a raster: `{garbage}' not recognized as a supported file format"),
    (["-I", "{label}", "{input}", "{out}"], "is a latitude-longitude grid"),
    *[(["-I", "{label}", "{%s}" % name, "{out}"], "is not in the label's projection")
      for name in FOREIGN_MAPS],
    (["-I", "-te", "-180", "60", "180", "100", "{label}", "{projected}", "{out}"],
     "-te's YMIN and YMAX (latitudes) must lie within -90 and 90"),
    (["-I", "-te", "-180", "-91", "180", "-60", "{label}", "{projected}", "{out}"],
     "-te's YMIN and YMAX (latitudes) must lie within -90 and 90"),
    (["--strict", "{label}", "{earth}", "{out}"],
     "is of another body, Earth (the label's is Mars); give -s_srs if its CRS is wrong (--strict)"),
    (["--dstnodata", "300", "{label}", "{byte}", "{out}"], "does not fit the output's type Byte"),
    (["--dstnodata", "nan", "{label}", "{byte}", "{out}"], "does not fit the output's type Byte"),
    # The programs' one number grammar: no hexadecimal (strtod's), no blanks.
    (["--dstnodata", "0x10", "{label}", "{input}", "{out}"],
     "--dstnodata takes a number (or nan), not [0x10]"),
    (["--srcnodata", "0x5", "{label}", "{input}", "{out}"], "not [0x5]"),
    (["-te", "0x1p20", "0", "1", "1", "{label}", "{input}", "{out}"], "[0x1p20]"),
    # Without --dstnodata the input's own nodata is the one at fault, and is named.
    (["{label}", "{bytenodata}", "{out}"],
     "the nodata value -9999 of [{bytenodata}] does not fit its type Byte"),
    (["{label}", "{int16nodata}", "{out}"],
     "the nodata value 100.5 of [{int16nodata}] does not fit its type Int16"),
    (["{label}", "{input}", "{dir}/no/such/dir/out.tif"], "cannot create"),
    (["-r", "sinc", "{label}", "{input}", "{out}"],
     "-r takes nearest (or near), bilinear, cubic, lanczos, average or mode, not [sinc]"),
    (["--resolution", "1000", "--size", "10", "10", "{label}", "{input}", "{out}"],
     "exclude each other"),
    (["--size", "10", "{label}", "{input}", "{out}"], "--size takes two whole numbers"),
    (["-te", "1", "0", "0", "1", "{label}", "{input}", "{out}"], "-te needs XMIN < XMAX"),
    # --extent's old order (MINX MAXX MINY MAXY) is refused, never read as gdalwarp's.
    (["--extent", "-2e6", "2e6", "-1e6", "3e6", "{label}", "{input}", "{out}"],
     "--extent is gone, since its order (MINX MAXX MINY MAXY) is not gdalwarp's: give -te"),
    (["-tr", "1000", "2000", "{label}", "{input}", "{out}"], "varnwarp's pixels are square"),
    (["-ts", "10", "1e3", "{label}", "{input}", "{out}"], "--size takes two whole numbers"),
    (["-of", "NoSuch", "{label}", "{input}", "{out}"],
     "-of NoSuch: GDAL has no raster format of that name that it writes"),
    (["-wo", "SAMPLE_GRID=YES", "{label}", "{input}", "{out}"], "-wo takes NUM_THREADS=N"),
    (["-wo", "NUM_THREADS=4.0", "{label}", "{input}", "{out}"], "-wo takes NUM_THREADS=N"),
    (["--resolution", "1e-6", "{label}", "{input}", "{out}"],
     "the pixel size 1e-06 (--resolution, -tr) would make a grid of"),
    # The value at fault and its limit (2000 m / (2^31 - 1) pixels), never "inf x inf".
    (["-te", "-1000", "-1000", "1000", "1000", "--resolution", "1e-7", "{label}", "{input}",
      "{out}"], "more than 2147483647 a side; give a resolution of at least 9.31323e-07"),
    (["-te", "-1000", "-1000", "1000", "1000", "-tr", "1e9", "1e9", "{label}", "{input}",
      "{out}"], "the pixel size 1000000000 (--resolution, -tr) is coarser than -te's extent "
                "(2000 x 2000) can hold as whole pixels; give a resolution of at most 2000"),
    (["--resolution", "1e308", "{label}", "{input}", "{out}"],
     "the pixel size 1e+308 (--resolution, -tr) is coarser than the label's coordinate range"),
    # So fine that the range over it overflows: too fine, never "coarser".
    (["-te", "-1000", "-1000", "1000", "1000", "--resolution", "5e-324", "{label}", "{input}",
      "{out}"], "the pixel size 4.94065645841247e-324 (--resolution, -tr) would make more than "
                "2147483647 pixels a side over -te's extent (2000 x 2000); give a resolution of "
                "at least 9.31323e-07"),
    (["-j", "0", "{label}", "{input}", "{out}"], "-j takes a whole number from 1 to 1024, not [0]"),
    *[(["-et", value, "{label}", "{input}", "{out}"],
       f"-et takes an error in pixels of 0 or more, not [{value}]") for value in ("-1", "abc", "inf")],
    (["-j", "4.0", "{label}", "{input}", "{out}"],
     "-j takes a whole number from 1 to 1024, not [4.0]"),
    (["--co", "TILED", "{label}", "{input}", "{out}"], "--co takes KEY=VALUE"),
    (["-I", "--input-latitude-type", "planetocentric", "{label}", "{input}", "{out}"],
     "with -I the input is a map"),
    (["{label}", "{signed}", "{out}"], "holds signed bytes"),
    (["{label}", "{input}"], "LABEL, INPUT and OUTPUT are needed"),
    (["--bogus", "{label}", "{input}", "{out}"], "unknown option --bogus"),
    # Outside text is shown escaped, never as raw control bytes.
    (["{label}", "{dir}/missing\x1b]0;t\x07.tif", "{out}"], "missing\\x1B]0;t\\x07.tif"),
    (["--bogus\x1b", "{label}", "{input}", "{out}"], "--bogus\\x1B"),
]


@pytest.mark.parametrize("args,message", ERRORS, ids=[e[1] for e in ERRORS])
def test_errors_exit_2_and_leave_no_output(north_setup, args, message):
    workdir, label, source = north_setup
    exists = workdir / "exists.tif"
    exists.write_bytes(b"keep me")
    names = {
        "label": label, "input": source, "out": str(workdir / "out.tif"), "dir": str(workdir),
        "exists": str(exists),
    }
    if any("{local}" in a for a in args):
        local = osr.SpatialReference()
        local.SetFromUserInput('LOCAL_CS["bench",UNIT["metre",1]]')
        names["local"] = foreign_map(workdir, "local", local)
    if any("{projected}" in a for a in args):
        names["projected"] = projected_input(workdir)
    for name, srs in FOREIGN_MAPS.items():
        if any("{%s}" % name in a for a in args):
            names[name] = foreign_map(workdir, name, srs())
    for name, dtype, nodata in (("bytenodata", gdal.GDT_Byte, -9999),
                                ("int16nodata", gdal.GDT_Int16, 100.5)):
        if any("{%s}" % name in a for a in args):
            # GDAL keeps a nodata value that does not fit the band's type as given.
            names[name] = write_raster(workdir / f"{name}.tif", np.ones((90, 180)), GT_GLOBAL,
                                       mars_geographic(), nodata=nodata, dtype=dtype)
    if any("{rotated}" in a for a in args):
        names["rotated"] = rotated_input(workdir)
    if any("{badlabel}" in a for a in args):
        names["badlabel"] = bad_label(workdir)
    if any("{earth}" in a for a in args):
        values, gt = analytic_grid(-180.0, 180.0, 90.0, -90.0, 2.0)
        names["earth"] = write_raster(workdir / "earth.tif", values, gt, earth_geographic())
    if any("{signed}" in a for a in args):
        ds = gdal.GetDriverByName("GTiff").Create(str(workdir / "signed.tif"), 4, 4, 1,
                                                  gdal.GDT_Byte, ["PIXELTYPE=SIGNEDBYTE"])
        ds.SetGeoTransform(GT_GLOBAL)
        ds = None
        names["signed"] = str(workdir / "signed.tif")
    for name, srs in (("metresbare", None), ("metresdegrees", earth_geographic())):
        if any("{%s}" % name in a for a in args):
            # A whole turn of Mars in metres, as an equirectangular map holds it.
            names[name] = write_raster(workdir / f"{name}.tif", np.ones((90, 180)),
                                       [g * math.radians(MARS_A) for g in GT_GLOBAL], srs)
    if any("{garbage}" in a for a in args):
        (workdir / "garbage.tif").write_bytes(b"not a raster\n")
        names["garbage"] = str(workdir / "garbage.tif")
    if any("{byte}" in a for a in args):
        names["byte"] = write_raster(workdir / "byte.tif", np.ones((90, 180), np.uint8),
                                     GT_GLOBAL, mars_geographic(), dtype=gdal.GDT_Byte)
    status, err = run(*[a.format(**names) for a in args], check=False)
    assert status == 2
    assert message.format(**names) in err
    assert not any(c < " " and c not in "\n" or c == "\x7f" for c in err), repr(err)
    assert not leftovers(workdir, "out.tif")
    assert exists.read_bytes() == b"keep me"
    assert leftovers(workdir, "exists.tif") == ["exists.tif"]


def test_default_output_format_and_crs(north_setup):
    workdir, label, source = north_setup
    run(label, source, workdir / "out.tif")
    ds = gdal.Open(str(workdir / "out.tif"))
    band = ds.GetRasterBand(1)
    assert band.GetBlockSize() == [256, 256]
    assert ds.GetMetadata("IMAGE_STRUCTURE")["COMPRESSION"] == "DEFLATE"
    assert np.isnan(band.GetNoDataValue())
    assert band.DataType == gdal.GDT_Float64
    # GDAL reads back the label's projection: same method, parameters and ellipsoid.
    got = osr.SpatialReference(wkt=ds.GetProjection())
    want = osr.SpatialReference()
    want.ImportFromProj4(reference_proj(71.0, 0.0))
    # (The names of the body and datum may differ: the reference has none.)
    assert got.GetAttrValue("PROJECTION") == want.GetAttrValue("PROJECTION")
    for parameter in ("latitude_of_origin", "central_meridian", "scale_factor", "false_easting",
                      "false_northing"):
        assert abs(got.GetProjParm(parameter, -1) - want.GetProjParm(parameter, -1)) < 1e-12
    assert abs(got.GetSemiMajor() - MARS_A) < 1e-6 and abs(got.GetSemiMinor() - MARS_B) < 1e-6
    assert got.GetLinearUnits() == 1.0
    # The label's range widened to whole pixels of the default size (the input's row
    # spacing on the ground), so that the pole is a pixel corner.
    gt = ds.GetGeoTransform()
    assert gt[1] == -gt[5]
    assert abs(gt[1] - np.radians(2.0) * MARS_A) < 1e-6
    assert gt[0] / gt[1] == round(gt[0] / gt[1]) and gt[3] / gt[1] == round(gt[3] / gt[1])


@pytest.mark.parametrize("options,check", [
    (["--co", "COMPRESS=LZW"],
     lambda ds: ds.GetMetadata("IMAGE_STRUCTURE")["COMPRESSION"] == "LZW"),
    (["--co", "BLOCKXSIZE=128", "--co", "BLOCKYSIZE=64"],
     lambda ds: ds.GetRasterBand(1).GetBlockSize() == [128, 64]),
    (["--co", "TILED=NO"], lambda ds: ds.GetRasterBand(1).GetBlockSize()[0] == ds.RasterXSize),
    (["--co", "BIGTIFF=YES"], lambda ds: open(ds.GetDescription(), "rb").read(4)[2] == 43),
    (["--dstnodata", "-5"], lambda ds: ds.GetRasterBand(1).GetNoDataValue() == -5),
])
def test_creation_options_and_nodata(north_setup, options, check):
    workdir, label, source = north_setup
    run(*options, "--size", 300, 200, label, source, workdir / "out.tif")
    ds = gdal.Open(str(workdir / "out.tif"))
    assert check(ds)
    # Whatever the layout, the values are those of the default layout.
    run("--size", 300, 200, label, source, workdir / "plain.tif")
    _, plain = read(workdir / "plain.tif")
    assert np.array_equal(ds.ReadAsArray(), plain)


def test_overwrite_replaces(north_setup):
    workdir, label, source = north_setup
    (workdir / "out.tif").write_bytes(b"old")
    run("--overwrite", "--size", 10, 10, label, source, workdir / "out.tif")
    assert gdal.Open(str(workdir / "out.tif")).RasterXSize == 10
    assert leftovers(workdir, "out.tif") == ["out.tif"]


def test_grid_options(north_setup):
    workdir, label, source = north_setup
    run("-te", -100000, -300000, 250000, 1000, "--resolution", 1000, label, source,
        workdir / "a.tif")
    ds = gdal.Open(str(workdir / "a.tif"))
    assert ds.GetGeoTransform() == (-100000.0, 1000.0, 0.0, 1000.0, 0.0, -1000.0)
    assert (ds.RasterXSize, ds.RasterYSize) == (350, 301)
    run("-te", -100000, -300000, 250000, 1000, "--size", 70, 30, label, source,
        workdir / "b.tif")
    ds = gdal.Open(str(workdir / "b.tif"))
    assert ds.GetGeoTransform() == (-100000.0, 5000.0, 0.0, 1000.0, 0.0, -301000.0 / 30)
    run("--resolution", 30000, label, source, workdir / "c.tif")
    gt = gdal.Open(str(workdir / "c.tif")).GetGeoTransform()
    assert gt[0] % 30000 == 0 and gt[3] % 30000 == 0
    # -I over a whole turn of longitude by default: a pixel size that divides the turn (the
    # map's 7000 m on Mars is 0.11810 degrees, which does not), so that no meridian is
    # both the first and the last column.
    run("--resolution", 7000, label, source, workdir / "d.tif")
    run("-I", label, workdir / "d.tif", workdir / "e.tif")
    ds = gdal.Open(str(workdir / "e.tif"))
    gt = ds.GetGeoTransform()
    assert 360 / 0.1181 - 1 < ds.RasterXSize < 360 / 0.1181 + 1
    assert ds.RasterXSize * gt[1] == pytest.approx(360.0, abs=1e-9)
    # Widened to whole pixels, an -I grid ends at the pole rather than passing it, at the
    # default size and at one that does not divide the range; a pixel taller than the globe
    # is refused, naming the latitude it would reach.
    for tr in ([], ["-tr", 7, 7], ["-tr", 100, 100]):
        run("-I", "--overwrite", *tr, label, workdir / "d.tif", workdir / "e.tif")
        ds = gdal.Open(str(workdir / "e.tif"))
        gt = ds.GetGeoTransform()
        assert gt[3] == 90.0 and gt[3] + ds.RasterYSize * gt[5] >= -90.0, (tr, gt)
        assert gt[0] == 0.0, (tr, gt)
    # 1e8 degrees: a latitude span of under a millionth of a pixel, still one row.
    for tr, reach in ((400, "-310"), (1e8, "-9.99999e+07")):
        status, err = run("-I", "--overwrite", "-tr", tr, tr, label, workdir / "d.tif",
                          workdir / "f.tif", check=False)
        assert status == 2 and f"reach latitude {reach}, beyond the pole" in err, err
        assert not (workdir / "f.tif").exists()


# An extent without a pixel size (a gdalwarp habit, whose default pixel size is another):
# each the options, and whether varnwarp names the pixel size it took (2 degrees of the
# input's rows on the equatorial radius), and the grid's size.
EXTENT_ALONE = {
    "te": (["-te", -1e6, -1e6, 1e6, 1e6], "-te", (17, 17)),
    "te-and-tr": (["-te", -1e6, -1e6, 1e6, 1e6, "-tr", 50000, 50000], None, None),
    "te-and-resolution": (["-te", -1e6, -1e6, 1e6, 1e6, "--resolution", 50000], None, None),
    "te-and-ts": (["-te", -1e6, -1e6, 1e6, 1e6, "-ts", 30, 30], None, None),
    "no-extent": ([], None, None),
    "crop-to-cutline": (["-cutline", "{cut}", "-crop_to_cutline"], "-crop_to_cutline", None),
}


@pytest.mark.parametrize("name", EXTENT_ALONE)
def test_an_extent_without_a_pixel_size_names_the_one_taken(north_setup, name):
    workdir, label, source = north_setup
    cut = workdir / "cut.geojson"
    cut.write_text('{"type": "Polygon", "coordinates": [[[0, 75], [90, 75], [180, 75], '
                   '[270, 75], [0, 75]]]}')
    options, option, size = EXTENT_ALONE[name]
    options = [str(o).format(cut=cut) for o in options]
    _, err = run(*options, label, source, workdir / "out.tif")
    ds = gdal.Open(str(workdir / "out.tif"))
    if option is None:
        assert "without -tr" not in err, err
        return
    pixel = np.radians(2.0) * MARS_A  # the input's 2-degree rows on the equatorial radius
    assert ds.GetGeoTransform()[1] == pytest.approx(pixel, rel=1e-12)
    assert size is None or (ds.RasterXSize, ds.RasterYSize) == size
    assert (f"{option} without -tr, -ts or --resolution: pixels of {pixel:.6g} metres (the "
            f"input's row spacing on the equatorial radius), so {ds.RasterXSize} x "
            f"{ds.RasterYSize} of them; gdalwarp's default") in err, err
    assert "give -tr or -ts for the grid you want" in err


def test_near_is_nearest(north_setup):
    workdir, label, source = north_setup
    for method in ("near", "nearest"):
        run("-r", method, "--size", 50, 40, label, source, workdir / f"{method}.tif")
    assert np.array_equal(read(workdir / "near.tif")[1], read(workdir / "nearest.tif")[1])


@pytest.mark.parametrize("method", ["cubic", "lanczos", "mode"])
def test_threads_do_not_change_the_result(north_setup, method):
    workdir, label, source = north_setup
    for threads in (1, 7):
        run("-j", threads, "-r", method, "--co", "BLOCKXSIZE=64", "--co", "BLOCKYSIZE=32",
            "--size", 333, 222, label, source, workdir / f"j{threads}.tif")
    assert np.array_equal(read(workdir / "j1.tif")[1], read(workdir / "j7.tif")[1])


def test_seam_and_direction_of_the_input_do_not_matter(north_setup):
    """The same data as -180..180, as 0..360, south-up, and with west longitudes."""
    workdir, label, _ = north_setup
    rng = np.random.default_rng(7)
    data = rng.random((90, 180))
    variants = {
        "east180": (data, GT_GLOBAL, []),
        "east360": (np.roll(data, -90, axis=1), [0.0, 2.0, 0.0, 90.0, 0.0, -2.0], []),
        "southup": (data[::-1], [-180.0, 2.0, 0.0, -90.0, 0.0, 2.0], []),
        "westward": (data[:, ::-1], [180.0, -2.0, 0.0, 90.0, 0.0, -2.0], []),
        # Column k at west longitude -(-180 + 2k + 1) ... in a grid running west to east.
        "west": (data[:, ::-1], GT_GLOBAL, ["--input-longitude-direction", "positive-west"]),
    }
    results = {}
    for name, (values, gt, options) in variants.items():
        source = write_raster(workdir / f"{name}.tif", values, gt, mars_geographic())
        run("-r", "bilinear", *options, "--size", 90, 90, label, source, workdir / f"{name}-out.tif")
        results[name] = read(workdir / f"{name}-out.tif")[1]
    for name, values in results.items():
        assert np.allclose(values, results["east180"], rtol=0, atol=1e-12), name


def test_planetocentric_input(north_setup):
    """An input whose rows are planetocentric latitudes, read as such."""
    workdir, label, _ = north_setup
    lon = -180 + (np.arange(180) + 0.5) * 2
    lat_c = 90 - (np.arange(90) + 0.5) * 2
    lat_g = np.degrees(np.arctan((MARS_A / MARS_B) ** 2 * np.tan(np.radians(lat_c))))
    lon2, lat2 = np.meshgrid(lon, lat_g)
    source = write_raster(workdir / "centric.tif", analytic(lat2, lon2), GT_GLOBAL,
                          mars_geographic())
    run("-r", "bilinear", "--input-latitude-type", "planetocentric", "--size", 80, 80, label,
        source, workdir / "out.tif")
    ds, got = read(workdir / "out.tif")
    lat, lon = inverse_centres(ds, reference_proj(71.0, 0.0))
    h = np.radians(2.0)
    bound = 1.02 ** 2 * (h * h * 0.77 + h * h) / 8  # d(geodetic)/d(centric) <= 1.012 on Mars
    assert np.abs(got - analytic(lat, lon)).max() <= bound


def iau_ocentric(sphere=False):
    """IAU's "Mars (2015) / Ocentric" as a geographic CRS (its WKT1, as GDAL 3.6 writes it
    into a GeoTIFF), or its spherical namesake with the radius of the equator."""
    srs = osr.SpatialReference()
    srs.SetFromUserInput("IAU_2015:49902")
    geographic = osr.SpatialReference()
    geographic.CopyGeogCSFrom(srs)
    wkt = geographic.ExportToWkt()
    if sphere:
        wkt = wkt.replace("169.894447223612", "0")
    return osr.SpatialReference(wkt)


# Each: the input file's CRS, the options, whether its rows are read as planetocentric, and
# the warning (if any).
OCENTRIC_CASES = {
    "its-name-says-ocentric": (iau_ocentric, [], True, None),
    "s_srs-IAU_2015:49902": (mars_geographic, ["-s_srs", "IAU_2015:49902"], True, None),
    "the-option-agrees": (iau_ocentric, ["--input-latitude-type", "planetocentric"], True, None),
    "the-option-holds-over-it": (iau_ocentric, ["--input-latitude-type", "planetographic"], False,
                                 "(Mars (2015) / Ocentric) says its latitudes are planetocentric, "
                                 "but --input-latitude-type planetographic is given"),
    "a-plain-geographic-crs": (mars_geographic, [], False, None),
}


@pytest.mark.parametrize("name", OCENTRIC_CASES)
def test_an_ocentric_crs_is_read_as_planetocentric(north_setup, name):
    """A Mars input whose CRS is IAU's planetocentric one (which GDAL 3.6 and PROJ 9.1 take
    for an ordinary geographic CRS, so that gdalwarp reads its rows as geodetic latitudes,
    up to 0.34 degrees off) holding a stripe from 70 to 74 degrees planetocentric: nearest
    puts it where tan(geodetic) = tan(centric) (a/b)^2 does, at every output pixel."""
    workdir, label, _ = north_setup
    crs, options, centric, warning = OCENTRIC_CASES[name]
    values = np.zeros((90, 180))
    values[8:10] = 1.0  # rows of 74 to 70 degrees
    source = write_raster(workdir / "in.tif", values, GT_GLOBAL, crs())
    _, err = run(*options, "--size", 120, 120, label, source, workdir / "out.tif")
    assert (warning in err) if warning else "says its latitudes" not in err, err
    ds, got = read(workdir / "out.tif")
    lat, _ = inverse_centres(ds, reference_proj(71.0, 0.0))
    as_centric = np.degrees(np.arctan((MARS_B / MARS_A) ** 2 * np.tan(np.radians(lat))))
    row_lat = as_centric if centric else lat
    near = (np.abs(row_lat - 70) < 1e-6) | (np.abs(row_lat - 74) < 1e-6)
    expected = (row_lat > 70) & (row_lat < 74)
    other = (lat > 70) & (lat < 74) if centric else (as_centric > 70) & (as_centric < 74)
    assert (expected != other).sum() > 50  # the two readings differ at many pixels
    assert np.array_equal((got == 1)[~near], expected[~near])


def test_a_spherical_ocentric_crs_changes_nothing(north_setup):
    """On a sphere planetocentric latitudes are geodetic ones: the input reads as the same
    values in a plain geographic CRS of that sphere."""
    workdir, label, _ = north_setup
    values, gt = analytic_grid(-180.0, 180.0, 90.0, -90.0, 2.0)
    sphere = osr.SpatialReference()
    sphere.ImportFromProj4(f"+proj=longlat +R={MARS_A!r} +no_defs")
    outputs = []
    for name, srs in (("ocentric", iau_ocentric(sphere=True)), ("plain", sphere)):
        source = write_raster(workdir / f"{name}.tif", values, gt, srs)
        run("--size", 40, 40, label, source, workdir / f"{name}-out.tif")
        outputs.append(read(workdir / f"{name}-out.tif")[1])
    assert np.array_equal(outputs[0], outputs[1])


def test_ellipsoid_mismatch_warns(north_setup):
    workdir, label, _ = north_setup
    values, gt = analytic_grid(-180.0, 180.0, 90.0, -90.0, 2.0)
    source = write_raster(workdir / "earth.tif", values, gt, earth_geographic())
    status, err = run("--size", 20, 20, label, source, workdir / "out.tif")
    assert "warning: the ellipsoid of" in err and "another body" in err
    assert gdal.Open(str(workdir / "out.tif")) is not None
    # No CRS at all: taken as the label's body, with a word about it.
    bare = write_raster(workdir / "bare.tif", values, gt)
    status, err = run("--size", 20, 20, label, bare, workdir / "bare-out.tif")
    assert "has no CRS" in err
    assert np.array_equal(read(workdir / "bare-out.tif")[1], read(workdir / "out.tif")[1])


def test_unread_keywords_that_would_change_the_map_warn(north_setup):
    workdir, label, source = north_setup
    text = open(label).read().replace("End_Group", "  FalseNorthing = 500\nEnd_Group")
    offset = workdir / "offset.lbl"
    offset.write_text(text)
    status, err = run("--size", 20, 20, offset, source, workdir / "offset.tif")
    assert status == 0
    assert ("varnwarp: warning: keyword [FalseNorthing] of group [Mapping] is not read by "
            "PolarStereographic and changes nothing") in err
    status, err = run("--size", 20, 20, label, source, workdir / "plain.tif")
    assert "not read" not in err
    plain, offset_ds = read(workdir / "plain.tif"), read(workdir / "offset.tif")
    assert plain[0].GetGeoTransform() == offset_ds[0].GetGeoTransform()
    assert np.array_equal(plain[1], offset_ds[1], equal_nan=True)


@pytest.mark.parametrize("dtype,nodata,lowest,highest", [
    (gdal.GDT_Int16, -32768, -32768, 32767),  # nodata given with --dstnodata
    (gdal.GDT_UInt16, None, 0, 65535),
    (gdal.GDT_Byte, None, 0, 255),
])
def test_integer_types_round_and_clamp(workdir, dtype, nodata, lowest, highest):
    """Cubic overshoots a field of extremes; integer output is the floating
    result rounded to nearest and clamped, with data never equal to nodata."""
    label = write_label(workdir, "map.lbl", **NORTH)
    rng = np.random.default_rng(3)
    values = np.where(rng.random((90, 180)) < 0.5, lowest, highest).astype(np.float64)
    values[::7, ::5] = (lowest + highest) / 2 + 0.25
    integers = write_raster(workdir / "int.tif", np.round(values), GT_GLOBAL, mars_geographic(),
                            dtype=dtype)
    floats = write_raster(workdir / "float.tif", np.round(values), GT_GLOBAL, mars_geographic())
    options = ["--dstnodata", nodata] if nodata is not None else []
    run("-r", "cubic", *options, "--size", 120, 120, label, integers, workdir / "int-out.tif")
    run("-r", "cubic", "--size", 120, 120, label, floats, workdir / "float-out.tif")
    ds, got = read(workdir / "int-out.tif")
    _, exact = read(workdir / "float-out.tif")
    assert ds.GetRasterBand(1).DataType == dtype
    out_nodata = ds.GetRasterBand(1).GetNoDataValue()
    assert out_nodata == (nodata if nodata is not None else 0)
    want = np.clip(np.sign(exact) * np.floor(np.abs(exact) + 0.5), lowest, highest)
    step = 1 if out_nodata < highest else -1
    want[want == out_nodata] = out_nodata + step
    assert (exact > highest).any() and (exact < lowest).any()  # the overshoot is there
    assert np.array_equal(got, want)


@pytest.mark.parametrize("method", ["nearest", "bilinear", "cubic", "lanczos", "average", "mode"])
def test_nodata_is_left_out(workdir, method):
    """A constant input with a nodata hole and a nodata band: every output pixel
    is the constant or nodata (renormalised weights), nodata in the hole's middle."""
    label = write_label(workdir, "map.lbl", **NORTH)
    values = np.full((2, 90, 180), 5.0)
    values[0, 5:10, 40:60] = -9999  # latitudes 70..80, longitudes -100..-60
    values[1, :, :] = -9999
    source = write_raster(workdir / "holes.tif", values, GT_GLOBAL, mars_geographic(),
                          nodata=-9999)
    run("-r", method, "--size", 100, 100, label, source, workdir / "out.tif")
    ds, got = read(workdir / "out.tif")
    assert ds.GetRasterBand(1).GetNoDataValue() == -9999
    assert (np.isclose(got[0], 5.0, rtol=0, atol=1e-12) | (got[0] == -9999)).all()
    assert (got[1] == -9999).all()
    lat, lon = inverse_centres(ds, reference_proj(71.0, 0.0))
    middle = (np.abs(lat - 75) < 2) & (np.abs(lon + 80) < 6)
    assert middle.any() and (got[0][middle] == -9999).all()


def test_average_of_a_constant_and_of_a_smooth_field(north_setup):
    workdir, label, source = north_setup
    constant = write_raster(workdir / "const.tif", np.full((90, 180), 3.0), GT_GLOBAL,
                            mars_geographic())
    run("-r", "average", "--size", 50, 50, label, constant, workdir / "c.tif")
    assert np.allclose(read(workdir / "c.tif")[1], 3.0, rtol=0, atol=1e-12)
    # Output pixels about four input pixels across: the mean stays within the field's
    # variation over a pixel's footprint of the point value at its centre.
    run("-r", "average", "--size", 12, 12, label, source, workdir / "s.tif")
    ds, got = read(workdir / "s.tif")
    lat, lon = inverse_centres(ds, reference_proj(71.0, 0.0))
    footprint = ds.GetGeoTransform()[1] / MARS_A  # radians across, roughly
    assert np.abs(got - analytic(lat, lon)).max() <= 2 * footprint


LABELS = {
    "north": NORTH,
    "south": dict(center_lat=-71.0, center_lon=30.0, min_lat=-90.0, max_lat=-60.0),
    "positive-west": dict(NORTH, center_lon=40.0, direction="PositiveWest"),
    "planetographic": dict(NORTH, latitude_type="Planetographic"),
    "south-pole": dict(center_lat=-90.0, center_lon=-45.0, min_lat=-90.0, max_lat=-60.0),
}


@pytest.mark.parametrize("name", LABELS)
def test_inverse_takes_maps_in_the_labels_projection(workdir, name):
    """-I accepts the label's own map as varnwarp wrote it (through GeoTIFF's
    keys) and as PROJ's definition of it gives it, and one without a CRS with a
    word about it; the three give the same grid."""
    label = write_label(workdir, "map.lbl", **LABELS[name])
    values, gt = analytic_grid(-180.0, 180.0, 90.0, -90.0, 2.0)
    source = write_raster(workdir / "in.tif", values, gt, mars_geographic())
    run("--size", 40, 40, label, source, workdir / "map.tif")
    ds, data = read(workdir / "map.tif")
    keys = {k: v for k, v in LABELS[name].items() if k in ("latitude_type", "direction")}
    by_proj = write_raster(workdir / "proj.tif", data, ds.GetGeoTransform(),
                           proj_srs(reference_proj(LABELS[name]["center_lat"],
                                                   LABELS[name]["center_lon"], **keys)))
    bare = write_raster(workdir / "bare.tif", data, ds.GetGeoTransform())
    results = []
    for path in (workdir / "map.tif", by_proj, bare):
        out = workdir / (os.path.basename(str(path)) + ".back.tif")
        status, err = run("-I", "--resolution", 5, label, path, out)
        assert ("has no CRS" in err) == (path == bare), err
        results.append(read(out)[1])
    assert np.array_equal(results[0], results[1], equal_nan=True)
    assert np.array_equal(results[0], results[2], equal_nan=True)


@pytest.mark.parametrize("args", [["--bogus", "a", "b", "c"], ["-j", "4.0", "a", "b", "c"],
                                  ["a", "b"], ["a", "b", "c", "--size", "1"],
                                  ["--extent=1", "a", "b", "c"]])
def test_a_usage_error_is_one_line_pointing_at_help(args):
    status, err = run(*args, check=False)
    assert status == 2
    assert err.startswith("varnwarp: ") and err.endswith(" (see varnwarp --help)\n"), err
    assert err.count("\n") == 1, err


def test_gdalwarp_spellings_make_the_same_map(north_setup):
    """gdalwarp's spellings, as its users type them, give what varnwarp's own give."""
    workdir, label, source = north_setup
    te = ["-te", -100000, -300000, 250000, 1000]
    run(*te, "-tr", 5000, 5000, "-r", "near", "-co", "BLOCKXSIZE=64", "-co", "BLOCKYSIZE=64",
        "-dstnodata", -1, "-wo", "NUM_THREADS=2", "-multi", "-q", "-of", "GTiff", label, source,
        workdir / "gdal.tif")
    (workdir / "own.tif").write_bytes(b"replace me")
    run(*te, "--resolution", 5000, "-r", "nearest", "--co", "BLOCKXSIZE=64", "--co=BLOCKYSIZE=64",
        "--dstnodata", -1, "-j", 2, "--quiet", "-overwrite", label, source, workdir / "own.tif")
    run(*te, "-ts", 70, 61, "-r", "bilinear", label, source, workdir / "ts.tif")
    run(*te, "--size", 70, 61, "-r", "bilinear", "--overwrite", label, source, workdir / "size.tif")
    for a, b in (("gdal", "own"), ("ts", "size")):
        da, db = gdal.Open(str(workdir / f"{a}.tif")), gdal.Open(str(workdir / f"{b}.tif"))
        assert da.GetGeoTransform() == db.GetGeoTransform()
        assert np.array_equal(da.ReadAsArray(), db.ReadAsArray(), equal_nan=True)
    ds = gdal.Open(str(workdir / "gdal.tif"))
    assert ds.GetGeoTransform() == (-100000.0, 5000.0, 0.0, 1000.0, 0.0, -5000.0)
    assert (ds.RasterXSize, ds.RasterYSize) == (70, 60)  # 301 km is 60.2 rows: 60, as gdalwarp
    assert ds.GetRasterBand(1).GetNoDataValue() == -1


@pytest.mark.parametrize("dtype,value", [(gdal.GDT_Float64, 0.0), (gdal.GDT_Float32, -9999.9),
                                         (gdal.GDT_Int16, -32768)])
def test_srcnodata_stands_for_the_inputs_own(north_setup, dtype, value):
    """-srcnodata V on an input without nodata gives what the input declaring V gives."""
    workdir, label, _ = north_setup
    values, gt = analytic_grid(-180.0, 180.0, 90.0, -90.0, 2.0)
    values = (values * 1000).astype(np.float32 if dtype == gdal.GDT_Float32 else np.float64)
    values[:, 90:100] = value  # a band of meridians east of 0 holds the value
    if dtype == gdal.GDT_Int16:
        values = np.clip(values, -32000, 32000).astype(np.int16)
        values[:, 90:100] = value
    bare = write_raster(workdir / "bare.tif", values, gt, mars_geographic(), dtype=dtype)
    declared = write_raster(workdir / "declared.tif", values, gt, mars_geographic(),
                            nodata=value, dtype=dtype)
    run("-r", "bilinear", "-ts", 80, 80, "-srcnodata", repr(value), label, bare,
        workdir / "a.tif")
    run("-r", "bilinear", "-ts", 80, 80, label, declared, workdir / "b.tif")
    run("-r", "bilinear", "-ts", 80, 80, label, bare, workdir / "c.tif")
    a, b, c = (gdal.Open(str(workdir / f"{n}.tif")) for n in "abc")
    assert a.GetRasterBand(1).GetNoDataValue() == b.GetRasterBand(1).GetNoDataValue()
    pa, pb, pc = (d.GetRasterBand(1).ReadAsArray() for d in (a, b, c))
    assert np.array_equal(pa, pb, equal_nan=True)
    assert not np.array_equal(pa, pc, equal_nan=True)  # without it the value is data


@pytest.mark.parametrize("option", ["--help", "--version"])
def test_help_and_version_report_a_write_failure(option):
    with open("/dev/full", "w") as full:
        result = subprocess.run([os.environ["VARNWARP"], option], stdout=full,
                                stderr=subprocess.PIPE, text=True)
    assert result.returncode == 2
    assert result.stderr == "varnwarp: unable to write standard output: No space left on device\n"
