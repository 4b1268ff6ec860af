"""The projection in the ecosystem's CRS terms: EPSG and IAU identity, labels from CRSs,
round trips, refusals and scale factors, checked against pyproj (PROJ) itself."""

import math
import subprocess
import sys

import numpy as np
import pytest

import varn

from conftest import EXAMPLES, mapping_projection, mapping_text

# Mars (IAU 2000 radii) in place of the base label's Earth.
MARS = dict(Target="Mars", EquatorialRadius="3396190 <meters>", PolarRadius="3376200 <meters>")

pyproj = pytest.importorskip("pyproj")

# EPSG's polar stereographic CRSs of WGS 84 that the projection can express (no false origin).
EPSG_CODES = [3031, 3413, 3976, 3995, 3996, 9354, 3275, 3286, 3293]


def ground_points(north):
    """A table of points of the map's hemisphere, the pole and the far edge included."""
    sign = 1.0 if north else -1.0
    lat = sign * np.array([90.0, 89.9999, 88.0, 80.0, 75.0, 71.0, 65.0, 60.0, 45.0, 20.0])
    lon = np.array([0.0, 17.5, -45.0, 90.0, 135.0, 179.9, -179.9, 222.2, -0.001, 300.0])
    return np.meshgrid(lat, lon)


@pytest.mark.parametrize("code", EPSG_CODES)
def test_epsg_crs_round_trip_through_pyproj(code):
    proj = varn.Projection.from_crs("EPSG:%d" % code)
    crs = pyproj.CRS.from_epsg(code)
    # Identified at pyproj's default confidence, equal to EPSG's own, no ballpark step.
    ours = pyproj.CRS(proj.to_wkt())
    assert ours.equals(crs)
    assert ours.to_epsg() == code
    assert proj.crs.to_epsg() == code
    transformer = pyproj.Transformer.from_crs("EPSG:4326", ours, always_xy=True)
    assert "ballpark" not in transformer.description.lower()
    # forward agrees with pyproj's transformation within 5 nm + 2e-15 rho.
    lat, lon = ground_points(proj.true_scale_latitude > 0)
    x, y = proj.forward(lat, lon)
    px, py = pyproj.Transformer.from_crs("EPSG:4326", crs, always_xy=True).transform(lon, lat)
    rho = np.hypot(px, py)
    assert np.all(np.hypot(x - px, y - py) <= 5e-9 + 2e-15 * rho)
    # The label of from_crs projects to the same bits as a hand-written one.
    text = bytes(proj.label).decode()
    assert varn.Projection(varn.parse_label(text)).forward(lat, lon)[0].tobytes() == x.tobytes()


def test_the_earth_example_is_epsg_3031_and_mars_names_its_iau_base():
    earth = varn.Projection(EXAMPLES / "earth-south.map")
    assert earth.to_authority() == "EPSG:3031"
    assert earth.crs.equals(pyproj.CRS("EPSG:3031"))
    mars = mapping_projection(**MARS, LatitudeType="Planetocentric")
    base = mars.crs.geodetic_crs
    assert base.to_authority() == ("IAU_2015", "49902")
    assert mars.to_authority() is None


def round_trip_labels():
    labels = [
        varn.read_label(EXAMPLES / name)
        for name in ("earth-south.map", "mars-north.map", "moon-south.map")
    ]
    for latitude_type, direction, center in (
        ("Planetocentric", "PositiveWest", "-77.7"),
        ("Planetographic", "PositiveWest", "83.25"),
        ("Planetocentric", "PositiveEast", "-0.5"),
    ):
        labels.append(
            varn.parse_label(
                mapping_text(
                    **MARS,
                    LatitudeType=latitude_type,
                    LongitudeDirection=direction,
                    CenterLatitude=center,
                    CenterLongitude="287.25",
                )
            )
        )
    return labels


