"""-t_srs end to end: every spelling a gdalwarp user types gives the map that --crs or a
LABEL of the same map gives, pixel for pixel; with --crs or a LABEL as well it must be
their map; with -I it must be the output's latitude-longitude grid. Refusals exit 2 and
leave nothing behind."""
import os
import pathlib

import numpy as np
import pytest
from osgeo import gdal, osr

from conftest import MARS_A, MARS_B, label_text, mars_geographic, run, write_raster

EXAMPLES = pathlib.Path(__file__).parents[2] / "examples"
EARTH_SOUTH = str(EXAMPLES / "earth-south.map")
# Antarctic polar stereographic (EPSG:3031) as PROJ's definition gives it.
STERE_3031 = "+proj=stere +lat_0=-90 +lat_ts=-71 +lon_0=0 +datum=WGS84 +units=m +no_defs"
# A Mars north polar map, scale 1 at the pole, on IAU 2015's ellipsoid.
MARS_POLE = dict(center_lat=90.0, center_lon=0.0, min_lat=60.0, max_lat=90.0,
                 latitude_type="Planetographic", domain=180, min_lon=-180.0, max_lon=180.0)
GRID = ["-te", -2000000, -2000000, 2000000, 2000000, "-ts", 40, 40]


def geographic_input(tmp_path, srs, name):
    values = np.arange(180 * 90, dtype=np.float64).reshape(90, 180) % 97.0
    return write_raster(tmp_path / f"{name}.tif", values, [-180, 2, 0, 90, 0, -2], srs)


def epsg(code):
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(code)
    return srs


def wkt_file(tmp_path, definition):
    srs = osr.SpatialReference()
    srs.SetFromUserInput(definition)
    path = tmp_path / "target.wkt"
    path.write_text(srs.ExportToWkt(["FORMAT=WKT2_2019"]))
    return str(path)


def outputs_equal(a, b):
    da, db = gdal.Open(str(a)), gdal.Open(str(b))
    assert da.GetGeoTransform() == db.GetGeoTransform()
    assert np.array_equal(da.ReadAsArray(), db.ReadAsArray(), equal_nan=True)
    sa = osr.SpatialReference(wkt=da.GetProjection())
    sb = osr.SpatialReference(wkt=db.GetProjection())
    assert sa.ExportToProj4() == sb.ExportToProj4()


# Each: the -t_srs value (a maker given tmp_path), the map's other spelling, the body.
SPELLINGS = {
    "epsg-code": (lambda d: "EPSG:3031", ["--crs", "EPSG:3031"], "earth"),
    "proj-string": (lambda d: STERE_3031, [EARTH_SOUTH], "earth"),
    "wkt-file": (lambda d: wkt_file(d, "EPSG:3031"), [EARTH_SOUTH], "earth"),
    "wkt-text": (lambda d: open(wkt_file(d, "EPSG:3031")).read(), ["--crs", "EPSG:3031"],
                 "earth"),
    "iau-code": (lambda d: "IAU_2015:49932", ["{marslabel}"], "mars"),
}


@pytest.mark.parametrize("name", SPELLINGS)
def test_t_srs_gives_the_map_of_crs_and_label(tmp_path, name):
    target, other, body = SPELLINGS[name]
    marslabel = tmp_path / "pole.lbl"
    marslabel.write_text(label_text(**MARS_POLE, a=3396190.0, b=3376200.0))
    source = geographic_input(tmp_path, epsg(4326) if body == "earth" else mars_geographic(),
                              body)
    value = target(tmp_path)
    other = [o.format(marslabel=marslabel) for o in other]
    run("-t_srs", value, *GRID, source, tmp_path / "t.tif")
    run(*other, *GRID, source, tmp_path / "o.tif")
    outputs_equal(tmp_path / "t.tif", tmp_path / "o.tif")
    # Given beside the same map (--crs, or a LABEL as the first operand), the same output.
    both = ["--crs", "EPSG:3031"] if body == "earth" else [str(marslabel)]
    run("-t_srs", value, *both, *GRID, source, tmp_path / "b.tif")
    outputs_equal(tmp_path / "b.tif", tmp_path / "o.tif")


