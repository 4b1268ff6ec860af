"""varn._varn.WarpSession, varnwarp's tile warper in Python: tiles computed on
threads of Python's own give varnwarp's file to the bit, for every method;
faults raise what varnwarp reports."""

import os
import pathlib
import subprocess
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest

from conftest import EXAMPLES

import varn

gdal = pytest.importorskip("osgeo.gdal")
gdal.UseExceptions()

VARNWARP = pathlib.Path(os.environ.get("VARN_BUILD_DIR", "build")) / "bin" / "varnwarp"
LABEL = EXAMPLES / "mars-north.map"


@pytest.fixture(scope="module")
def mosaic(tmp_path_factory):
    """A small global Float32 input of Mars: smooth values, a patch of nodata."""
    from osgeo import osr

    path = tmp_path_factory.mktemp("warp") / "in.tif"
    rows, columns = 90, 180
    lat = np.radians(90 - (np.arange(rows) + 0.5) * 2)[:, None]
    lon = np.radians(-180 + (np.arange(columns) + 0.5) * 2)[None, :]
    values = (np.cos(lat) * np.cos(3 * lon) + np.sin(lat)).astype(np.float32)
    values[3:6, 10:40] = -9999
    ds = gdal.GetDriverByName("GTiff").Create(str(path), columns, rows, 1, gdal.GDT_Float32)
    ds.SetGeoTransform([-180.0, 2.0, 0.0, 90.0, 0.0, -2.0])
    srs = osr.SpatialReference()
    srs.ImportFromProj4("+proj=longlat +a=3396190 +b=3376200 +no_defs")
    ds.SetSpatialRef(srs)
    ds.GetRasterBand(1).SetNoDataValue(-9999)
    ds.GetRasterBand(1).WriteArray(values)
    ds = None
    return path


@pytest.mark.parametrize("method", ["nearest", "bilinear", "cubic", "lanczos", "average", "mode"])
def test_tiles_on_threads_give_varnwarps_file(tmp_path, mosaic, method):
    options = ["-r", method, "-ts", "150", "120"]
    out = tmp_path / "out.tif"
    subprocess.run([str(VARNWARP), "-q", *options, str(LABEL), str(mosaic), str(out)], check=True)
    want = gdal.Open(str(out)).ReadAsArray()
    session = varn._varn.WarpSession(LABEL, [mosaic], options)
    assert (session.width, session.height, session.bands) == (150, 120, 1)
    assert session.geotransform == gdal.Open(str(out)).GetGeoTransform()
    assert session.dtype == np.float32 and session.nodata == -9999
    # Tiles of uneven sizes, computed at once on four threads, then put together.
    cuts = [
        (x, y, min(37, 150 - x), min(53, 120 - y))
        for y in range(0, 120, 53)
        for x in range(0, 150, 37)
    ]
    with ThreadPoolExecutor(4) as pool:
        tiles = list(pool.map(lambda c: (c, session.tile(*c)), cuts))
    got = np.empty((1, 120, 150), np.float32)
    for (x, y, w, h), tile in tiles:
        got[:, y : y + h, x : x + w] = tile
    assert np.array_equal(got[0].view(np.uint32), want.view(np.uint32))


def test_faults_raise_what_varnwarp_reports(tmp_path, mosaic):
    with pytest.raises(RuntimeError, match=r"cannot open \[.*missing.tif\] as a raster"):
        varn._varn.WarpSession(LABEL, [tmp_path / "missing.tif"])
    with pytest.raises(ValueError, match="-r takes"):
        varn._varn.WarpSession(LABEL, [mosaic], ["-r", "sideways"])
    session = varn._varn.WarpSession(LABEL, [mosaic], ["-ts", "10", "10"])
    with pytest.raises(RuntimeError, match="not inside the output grid"):
        session.tile(5, 5, 10, 10)
