"""-cutline and -crop_to_cutline: output pixels whose centre lies outside the
cutline's polygons are nodata, known pixel by pixel from the polygons'
latitudes and longitudes (PROJ's inverse of each centre) or from their
corners on the map; the others keep the values of the warp without it."""
import json

import numpy as np
import pyproj
import pytest
from osgeo import gdal, ogr, osr

from conftest import (MARS_A, MARS_B, NORTH, analytic_grid, inverse_centres, mars_geographic,
                      pixel_centres, read, reference_proj, run, write_label, write_raster)

GRID = ["-ts", 150, 150, "-te", -1.6e6, -1.6e6, 1.6e6, 1.6e6]


@pytest.fixture
def job(workdir):
    label = write_label(workdir, "map.lbl", **NORTH)
    values, gt = analytic_grid(-180.0, 180.0, 90.0, -90.0, 2.0)
    source = write_raster(workdir / "in.tif", values, gt, mars_geographic())
    run("-r", "bilinear", *GRID, label, source, workdir / "plain.tif")
    return workdir, label, source, read(workdir / "plain.tif")[1]


def geojson(path, polygons, crs=None):
    """A GeoJSON file of one feature per polygon (a list of rings of (x, y))."""
    features = [{"type": "Feature", "properties": {},
                 "geometry": {"type": "Polygon", "coordinates": [[list(p) for p in ring]
                                                                 for ring in rings]}}
                for rings in polygons]
    data = {"type": "FeatureCollection", "features": features}
    if crs:
        data["crs"] = {"type": "name", "properties": {"name": crs}}
    path.write_text(json.dumps(data))
    return str(path)


def box(lon0, lon1, lat0, lat1):
    return [(lon0, lat0), (lon1, lat0), (lon1, lat1), (lon0, lat1), (lon0, lat0)]


def test_a_latitude_longitude_cutline_with_a_hole_and_across_the_seam(job):
    """Edges along meridians and parallels (straight in latitude and
    longitude, curves on the map), a hole, and a second feature across 180
    degrees."""
    workdir, label, source, plain = job
    cut = geojson(workdir / "cut.geojson", [
        [box(-30, 60, 72, 84), box(0, 20, 76, 80)],
        [box(160, 200, 64, 70)],
    ])
    run("-r", "bilinear", *GRID, "-cutline", cut, label, source, workdir / "out.tif")
    ds, got = read(workdir / "out.tif")
    lat, lon = inverse_centres(ds, reference_proj(71.0, 0.0))
    lon360 = np.mod(lon, 360)

    def within(lon_, lo, hi, lat0, lat1):
        return (lon_ > lo) & (lon_ < hi) & (lat > lat0) & (lat < lat1)

    inside = ((within(lon, -30, 60, 72, 84) & ~within(lon, 0, 20, 76, 80))
              | within(lon360, 160, 200, 64, 70))
    # Centres within about a hundredth of a pixel of an edge could go either way.
    near = np.zeros_like(inside)
    for value in (72, 84, 76, 80, 64, 70):
        near |= np.abs(lat - value) < 0.01
    for value in (-30, 60, 0, 20, 160, 200):
        near |= np.abs(np.mod(lon - value + 180, 360) - 180) < 0.05
    assert inside.sum() > 500 and (~inside).sum() > 500 and near.mean() < 0.05
    clear = ~near
    assert np.array_equal(np.isnan(got)[clear], ~inside[clear])
    assert np.array_equal(got[inside], plain[inside])
    # The same polygons in a file with no CRS at all: the body's latitude and longitude.
    bare = str(workdir / "bare.shp")
    ogr.GetDriverByName("ESRI Shapefile").CopyDataSource(ogr.Open(cut), bare)
    (workdir / "bare.prj").unlink()
    run("-r", "bilinear", *GRID, "-cutline", bare, label, source, workdir / "bare.tif")
    assert np.array_equal(read(workdir / "bare.tif")[1], got, equal_nan=True)