def earth_map(tmp_path):
    source = geographic_input(tmp_path, epsg(4326), "earth")
    run("--crs", "EPSG:3031", *GRID, source, tmp_path / "map.tif")
    return str(tmp_path / "map.tif")


@pytest.mark.parametrize("target", [
    "EPSG:4326",  # latitude first: the order of the axes does not count
    "+proj=longlat +datum=WGS84 +no_defs",
    "EPSG:4979",  # its 3D form
])
def test_inverse_takes_the_outputs_geographic_crs(tmp_path, target):
    source = earth_map(tmp_path)
    run("-I", "--resolution", 2, source, tmp_path / "plain.tif")
    run("-I", "-t_srs", target, "--resolution", 2, source, tmp_path / "t.tif")
    outputs_equal(tmp_path / "plain.tif", tmp_path / "t.tif")


def leftovers(directory):
    return [f for f in os.listdir(directory) if f.startswith("out")]


# Each: the arguments ({map}: an Earth south map, {in}: an Earth lat-lon input,
# {mars}: a Mars north label), the text stderr must hold.
ERRORS = [
    (["-t_srs", "EPSG:3413", "--crs", "EPSG:3031", "{in}", "{out}"],
     "-t_srs [EPSG:3413] and --crs [EPSG:3031] make different maps"),
    (["-t_srs", "EPSG:3413", EARTH_SOUTH, "{in}", "{out}"],
     "-t_srs [EPSG:3413] and LABEL [%s] make different maps" % EARTH_SOUTH),
    (["-t_srs", "EPSG:4326", "{in}", "{out}"],
     "-t_srs [EPSG:4326] cannot give the map"),
    (["-t_srs", "EPSG:32633", "{in}", "{out}"], "-t_srs [EPSG:32633] cannot give the map"),
    (["-t_srs", "{dir}/missing.wkt", "{in}", "{out}"], "-t_srs [{dir}/missing.wkt] cannot give"),
    (["-t_srs", "{dir}/empty.wkt", "{in}", "{out}"], "-t_srs [{dir}/empty.wkt] is an empty file"),
    (["-t_srs", "", "{in}", "{out}"], "-t_srs needs a CRS"),
    (["-I", "-t_srs", "EPSG:3031", "{map}", "{out}"],
     "-t_srs [EPSG:3031] is not the output of -I, a latitude-longitude grid: it is a "
     "projected CRS"),
    (["-I", "-t_srs", "IAU_2015:49900", "{map}", "{out}"],
     "its ellipsoid (radii 3396190 and 3396190 m) is not the label's (6378137 and "
     "6356752.314 m)"),
    (["-I", "-t_srs", "+proj=longlat +datum=WGS84 +pm=paris", "{map}", "{out}"],
     "its prime meridian is not the reference meridian"),
    (["-I", "-t_srs", "+proj=longlat +ellps=WGS84 +towgs84=1,2,3", "{map}", "{out}"],
     "it carries a datum shift"),
    # NAD83's GRS80 is within a part in a million of WGS 84's ellipsoid, but another datum.
    (["-I", "-t_srs", "EPSG:4269", "{map}", "{out}"],
     "its datum North_American_Datum_1983 (EPSG:6269) is not the label's, WGS_1984 (EPSG:6326)"),
    (["-I", "-t_srs", "+proj=longlat +datum=NAD83", "{map}", "{out}"], "(EPSG:6269) is not"),
    (["-I", "-t_srs", "+proj=longlat +datum=WGS84 +axis=wnu", "{map}", "{out}"],
     "its longitudes run west"),
    (["-I", "-t_srs", 'GEOGCS["g",DATUM["WGS_1984",SPHEROID["WGS 84",6378137,298.257223563]],'
      'PRIMEM["Greenwich",0],UNIT["grad",0.015707963267949]]', "{map}", "{out}"],
     "its angles are not in degrees"),
    (["-I", "-t_srs", "EPSG:4978", "{map}", "{out}"], "is not a geographic CRS"),
    # Mars: IAU's planetographic base runs west, its planetocentric one's coordinate system is
    # spherical (GDAL's geodetic, not geographic).
    (["-I", "-t_srs", "IAU_2015:49901", "{mars}", "{marsmap}", "{out}"],
     "its longitudes run west"),
    (["-I", "-t_srs", "IAU_2015:49902", "{mars}", "{marsmap}", "{out}"],
     "is not a geographic CRS of latitude and longitude"),
]


