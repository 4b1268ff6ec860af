"""--overviews for a GTiff output: GDAL's COG validator passes on it, its full resolution is
the plain output's to the bit, its levels halve down to one block, and a windowed read of
an overview gives the values worked out here from the full resolution (means of 2 x 2
blocks, or with nearest each block's first pixel, as GDAL's nearest takes it)."""
import json
import os
import subprocess

import numpy as np
import pytest
from osgeo import gdal

from conftest import NORTH, analytic_grid, mars_geographic, run, write_label, write_raster

VALIDATE_COG = "/usr/lib/python3/dist-packages/osgeo_utils/samples/validate_cloud_optimized_geotiff.py"
WINDOW = (40, 24, 64, 48)  # xoff, yoff, width, height on overview 1


def validates(path):
    result = subprocess.run(["/usr/bin/python3", VALIDATE_COG, str(path)], capture_output=True,
                            text=True)
    return result.returncode == 0 and "is a valid cloud optimized GeoTIFF" in result.stdout


def described(path):
    """gdalinfo -json without what differs by design: the file and its overviews."""
    info = json.loads(subprocess.run(["gdalinfo", "-json", str(path)],
                                     capture_output=True, text=True, check=True).stdout)
    for key in ("description", "files"):
        info.pop(key, None)
    for band in info["bands"]:
        band.pop("overviews", None)
    info.get("metadata", {}).get("IMAGE_STRUCTURE", {}).pop("LAYOUT", None)
    return info


def expected_level(full, method):
    """Overview 1 from the full resolution (even sizes): 2 x 2 means without nodata (NaN),
    or each 2 x 2 block's first pixel."""
    rows, columns = full.shape
    blocks = full.reshape(rows // 2, 2, columns // 2, 2)
    if method == "nearest":
        return full[0::2, 0::2]
    with np.errstate(all="ignore"):
        return np.nanmean(blocks, axis=(1, 3))


@pytest.fixture
def inputs(workdir):
    label = write_label(workdir, "map.lbl", **NORTH)
    values, gt = analytic_grid(-180.0, 180.0, 90.0, -90.0, 2.0)
    source = write_raster(workdir / "in.tif", values * 100, gt, mars_geographic(),
                          dtype=gdal.GDT_Float32)
    rgb = write_raster(workdir / "rgb.tif", np.stack([np.round(values * 100 + 100 + k * 20)
                                                      for k in range(3)]), gt,
                       mars_geographic(), dtype=gdal.GDT_Byte)
    return workdir, label, {"float": source, "rgb": rgb}


# Each: the input, varnwarp's options, the overviews' method, the output's block size.
CASES = {
    "nearest-stays-nearest": ("float", [], "nearest", 256),
    "average-asked-for": ("float", ["-co", "OVERVIEW_RESAMPLING=AVERAGE"], "average", 256),
    "the-warps-average": ("float", ["-r", "average"], "average", 256),
    "small-blocks": ("float", ["-co", "BLOCKXSIZE=64", "-co", "BLOCKYSIZE=64",
                               "-co", "OVERVIEW_RESAMPLING=AVERAGE"], "average", 64),
    "three-bands-compressed": ("rgb", ["-co", "COMPRESS=ZSTD", "-co", "PREDICTOR=2"],
                               "nearest", 256),
}


@pytest.mark.parametrize("name", CASES)
def test_overviews_make_a_valid_cog_of_the_same_map(inputs, name):
    workdir, label, sources = inputs
    source, options, method, block = CASES[name]
    size = ["-ts", 640, 512]
    run("--overviews", *options, *size, label, sources[source], workdir / "ovr.tif")
    run(*options, *size, label, sources[source], workdir / "plain.tif")
    assert validates(workdir / "ovr.tif")
    # What --overviews replaces: gdaladdo after writing puts the overviews after the full
    # resolution, a layout the validator refuses.
    added = workdir / "added.tif"
    added.write_bytes((workdir / "plain.tif").read_bytes())
    subprocess.run(["gdaladdo", "-q", str(added), "2"], check=True)
    assert not validates(added)
    assert described(workdir / "ovr.tif") == described(workdir / "plain.tif")
    ovr, plain = gdal.Open(str(workdir / "ovr.tif")), gdal.Open(str(workdir / "plain.tif"))
    assert np.array_equal(ovr.ReadAsArray(), plain.ReadAsArray(), equal_nan=True)
    for b in range(1, ovr.RasterCount + 1):
        band = ovr.GetRasterBand(b)
        # Halved until the largest side fits in one block.
        sizes = [(band.GetOverview(k).XSize, band.GetOverview(k).YSize)
                 for k in range(band.GetOverviewCount())]
        want, side = [], 640
        while side > block:
            want.append((-(-640 // (2 ** (len(want) + 1))), -(-512 // (2 ** (len(want) + 1)))))
            side = want[-1][0]
        assert sizes == want
        assert band.GetOverview(0).GetBlockSize() == band.GetBlockSize()
        full = band.ReadAsArray().astype(np.float64)
        x, y, w, h = WINDOW
        got = band.GetOverview(0).ReadAsArray(x, y, w, h).astype(np.float64)
        expected = expected_level(full, method)[y:y + h, x:x + w]
        if band.DataType == gdal.GDT_Byte:
            assert np.array_equal(got, expected) if method == "nearest" else \
                np.abs(got - expected).max() <= 0.5
        else:
            tolerance = 0 if method == "nearest" else 1e-6 * np.nanmax(np.abs(full))
            assert np.allclose(got, expected, rtol=0, atol=tolerance, equal_nan=True)
        if method == "average":
            assert not np.array_equal(got, expected_level(full, "nearest")[y:y + h, x:x + w])


def test_overviews_with_cog_are_the_cogs_own(inputs):
    workdir, label, sources = inputs
    run("-of", "COG", "--overviews", "-ts", 640, 512, label, sources["float"], workdir / "a.tif")
    run("-of", "COG", "-ts", 640, 512, label, sources["float"], workdir / "b.tif")
    assert validates(workdir / "a.tif")
    a, b = gdal.Open(str(workdir / "a.tif")), gdal.Open(str(workdir / "b.tif"))
    assert np.array_equal(a.GetRasterBand(1).GetOverview(0).ReadAsArray(),
                          b.GetRasterBand(1).GetOverview(0).ReadAsArray(), equal_nan=True)


def test_one_block_has_no_overviews(inputs):
    workdir, label, sources = inputs
    run("--overviews", "-ts", 200, 100, label, sources["float"], workdir / "small.tif")
    assert gdal.Open(str(workdir / "small.tif")).GetRasterBand(1).GetOverviewCount() == 0
    assert validates(workdir / "small.tif")


@pytest.mark.parametrize("output,message", [
    ("out.png", "--overviews is for a GTiff output (a COG has them always), not PNG"),
    ("out.nc", "--overviews is for a GTiff output (a COG has them always), not netCDF"),
])
def test_overviews_of_another_format_are_refused(inputs, output, message):
    workdir, label, sources = inputs
    status, err = run("--overviews", "-ts", 64, 64, label, sources["rgb"], workdir / output,
                      check=False)
    assert status == 2 and message in err
    assert not [f for f in os.listdir(workdir) if f.startswith("out")]
