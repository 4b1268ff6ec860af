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
from osgeo import gdal, osr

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
    mine = varnwarp(*quiet, *args, label, inputs[which], ours)
    gdals = gdalwarp(*quiet, "-et", 0, *args, inputs[which], theirs)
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