@pytest.mark.parametrize("args,message", ERRORS, ids=[e[1][:60] for e in ERRORS])
def test_t_srs_errors_exit_2_and_leave_nothing(tmp_path, args, message):
    (tmp_path / "empty.wkt").write_text("\n")
    names = {"dir": str(tmp_path), "out": str(tmp_path / "out.tif")}
    if any("{map}" in a for a in args):
        names["map"] = earth_map(tmp_path)
    if any("{in}" in a for a in args):
        names["in"] = geographic_input(tmp_path, epsg(4326), "earthin")
    if any("{mars}" in a for a in args):
        names["mars"] = str(tmp_path / "mars.lbl")
        (tmp_path / "mars.lbl").write_text(label_text(**MARS_POLE, a=MARS_A, b=MARS_B))
        source = geographic_input(tmp_path, mars_geographic(), "mars")
        run(names["mars"], *GRID, source, tmp_path / "marsmap.tif")
        names["marsmap"] = str(tmp_path / "marsmap.tif")
    status, err = run(*[a.format(**names) for a in args], check=False)
    assert status == 2, err
    assert message.format(**names) in err
    assert not leftovers(tmp_path)


def test_a_crs_without_an_area_of_use_says_its_extent_is_the_hemisphere(tmp_path):
    source = geographic_input(tmp_path, epsg(4326), "earthin")
    stated = "+proj=stere +lat_0=-90 +lat_ts=-71 +lon_0=0 +datum=WGS84 +units=m"
    srs = osr.SpatialReference()
    srs.ImportFromProj4(stated)
    wkt = srs.ExportToWkt(["FORMAT=WKT2_2019"]).rstrip()[:-1]
    areas = {}
    for name, bbox in (("equator", "-90,-180,0,180"), ("off-pole", "-80,-180,-60,180")):
        areas[name] = tmp_path / f"{name}.wkt"
        areas[name].write_text(wkt + f',USAGE[SCOPE["map"],AREA["south"],BBOX[{bbox}]]]')
    hemisphere = ", so the map's extent is its whole hemisphere"
    cases = [  # (options, the hemisphere warning's reason, or None for no warning)
        (["-t_srs", stated, "-tr", 100000, 100000], "states no area of use"),
        (["--crs", stated, "-tr", 100000, 100000], "states no area of use"),
        (["-t_srs", "EPSG:3031", "-tr", 100000, 100000], None),  # EPSG's area of use
        (["-t_srs", stated, *GRID], None),  # the extent given
        # An area of use that reaches the equator, or not the pole, is not the map's: named.
        (["-t_srs", areas["equator"], "-tr", 100000, 100000],
         "states an area of use (latitudes -90 to 0) that does not run from its pole"),
        (["-t_srs", areas["off-pole"], "-tr", 100000, 100000],
         "states an area of use (latitudes -80 to -60) that does not run from its pole"),
    ]
    for i, (options, reason) in enumerate(cases):
        _, err = run(*options, source, tmp_path / f"o{i}.tif")
        if reason is None:
            assert hemisphere not in err, (options, err)
        else:
            assert f"the CRS of {options[0]} {reason}" in err and hemisphere in err, (options, err)
            assert "no area of use" not in err or "no area of use" in reason, err
    # The hemisphere is the grid: to the equator, 2 x 6378 km / 100 km pixels across and more.
    ds = gdal.Open(str(tmp_path / "o0.tif"))
    assert ds.RasterXSize > 2 * 6378137 / 100000
