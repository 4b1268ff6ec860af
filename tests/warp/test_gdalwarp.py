"""Side by side with gdalwarp on the same input and output grid, with the
PROJ string of the label's map: nearest neighbour with an exact transformer
(-et 0) agrees pixel for pixel, on a latitude-longitude input and on inputs
on other maps."""
import subprocess

import numpy as np
import pytest
from osgeo import gdal, osr

from conftest import VARNPROJ, mars_geographic, read, run, write_label, write_raster


def proj_string(label):
    """The label's map as `varnproj --proj-string` writes it (its one line without '#')."""
    text = subprocess.run([VARNPROJ, "--proj-string", label], capture_output=True, text=True,
                          check=True).stdout
    lines = [line for line in text.splitlines() if line and not line.startswith("#")]
    assert len(lines) == 1
    return lines[0]


def test_nearest_agrees_with_gdalwarp_pixel_for_pixel(workdir):
    label = write_label(workdir, "map.lbl", center_lat=71.0, center_lon=0.0, min_lat=60.0,
                        max_lat=90.0)
    rng = np.random.default_rng(16)
    values = rng.integers(1, 256, size=(90, 180)).astype(np.uint8)
    source = write_raster(workdir / "in.tif", values, [-180.0, 2.0, 0.0, 90.0, 0.0, -2.0],
                          mars_geographic(), dtype=gdal.GDT_Byte)
    run("--size", 150, 150, label, source, workdir / "ours.tif")
    ds, ours = read(workdir / "ours.tif")
    gt = ds.GetGeoTransform()
    minx, maxy = gt[0], gt[3]
    maxx, miny = minx + 150 * gt[1], maxy + 150 * gt[5]
    proj = proj_string(label)
    subprocess.run(["gdalwarp", "-q", "-r", "near", "-et", "0", "-t_srs", proj, "-te",
                    repr(minx), repr(miny), repr(maxx), repr(maxy), "-ts", "150", "150",
                    "-dstnodata", "0", source, str(workdir / "gdal.tif")], check=True)
    _, theirs = read(workdir / "gdal.tif")
    assert ours.shape == theirs.shape
    assert (ours > 0).all()
    assert np.array_equal(ours, theirs), np.argwhere(ours != theirs)[:10]


# Inputs on maps: the same check, the input's grid in metres on another projection.
MAPS = {
    "equirectangular": ("+proj=eqc +a=3396190 +b=3376200 +units=m +no_defs",
                        [-10669445.554195119, 118549.39504661244, 0.0, 5334722.7770975595, 0.0,
                         -118549.39504661244], (90, 180)),
    "sinusoidal": ("+proj=sinu +a=3396190 +b=3376200 +units=m +no_defs",
                   [-3.0e6, 25000.0, 0.0, 5.3e6, 0.0, -25000.0], (120, 240)),
}


@pytest.mark.parametrize("name", MAPS)
def test_nearest_on_a_map_input_agrees_with_gdalwarp(workdir, name):
    crs, gt, shape = MAPS[name]
    label = write_label(workdir, "map.lbl", center_lat=71.0, center_lon=0.0, min_lat=60.0,
                        max_lat=90.0)
    rng = np.random.default_rng(17)
    values = rng.integers(1, 256, size=shape).astype(np.uint8)
    srs = osr.SpatialReference()
    srs.ImportFromProj4(crs)
    source = write_raster(workdir / "in.tif", values, gt, srs, dtype=gdal.GDT_Byte)
    te = ["-1.5e6", "-1.5e6", "1.5e6", "1.5e6"]
    run("-ts", 150, 150, "-te", *te, label, source, workdir / "ours.tif")
    _, ours = read(workdir / "ours.tif")
    subprocess.run(["gdalwarp", "-q", "-r", "near", "-et", "0", "-t_srs", proj_string(label),
                    "-te", *te, "-ts", "150", "150", "-dstnodata", "0", source,
                    str(workdir / "gdal.tif")], check=True)
    _, theirs = read(workdir / "gdal.tif")
    assert (ours > 0).mean() > 0.5
    assert np.array_equal(ours, theirs), np.argwhere(ours != theirs)[:10]