@pytest.mark.parametrize("form", ["wkt", "projjson", "pyproj"])
def test_a_labels_own_crs_reads_back_to_the_same_projection(form):
    for label in round_trip_labels():
        proj = varn.Projection(label)
        crs = {
            "wkt": proj.to_wkt,
            "projjson": proj.to_projjson,
            "pyproj": lambda: pyproj.CRS(proj.to_wkt()),
        }[form]()
        back = varn.Projection.from_crs(crs)
        lat, lon = ground_points(proj.true_scale_latitude > 0)
        for ours, theirs in zip(proj.forward(lat, lon), back.forward(lat, lon)):
            assert ours.tobytes() == theirs.tobytes()
        assert back.latitude_type == proj.latitude_type
        assert back.longitude_direction == proj.longitude_direction


@pytest.mark.parametrize(
    "crs, reason",
    [
        ("EPSG:32661", "false easting of [2000000 metre]"),
        ("EPSG:4326", "geographic"),
        ("EPSG:32633", "Transverse Mercator"),
        ("+proj=stere +lat_0=90 +k_0=1.2 +ellps=WGS84", "scale factor [1.2]"),
        ("definitely not a CRS", "PROJ cannot read it"),
    ],
)
def test_what_cannot_be_expressed_is_refused_with_the_reason(crs, reason):
    with pytest.raises(varn.LabelError, match=None) as caught:
        varn.Projection.from_crs(crs)
    assert reason in str(caught.value)
    with pytest.raises(TypeError):
        varn.Projection.from_crs(42)


def test_ups_scale_factor_becomes_a_parallel_of_true_scale():
    # UPS without its false origin: PROJ's own map and ours agree, and k is 1 on the parallel.
    text = "+proj=stere +lat_0=90 +k_0=0.994 +ellps=WGS84"
    proj = varn.Projection.from_crs(text)
    lat, lon = ground_points(True)
    x, y = proj.forward(lat, lon)
    px, py = pyproj.Transformer.from_crs("EPSG:4326", text, always_xy=True).transform(lon, lat)
    assert np.all(np.hypot(x - px, y - py) <= 1e-8 + 1e-14 * np.hypot(px, py))
    factors = proj.get_factors(proj.true_scale_latitude, 10.0)
    assert factors.parallel_scale == pytest.approx(1.0, abs=1e-14)


@pytest.mark.parametrize("code", [3031, 3413])
def test_factors_agree_with_pyproj_and_hold_at_the_pole(code):
    proj = varn.Projection.from_crs("EPSG:%d" % code)
    north = proj.true_scale_latitude > 0
    lat, lon = ground_points(north)
    ours = proj.get_factors(lat, lon)
    theirs = pyproj.Proj("EPSG:%d" % code).get_factors(lon, lat)
    # PROJ's factors come from its own numerical differences, good to a few 1e-8.
    for name in (
        "meridional_scale",
        "parallel_scale",
        "areal_scale",
        "tissot_semimajor",
        "tissot_semiminor",
    ):
        np.testing.assert_allclose(getattr(ours, name), getattr(theirs, name), rtol=5e-8)
    away = np.abs(lat) < 89  # where PROJ's differences do not straddle the pole
    for name in ("dx_dlam", "dx_dphi", "dy_dlam", "dy_dphi"):
        np.testing.assert_allclose(
            getattr(ours, name)[away], getattr(theirs, name)[away], rtol=1e-6, atol=1e-9
        )
    np.testing.assert_allclose(ours.meridian_parallel_angle, 90.0)
    gamma = np.remainder(ours.meridian_convergence - theirs.meridian_convergence + 180, 360) - 180
    assert np.all(np.abs(gamma) < 1e-6)
    # Conformal: h = k and omega = 0 exactly, everywhere, the pole and a hair from it included;
    # at the pole k is the closed form's limit mc e4 / (2 tc) (Snyder, eq. 21-35).
    assert np.array_equal(ours.meridional_scale, ours.parallel_scale)
    assert np.all(ours.angular_distortion == 0)
    a, b = 6378137.0, 6356752.314245179
    e = math.sqrt(1 - (b / a) ** 2)
    phi = math.radians(abs(proj.true_scale_latitude))
    t = math.tan(math.pi / 4 - phi / 2) / ((1 - e * math.sin(phi)) / (1 + e * math.sin(phi))) ** (
        e / 2
    )
    m = math.cos(phi) / math.sqrt(1 - (e * math.sin(phi)) ** 2)
    e4 = math.sqrt((1 + e) ** (1 + e) * (1 - e) ** (1 - e))
    pole = 90.0 if north else -90.0
    for near in (pole, pole - math.copysign(1e-9, pole)):
        assert proj.get_factors(near, 33.0).parallel_scale == pytest.approx(
            m * e4 / (2 * t), rel=1e-13
        )
    assert math.isnan(proj.get_factors(-pole, 0.0).parallel_scale)