def map_triangle(workdir, fmt="GPKG"):
    """A triangle on the label's own map, in a file whose CRS is that map."""
    srs = osr.SpatialReference()
    srs.ImportFromProj4(reference_proj(71.0, 0.0))
    corners = [(-1.23e6, -0.71e6), (0.97e6, -1.05e6), (0.31e6, 1.37e6)]
    path = str(workdir / ("tri.gpkg" if fmt == "GPKG" else "tri.shp"))
    ds = ogr.GetDriverByName(fmt).CreateDataSource(path)
    layer = ds.CreateLayer("tri", srs, ogr.wkbPolygon)
    ring = ogr.Geometry(ogr.wkbLinearRing)
    for x, y in corners + corners[:1]:
        ring.AddPoint_2D(x, y)
    polygon = ogr.Geometry(ogr.wkbPolygon)
    polygon.AddGeometry(ring)
    feature = ogr.Feature(layer.GetLayerDefn())
    feature.SetGeometry(polygon)
    layer.CreateFeature(feature)
    ds = None
    return path, corners


def in_triangle(x, y, corners):
    """Centres strictly inside, and those within a millionth of a pixel of an edge."""
    signs, distances = [], []
    for (ax, ay), (bx, by) in zip(corners, corners[1:] + corners[:1]):
        cross = (bx - ax) * (y - ay) - (by - ay) * (x - ax)
        signs.append(cross > 0)
        distances.append(np.abs(cross) / np.hypot(bx - ax, by - ay))
    return signs[0] & signs[1] & signs[2], np.min(distances, axis=0) < 0.02


@pytest.mark.parametrize("fmt", ["GPKG", "ESRI Shapefile"])
def test_a_cutline_on_the_map_itself(job, fmt):
    workdir, label, source, plain = job
    path, corners = map_triangle(workdir, fmt)
    run("-r", "bilinear", *GRID, "-cutline", path, label, source, workdir / "out.tif")
    ds, got = read(workdir / "out.tif")
    x, y = pixel_centres(ds)
    inside, near = in_triangle(x, y, corners)
    assert np.array_equal(np.isnan(got)[~near], ~inside[~near])
    assert np.array_equal(got[inside], plain[inside])


# The Paris meridian, degrees east of Greenwich, as PROJ's +pm=paris has it.
PARIS = 2.33722917
MARS = f"+a={MARS_A!r} +b={MARS_B!r} +no_defs"
SQUARE = [box(-1.1e6, 0.9e6, -0.7e6, 1.3e6)]
# Each: one polygon twice, in a CRS whose longitudes count from Greenwich and in one whose
# longitudes count from Paris (+pm=paris), its coordinates written for each.
PRIME_MERIDIANS = {
    "geographic": ((f"+proj=longlat {MARS}", [box(-30, 60, 66, 84)]),
                   (f"+proj=longlat +pm=paris {MARS}", [box(-30 - PARIS, 60 - PARIS, 66, 84)])),
    "projected": ((f"+proj=stere +lat_0=90 +lon_0={PARIS!r} +k=1 {MARS}", SQUARE),
                  (f"+proj=stere +lat_0=90 +lon_0=0 +k=1 +pm=paris {MARS}", SQUARE)),
}


def polygon_file(path, proj_string, rings):
    """A GeoPackage of one polygon in the CRS of `proj_string` (x first)."""
    srs = osr.SpatialReference()
    srs.ImportFromProj4(proj_string)
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(str(path))
    layer = ds.CreateLayer("cut", srs, ogr.wkbPolygon)
    polygon = ogr.Geometry(ogr.wkbPolygon)
    for points in rings:
        ring = ogr.Geometry(ogr.wkbLinearRing)
        for x, y in points:
            ring.AddPoint_2D(x, y)
        polygon.AddGeometry(ring)
    feature = ogr.Feature(layer.GetLayerDefn())
    feature.SetGeometry(polygon)
    layer.CreateFeature(feature)
    ds = None
    return str(path)


