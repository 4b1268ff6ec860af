"""Side by side with gdalwarp on the same input and output grid, with the
PROJ string of the label's map: nearest neighbour with an exact transformer
(-et 0) agrees pixel for pixel."""
import subprocess

import numpy as np
from osgeo import gdal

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
