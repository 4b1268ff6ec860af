"""-cutline with -I: the output is a latitude-longitude grid whose longitudes run 0 to 360
or -180 to 180, and a polygon drawn across that seam (170 to 190, -10 to 10) covers both
sides of it. Every pixel is checked against the polygons' longitudes taken modulo 360; a
projected cutline round the pole against its squares on its own map."""
import os

import numpy as np
import pyproj
import pytest
from osgeo import gdal

from conftest import (MARS_A, MARS_B, NORTH, analytic_grid, mars_geographic, run, write_label,
                      write_raster)
from test_cutline import PRIME_MERIDIANS, box, geojson, polygon_file


@pytest.fixture
def mapped(workdir):
    """A north polar map of the smooth field, and its -I output without a cutline on the
    label's 0..360 grid and on a -180..180 one, one degree a pixel."""
    label = write_label(workdir, "map.lbl", **NORTH)
    values, gt = analytic_grid(-180.0, 180.0, 90.0, -90.0, 2.0)
    source = write_raster(workdir / "in.tif", values, gt, mars_geographic())
    run("-ts", 200, 200, label, source, workdir / "map.tif")
    grids = {"0-360": [], "-180-180": ["-te", -180, 60, 180, 90]}
    plain = {}
    for name, te in grids.items():
        run("-I", "--resolution", 1, *te, label, workdir / "map.tif", workdir / f"{name}.tif")
        plain[name] = gdal.Open(str(workdir / f"{name}.tif")).ReadAsArray()
    return workdir, label, str(workdir / "map.tif"), grids, plain


def centres(ds):
    gt = ds.GetGeoTransform()
    lon = gt[0] + (np.arange(ds.RasterXSize) + 0.5) * gt[1]
    lat = gt[3] + (np.arange(ds.RasterYSize) + 0.5) * gt[5]
    return np.meshgrid(lon, lat)


def within(lon, lat, west, east, south, north):
    """Inside a box of longitudes (any west < east, at most 360 apart), modulo 360."""
    return (np.mod(lon - west, 360) > 0) & (np.mod(lon - west, 360) < east - west) & \
        (lat > south) & (lat < north)


# Each: the polygons (each a list of rings), the boxes inside, the boxes cut out of them.
CUTLINES = {
    "across-180": ([[box(170, 190, 65, 80)]], [(170, 190, 65, 80)], []),
    "across-0-with-a-hole": ([[box(-10, 10, 70, 85), box(-2, 2, 75, 80)]],
                             [(-10, 10, 70, 85)], [(-2, 2, 75, 80)]),
    "two-features": ([[box(100, 120, 62, 68)], [box(-120, -100, 80, 88)]],
                     [(100, 120, 62, 68), (-120, -100, 80, 88)], []),
}


@pytest.mark.parametrize("grid", ["0-360", "-180-180"])
@pytest.mark.parametrize("name", CUTLINES)
def test_cutline_on_the_inverse_grid_pixel_by_pixel(mapped, name, grid):
    workdir, label, map_path, grids, plain = mapped
    polygons, inside_boxes, holes = CUTLINES[name]
    cut = geojson(workdir / "cut.geojson", polygons)
    run("-I", "--resolution", 1, *grids[grid], "-cutline", cut, label, map_path,
        workdir / "out.tif")
    ds = gdal.Open(str(workdir / "out.tif"))
    lon, lat = centres(ds)
    inside = np.zeros(lon.shape, bool)
    for b in inside_boxes:
        inside |= within(lon, lat, *b)
    for b in holes:
        inside &= ~within(lon, lat, *b)
    assert inside.any() and (~inside).any()
    assert not np.isnan(plain[grid][inside]).any()  # the map covers every pixel inside
    got = ds.ReadAsArray()
    assert np.array_equal(got, np.where(inside, plain[grid], np.nan), equal_nan=True)


def test_crop_to_cutline_on_the_inverse_grid(mapped):
    """The box across 180 degrees, cropped: longitudes 170 to 190 whatever the label's range."""
    workdir, label, map_path, _, plain = mapped
    cut = geojson(workdir / "cut.geojson", [[box(170, 190, 65, 80)]])
    run("-I", "--resolution", 1, "-cutline", cut, "-crop_to_cutline", label, map_path,
        workdir / "out.tif")
    ds = gdal.Open(str(workdir / "out.tif"))
    assert ds.GetGeoTransform() == (170.0, 1.0, 0.0, 80.0, 0.0, -1.0)
    assert (ds.RasterXSize, ds.RasterYSize) == (20, 15)
    # Rows of latitudes 80 to 65 and columns of longitudes 170 to 190 of the 0..360 grid.
    assert np.array_equal(ds.ReadAsArray(), plain["0-360"][10:25, 170:190])