@pytest.mark.parametrize("kind", PRIME_MERIDIANS)
def test_a_cutline_counting_longitudes_from_another_prime_meridian(job, kind):
    """A cutline whose CRS counts longitudes from Paris masks the pixels the same polygon
    counted from Greenwich masks (2.3 degrees east of where its bare coordinates would put
    it): those the polygon holds by PROJ's inverse of each centre."""
    workdir, label, source, plain = job
    masks = []
    for name, (crs, rings) in zip(("greenwich", "paris"), PRIME_MERIDIANS[kind]):
        cut = polygon_file(workdir / f"{name}.gpkg", crs, rings)
        run("-r", "bilinear", *GRID, "-cutline", cut, label, source, workdir / f"{name}.tif")
        ds, got = read(workdir / f"{name}.tif")
        masks.append(np.isnan(got))
    if kind == "geographic":
        lat, lon = inverse_centres(ds, reference_proj(71.0, 0.0))
        inside = (lon > -30) & (lon < 60) & (lat > 66) & (lat < 84)
        near = (np.abs(lat - 66) < 0.01) | (np.abs(lat - 84) < 0.01) | \
            (np.abs(lon + 30) < 0.05) | (np.abs(lon - 60) < 0.05)
    else:
        to_cutline = pyproj.Transformer.from_crs(pyproj.CRS(reference_proj(71.0, 0.0)),
                                                 pyproj.CRS(PRIME_MERIDIANS[kind][0][0]),
                                                 always_xy=True)
        x, y = to_cutline.transform(*pixel_centres(ds))
        inside = (x > -1.1e6) & (x < 0.9e6) & (y > -0.7e6) & (y < 1.3e6)
        near = (np.abs(x + 1.1e6) < 200) | (np.abs(x - 0.9e6) < 200) | \
            (np.abs(y + 0.7e6) < 200) | (np.abs(y - 1.3e6) < 200)
    assert inside.sum() > 500 and (~inside).sum() > 500 and near.mean() < 0.05
    assert np.array_equal(masks[0][~near], ~inside[~near])
    assert np.array_equal(masks[1], masks[0])
    assert np.array_equal(got[inside], plain[inside])


def test_crop_to_cutline(job):
    """The grid's west and north edges are the cutline's box's; it reaches
    its east and south edges; the pixels are as without the crop."""
    workdir, label, source, _ = job
    path, corners = map_triangle(workdir)
    xs, ys = [c[0] for c in corners], [c[1] for c in corners]
    run("-r", "bilinear", "-tr", 20000, 20000, "-cutline", path, "-crop_to_cutline", label, source,
        workdir / "crop.tif")
    ds, got = read(workdir / "crop.tif")
    gt = ds.GetGeoTransform()
    assert abs(gt[0] - min(xs)) < 1e-3 and abs(gt[3] - max(ys)) < 1e-3
    assert (gt[1], gt[5]) == (20000.0, -20000.0)
    assert ds.RasterXSize == int(np.ceil((max(xs) - min(xs)) / 20000))
    assert ds.RasterYSize == int(np.ceil((max(ys) - min(ys)) / 20000))
    x, y = pixel_centres(ds)
    inside, near = in_triangle(x, y, corners)
    assert np.array_equal(np.isnan(got)[~near], ~inside[~near])
    # Against the same grid given as -te, without the crop.
    run("-r", "bilinear", "-tr", 20000, 20000, "-te", gt[0], gt[3] + ds.RasterYSize * gt[5],
        gt[0] + ds.RasterXSize * gt[1], gt[3], label, source, workdir / "same.tif")
    _, same = read(workdir / "same.tif")
    assert np.array_equal(got[inside], same[inside])


def line_file(workdir):
    path = workdir / "line.geojson"
    path.write_text(json.dumps({"type": "FeatureCollection", "features": [
        {"type": "Feature", "properties": {},
         "geometry": {"type": "LineString", "coordinates": [[0, 70], [10, 80]]}}]}))
    return str(path)


def empty_file(workdir):
    path = workdir / "empty.geojson"
    path.write_text(json.dumps({"type": "FeatureCollection", "features": []}))
    return str(path)


ERRORS = [
    (["-cutline", "{line}"], "is a LINESTRING; a cutline takes polygons"),
    (["-cutline", "{empty}"], "holds no polygon"),
    (["-cutline", "{dir}/missing.geojson"], "cannot open the cutline"),
    (["-cutline", "{pole}"], "has no place on the output's grid"),
    (["-crop_to_cutline"], "-crop_to_cutline needs -cutline"),
    (["-cutline", "{box}", "-crop_to_cutline", "-te", "0", "0", "1", "1"],
     "-crop_to_cutline and -te exclude each other"),
]


@pytest.mark.parametrize("args,message", ERRORS, ids=[e[1] for e in ERRORS])
def test_cutline_errors(job, args, message):
    workdir, label, source, _ = job
    names = {"dir": str(workdir), "line": line_file(workdir), "empty": empty_file(workdir),
             "pole": geojson(workdir / "pole.geojson", [[box(0, 10, -90, -80)]]),
             "box": geojson(workdir / "box.geojson", [[box(0, 10, 70, 80)]])}
    status, err = run(*[a.format(**names) for a in args], label, source, workdir / "out.tif",
                      check=False)
    assert status == 2 and message in err, err
    assert not (workdir / "out.tif").exists()
