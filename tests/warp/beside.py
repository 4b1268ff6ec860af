"""What the tests beside gdalwarp (Debian's gdal-bin) share: gdalwarp run on the
same job as varnwarp with the PROJ string of the north polar label's map (worked out
apart from the tool), and the grid they both make; conftest's byte_job is their small
input."""
import shutil
import subprocess

import numpy as np
import pytest

from conftest import MARS_A, MARS_B, NORTH, VARNWARP, inverse_centres, reference_proj

GDALWARP = shutil.which("gdalwarp")
needs_gdalwarp = pytest.mark.skipif(GDALWARP is None,
                                    reason="gdalwarp (Debian's gdal-bin) is absent")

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


def input_at_centres(values, ds):
    """The pixel of a global 2-degree input (values[..., row, column]) each output pixel's
    centre lies in (nearest), and whether the centre lies within 1e-9 degree of a column
    edge, where the tools may break the tie differently."""
    lat, lon = inverse_centres(ds, reference_proj(71.0, 0.0))
    u = (lon + 180.0) / 2.0
    col = np.floor(u).astype(int) % 180
    row = np.clip(np.floor((90.0 - lat) / 2.0).astype(int), 0, 89)
    return values[..., row, col], np.abs(u - np.round(u)) < 5e-10