def test_from_parameters_is_the_hand_written_label():
    hand = mapping_projection(
        LongitudeDomain="180",
        MinimumLatitude="0",
        MaximumLatitude="90",
        MinimumLongitude="-180",
        MaximumLongitude="180",
        CenterLongitude="-45",
        CenterLatitude="70",
    )
    made = varn.Projection.from_parameters(
        equatorial_radius=6378137.0,
        polar_radius=6356752.314245179,
        center_latitude=70,
        center_longitude=-45,
    )
    lat, lon = ground_points(True)
    assert made.forward(lat, lon)[0].tobytes() == hand.forward(lat, lon)[0].tobytes()
    assert made.to_authority() == "EPSG:3413"


def test_labels_are_made_in_code():
    label = varn.Label()
    group = varn.Group("Mapping")
    group["Target"] = "Mars"
    label.add(group)
    assert label["Mapping"]["Target"] == "Mars"
    label.clear()
    assert "Mapping" not in label
    assert label == varn.Label()


def test_pyproj_is_imported_only_when_asked_for():
    code = (
        "import sys, varn; p = varn.Projection.from_crs('EPSG:3031'); p.to_wkt(); "
        "assert 'pyproj' not in sys.modules; p.crs; assert 'pyproj' in sys.modules"
    )
    subprocess.run([sys.executable, "-c", code], check=True)


def test_a_varnwarp_output_reads_back_to_its_label(tmp_path):
    gdal = pytest.importorskip("osgeo.gdal")
    import os
    import pathlib

    varnwarp = pathlib.Path(os.environ.get("VARN_BUILD_DIR", "build")) / "bin" / "varnwarp"
    if not varnwarp.exists():
        pytest.skip("varnwarp is not built")
    source = tmp_path / "in.tif"
    dataset = gdal.GetDriverByName("GTiff").Create(str(source), 36, 18, 1, gdal.GDT_Float32)
    dataset.SetGeoTransform((-180, 10, 0, 90, 0, -10))
    dataset.SetProjection(
        'GEOGCS["Mars",DATUM["Mars",SPHEROID["Mars",3396190,169.8944472236118]],'
        'PRIMEM["Reference",0],UNIT["degree",0.0174532925199433]]'
    )
    dataset = None
    # A planetocentric Mars label, whose base the GeoTIFF keys store as planetographic.
    text = mapping_text(**MARS, LatitudeType="Planetocentric", CenterLatitude="75")
    label_path = tmp_path / "mars.map"
    label_path.write_text(text)
    out = tmp_path / "out.tif"
    subprocess.run(
        [str(varnwarp), "-q", str(label_path), str(source), str(out), "--size", "8", "8"],
        check=True,
    )
    proj = varn.Projection(varn.parse_label(text))
    back = varn.Projection.from_crs(out)
    assert back.latitude_type == "Planetocentric"
    lat, lon = ground_points(True)
    assert back.forward(lat, lon)[0].tobytes() == proj.forward(lat, lon)[0].tobytes()