@pytest.mark.parametrize("make,message", [
    (lambda d: geojson(d / "far.geojson", [[box(0, 10, 80, 95)]]),
     "has no place on the output's grid"),
])
def test_inverse_cutline_errors(mapped, make, message):
    workdir, label, map_path, _, _ = mapped
    status, err = run("-I", "--resolution", 1, "-cutline", make(workdir), label, map_path,
                      workdir / "out.tif", check=False)
    assert status == 2 and message in err, err
    assert not [f for f in os.listdir(workdir) if f.startswith("out")]


# Each: the cutline's box, the grid's options. A polygon (or a grid) of many turns would be
# copied a turn apart once for each: refused at once, naming it, in place of minutes of work
# and gigabytes of copies.
@pytest.mark.parametrize("polygon,grid", [
    (box(-1e7, 1e7, 65, 80), ["--resolution", 1]),
    (box(170, 190, 65, 80), ["--resolution", 10, "-te", -36000, 60, 36000, 90]),
], ids=["wide-polygon", "wide-grid"])
def test_a_cutline_of_many_turns_is_refused(mapped, polygon, grid):
    workdir, label, map_path, _, _ = mapped
    cut = geojson(workdir / "wide.geojson", [[polygon]])
    status, err = run("-I", *grid, "-cutline", cut, label, map_path, workdir / "out.tif",
                      check=False)
    assert status == 2 and "wide.geojson]: a polygon from longitude" in err and \
        "times a turn apart (at most 64)" in err, err
    assert not [f for f in os.listdir(workdir) if f.startswith("out")]


# A square on Earth's north polar stereographic map (EPSG:3413) round the pole, with a hole
# off the pole: in latitude and longitude a ring round the pole, which the grid's seam cuts.
POLAR_SQUARE = [box(-1.5e6, 1.5e6, -1.5e6, 1.5e6), box(4e5, 8e5, -2e5, 2e5)]


@pytest.mark.parametrize("grid", ["0-360", "-180-180"])
def test_a_projected_cutline_round_the_pole_pixel_by_pixel(mapped, grid):
    # Each pixel centre taken onto the cutline's map by pyproj, tested against the squares
    # there: the cutline's edges straight on its own map, its latitudes and longitudes its
    # own body's taken as the output's (no change of body), as on a map output.
    workdir, label, map_path, grids, plain = mapped
    cut = geojson(workdir / "polar.geojson", [POLAR_SQUARE], crs="EPSG:3413")
    run("-I", "--resolution", 1, *grids[grid], "-cutline", cut, label, map_path,
        workdir / "out.tif")
    ds = gdal.Open(str(workdir / "out.tif"))
    lon, lat = centres(ds)
    x, y = pyproj.Transformer.from_crs("EPSG:4326", "EPSG:3413", always_xy=True).transform(
        lon, lat)
    inside = (np.abs(x) < 1.5e6) & (np.abs(y) < 1.5e6) & \
        ~((x > 4e5) & (x < 8e5) & (np.abs(y) < 2e5))
    assert inside[0].all() and (~inside).any() and (~inside[:20]).any()  # round the pole, holed
    assert not np.isnan(plain[grid][inside]).any()
    got = ds.ReadAsArray()
    assert np.array_equal(got, np.where(inside, plain[grid], np.nan), equal_nan=True)
    status, err = run("-I", "--resolution", 1, "-cutline", cut, "-crop_to_cutline", label,
                      map_path, workdir / "cropped.tif", check=False)
    assert status == 2 and "-crop_to_cutline: with -I the cutline [" in err, err
    assert not os.path.exists(workdir / "cropped.tif")


@pytest.mark.parametrize("grid", ["0-360", "-180-180"])
def test_a_projected_cutline_on_another_prime_meridian(mapped, grid):
    # A map whose base CRS counts longitudes from Paris masks the pixels the same map
    # written with Greenwich longitudes masks, which pyproj puts inside the square there.
    workdir, label, map_path, grids, plain = mapped
    masks = []
    for name, (crs, rings) in zip(("greenwich", "paris"), PRIME_MERIDIANS["projected"]):
        cut = polygon_file(workdir / f"{name}.gpkg", crs, rings)
        run("-I", "--resolution", 1, *grids[grid], "-cutline", cut, label, map_path,
            workdir / f"{name}.tif")
        ds = gdal.Open(str(workdir / f"{name}.tif"))
        masks.append(np.isnan(ds.ReadAsArray()))
    lon, lat = centres(ds)
    geographic = f"+proj=longlat +a={MARS_A!r} +b={MARS_B!r} +no_defs"
    x, y = pyproj.Transformer.from_crs(geographic, PRIME_MERIDIANS["projected"][0][0],
                                       always_xy=True).transform(lon, lat)
    inside = (x > -1.1e6) & (x < 0.9e6) & (y > -0.7e6) & (y < 1.3e6)
    assert inside[0].all() and (~inside).sum() > 1000
    assert np.array_equal(masks[0], ~inside | np.isnan(plain[grid]))
    assert np.array_equal(masks[1], masks[0])
