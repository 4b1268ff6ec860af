"""The warp tests' shared jobs: a small test mosaic of Mars and varnwarp's own
output for a job, the reference every Python driver must give to the bit."""

import os
import pathlib
import subprocess

import numpy as np

from conftest import EXAMPLES

VARNWARP = pathlib.Path(os.environ.get("VARN_BUILD_DIR", "build")) / "bin" / "varnwarp"
LABEL = EXAMPLES / "mars-north.map"
METHODS = ["nearest", "bilinear", "cubic", "lanczos", "average", "mode"]
MARS = "+proj=longlat +a=3396190 +b=3376200 +no_defs"


def mosaic_values(rows=90, columns=180):
    """A global Float32 field at 360/columns degrees: smooth, with a patch of nodata."""
    lat = np.radians(90 - (np.arange(rows) + 0.5) * 180 / rows)[:, None]
    lon = np.radians(-180 + (np.arange(columns) + 0.5) * 360 / columns)[None, :]
    values = (np.cos(lat) * np.cos(3 * lon) + np.sin(lat)).astype(np.float32)
    values[3:6, 10:40] = -9999
    return values


def geotransform(rows=90, columns=180):
    return (-180.0, 360 / columns, 0.0, 90.0, 0.0, -180 / rows)


def write_mosaic(path, values=None):
    """The mosaic as a GeoTIFF of Mars' latitude and longitude at `path`."""
    from osgeo import gdal, osr

    gdal.UseExceptions()
    values = mosaic_values() if values is None else values
    rows, columns = values.shape[-2:]
    bands = 1 if values.ndim == 2 else values.shape[0]
    ds = gdal.GetDriverByName("GTiff").Create(
        str(path), columns, rows, bands, gdal.GDT_Float32, ["TILED=YES"]
    )
    ds.SetGeoTransform(geotransform(rows, columns))
    srs = osr.SpatialReference()
    srs.ImportFromProj4(MARS)
    ds.SetSpatialRef(srs)
    for b in range(bands):
        ds.GetRasterBand(b + 1).SetNoDataValue(-9999)
        ds.GetRasterBand(b + 1).WriteArray(values if values.ndim == 2 else values[b])
    ds = None
    return path


def varnwarp(tmp_path, inputs, options, name="want.tif"):
    """varnwarp's output for the job: (array (bands, rows, columns), dataset)."""
    from osgeo import gdal

    out = tmp_path / name
    subprocess.run(
        [str(VARNWARP), "-q", *options, str(LABEL), *map(str, inputs), str(out)],
        check=True,
    )
    ds = gdal.Open(str(out))
    data = ds.ReadAsArray()
    return (data[None] if data.ndim == 2 else data), ds


def same_bits(got, want):
    got, want = np.asarray(got), np.asarray(want)
    assert got.dtype == want.dtype and got.shape == want.shape
    return np.array_equal(got.view(np.uint8), want.view(np.uint8))


def range_server(directory):
    """A threaded HTTP server on 127.0.0.1 that serves `directory` with range
    requests (Python's own does not), as GDAL's /vsicurl/ reads: (server, url)."""
    import http.server
    import re
    import threading

    class Handler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=str(directory), **kwargs)

        def log_message(self, *args):
            pass

        def send_head(self):
            match = re.fullmatch(r"bytes=(\d+)-(\d*)", self.headers.get("Range", ""))
            path = pathlib.Path(self.translate_path(self.path))
            if not match or not path.is_file():
                return super().send_head()
            size = path.stat().st_size
            start = int(match.group(1))
            end = min(int(match.group(2) or size - 1), size - 1)
            self.send_response(206)
            self.send_header("Content-Range", f"bytes {start}-{end}/{size}")
            self.send_header("Content-Length", str(end - start + 1))
            self.end_headers()
            import io

            with open(path, "rb") as file:
                file.seek(start)
                return io.BytesIO(file.read(end - start + 1))

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, f"/vsicurl/http://127.0.0.1:{server.server_address[1]}"
