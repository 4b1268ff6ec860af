"""A warp to the polar map and -I back gives the input again, away from the
pole and the edges, within the two interpolations' error bounds."""
import math

import numpy as np
import pytest
from osgeo import osr

from conftest import (MARS_A, analytic_grid, mars_geographic, read, run, write_label,
                      write_raster)

STEP = 2.0
H = math.radians(STEP)
D_LON, D_LAT = math.hypot(0.6, 0.48), 1.0


CASES = {
    # True scale at 71 N planetocentric, east longitudes.
    "north": (dict(center_lat=71.0, center_lon=30.0, min_lat=60.0, max_lat=90.0),
              (-180, 180, 56, 90), slice(2, 13)),
    # Scale 1 at the south pole, planetographic, west longitudes in the 180 domain.
    "south-west": (dict(center_lat=-90.0, center_lon=-120.0, min_lat=-90.0, max_lat=-60.0,
                        latitude_type="Planetographic", direction="PositiveWest", domain=180,
                        min_lon=-180.0, max_lon=180.0),
                   (-180, 180, -90, -56), slice(4, 15)),
}


@pytest.mark.parametrize("case", CASES)
def test_round_trip_through_the_map(workdir, case):
    settings, extent, rows = CASES[case]
    label = write_label(workdir, "map.lbl", **settings)
    values, gt = analytic_grid(-180.0, 180.0, 90.0, -90.0, STEP)
    source = write_raster(workdir / "in.tif", values, gt, mars_geographic())
    resolution = 10000.0  # metres: fine beside the input's 118 km between rows
    run("-r", "bilinear", "--resolution", resolution, label, source, workdir / "map.tif")
    run("-I", "-r", "bilinear", "-te", extent[0], extent[2], extent[1], extent[3], "--resolution", STEP, label,
        workdir / "map.tif", workdir / "back.tif")

    ds, back = read(workdir / "back.tif")
    assert ds.GetGeoTransform() == (extent[0], STEP, 0.0, extent[3], 0.0, -STEP)
    srs = osr.SpatialReference(wkt=ds.GetProjection())
    assert srs.IsGeographic() and abs(srs.GetSemiMajor() - MARS_A) < 1e-6
    # The same pixel centres as the input's 17 rows nearest the pole.
    first_row = int(round((90 - extent[3]) / STEP))
    original = values[first_row:first_row + 17]
    assert back.shape == original.shape
    # Away from the pole and from the map's edges: latitudes 64 to 86 (north or south).
    # The first bilinear from the input (its bound), the second from the map: h = 10 km
    # on the map is at most 10 km / (0.94 a) in radians on the ground (the scale is
    # above 0.94 here), with second derivatives in map units at most a few times f's.
    first = (H * H * D_LON + H * H * D_LAT) / 8
    h_map = resolution / (0.94 * MARS_A)
    second = 4 * h_map * h_map / 8
    error = np.abs(back[rows] - original[rows])
    assert error.max() <= first + second, (error.max(), first + second)
    assert error.max() >= first / 20
