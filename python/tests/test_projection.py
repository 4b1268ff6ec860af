"""varn.Projection: values checked against closed forms and PROJ, round trips,
NumPy broadcasting and shapes, refused points, threads, settings."""

import math
import pathlib
import pickle
import threading
import warnings
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest

import varn
from conftest import mapping_projection, mapping_text


def sphere_xy(lat, lon, radius, center_lat, center_lon, west=False):
    """Polar stereographic on a sphere, from the textbook formulas (degrees in, x, y out)."""
    sign = 1.0 if center_lat > 0 else -1.0
    east = -1.0 if west else 1.0
    dlon = math.radians(east * lon - east * center_lon)
    phi = math.radians(sign * lat)
    phic = math.radians(sign * center_lat)
    t = math.tan(math.pi / 4 - phi / 2)
    if abs(center_lat) == 90:
        rho = 2 * radius * t
    else:
        rho = radius * math.cos(phic) * t / math.tan(math.pi / 4 - phic / 2)
    return rho * math.sin(dlon), -sign * rho * math.cos(dlon)


SPHERE_CASES = [
    # center latitude, center longitude, direction, domain
    (90, 0, "PositiveEast", 360),
    (71, -45, "PositiveEast", 180),
    (-90, 180, "PositiveWest", 360),
    (-60, 30, "PositiveWest", 180),
]


@pytest.mark.parametrize("center_lat, center_lon, direction, domain", SPHERE_CASES)
def test_sphere_matches_the_closed_form(center_lat, center_lon, direction, domain):
    north = center_lat > 0
    text = mapping_text(
        EquatorialRadius="1000.0",
        PolarRadius="1000.0",
        LongitudeDirection=direction,
        LongitudeDomain=str(domain),
        MinimumLatitude="50.0" if north else "-90.0",
        MaximumLatitude="90.0" if north else "-50.0",
        CenterLatitude=str(center_lat),
        CenterLongitude=str(center_lon),
    )
    proj = varn.Projection(varn.parse_label(text))
    rng = np.random.default_rng(7)
    lat = rng.uniform(50, 90, 200) * (1 if north else -1)
    lon = rng.uniform(-180, 360, 200)
    x, y = proj.forward(lat, lon)
    expected = np.array(
        [
            sphere_xy(a, b, 1000.0, center_lat, center_lon, direction == "PositiveWest")
            for a, b in zip(lat, lon)
        ]
    )
    np.testing.assert_allclose(x, expected[:, 0], rtol=0, atol=1e-9)
    np.testing.assert_allclose(y, expected[:, 1], rtol=0, atol=1e-9)


def test_wgs84_matches_proj(examples):
    pyproj = pytest.importorskip("pyproj")
    proj = varn.Projection(examples / "earth-south.map")
    rival = pyproj.Transformer.from_crs(
        "+proj=longlat +ellps=WGS84",
        "+proj=stere +lat_0=-90 +lat_ts=-71 +lon_0=0 +ellps=WGS84",
        always_xy=True,
    )
    rng = np.random.default_rng(3)
    lat = rng.uniform(-90, -60, 5000)
    lon = rng.uniform(-180, 180, 5000)
    x, y = proj.forward(lat, lon)
    px, py = rival.transform(lon, lat)
    np.testing.assert_allclose(x, px, rtol=0, atol=1e-6)
    np.testing.assert_allclose(y, py, rtol=0, atol=1e-6)


def test_snyders_ellipsoidal_example():
    # Snyder, Map Projections: A Working Manual, p. 317: International
    # ellipsoid, true scale at 71 S, center meridian 100 W.
    a = 6378388.0
    text = mapping_text(
        EquatorialRadius=repr(a),
        PolarRadius=repr(a * (1 - 1 / 297)),
        LongitudeDomain="180",
        MinimumLatitude="-90.0",
        MaximumLatitude="-60.0",
        MinimumLongitude="-180.0",
        MaximumLongitude="180.0",
        CenterLatitude="-71.0",
        CenterLongitude="-100.0",
    )
    x, y = varn.Projection(varn.parse_label(text)).forward(-75.0, 150.0)
    assert x == pytest.approx(-1540033.6, abs=0.1)
    assert y == pytest.approx(-560526.4, abs=0.1)


def test_round_trips_in_the_labels_conventions(example_projection):
    proj = example_projection
    rng = np.random.default_rng(11)
    lo, hi = proj.minimum_latitude, proj.maximum_latitude
    # Away from the pole itself, where the longitude is not defined.
    lat = rng.uniform(lo, hi, 10000).clip(-89.999, 89.999)
    lon = rng.uniform(0, 360, 10000)
    x, y = proj.forward(lat, lon)
    lat2, lon2 = proj.inverse(x, y)
    np.testing.assert_allclose(lat2, lat, rtol=0, atol=1e-9)
    if proj.longitude_domain == 180:
        assert np.all((lon2 >= -180) & (lon2 < 180))
    else:
        assert np.all((lon2 >= 0) & (lon2 < 360))
    dlon = (lon2 - lon + 180) % 360 - 180
    np.testing.assert_allclose(dlon, 0, rtol=0, atol=1e-9)


def test_pole_and_refused_points():
    proj = mapping_projection()
    lat = np.array([90.0, -90.0, 90.0 + 1e-13, -90.5, np.nan, 45.0, np.inf, 80.0, 80.0, 80.0])
    lon = np.array([0.0, 0.0, 0.0, 0.0, 0.0, np.nan, 0.0, np.inf, -np.inf, 1e7])
    x, y = proj.forward(lat, lon)
    assert (x[0], y[0]) == (0.0, 0.0)
    # The opposite pole has no finite map coordinates: refused, as varnproj refuses it.
    assert np.isnan(x[1]) and np.isnan(y[1])
    assert np.all(np.isnan(x[2:9])) and np.all(np.isnan(y[2:9]))
    # A finite longitude in any domain is accepted.
    assert np.isfinite(x[9]) and np.isfinite(y[9])
    lat_back, lon_back = proj.inverse([np.nan, 0.0, 1.0, np.inf], [0.0, np.nan, 1.0, 0.0])
    assert np.all(np.isnan(lat_back[:2])) and np.all(np.isnan(lon_back[:2]))
    assert np.isfinite(lat_back[2])
    assert math.isnan(proj.forward(91.0, 0.0)[0])


@pytest.fixture
def north():
    return mapping_projection()


def test_scalars_give_floats(north):
    for point in [(75.0, 30.0), (np.float32(75.0), 30), (np.float64(75.0), np.int64(30))]:
        x, y = north.forward(*point)
        assert type(x) is float and type(y) is float
    lat, lon = north.inverse(*north.forward(75.0, 30.0))
    assert type(lat) is float and lat == pytest.approx(75.0, abs=1e-12)
    assert lon == pytest.approx(30.0, abs=1e-12)


def test_broadcasting_and_shapes(north):
    lat = np.linspace(60, 90, 7).reshape(7, 1)
    lon = np.linspace(-180, 180, 5)
    x, y = north.forward(lat, lon)
    assert x.shape == y.shape == (7, 5) and x.dtype == np.float64
    for i in range(7):
        for j in range(5):
            assert (x[i, j], y[i, j]) == north.forward(float(lat[i, 0]), float(lon[j]))
    # An array against a scalar; 0-d arrays count as scalars.
    xs, ys = north.forward(lat[:, 0], 45.0)
    assert xs.shape == (7,)
    np.testing.assert_array_equal(xs, north.forward(lat[:, 0], np.full(7, 45.0))[0])
    assert type(north.forward(np.array(80.0), np.array(45.0))[0]) is float
    # Empty inputs give empty outputs of the broadcast shape.
    assert north.forward(np.empty((0,)), 1.0)[0].shape == (0,)
    assert north.inverse(np.empty((3, 0)), np.empty((1, 0)))[0].shape == (3, 0)
    with pytest.raises(ValueError, match="broadcast"):
        north.forward(np.zeros(3), np.zeros(4))


def test_any_strides_and_widened_dtypes(north):
    rng = np.random.default_rng(5)
    base_lat = rng.uniform(60, 90, (40, 30))
    base_lon = rng.uniform(0, 360, (40, 30))
    want_x, want_y = north.forward(base_lat, base_lon)
    views = [
        (lambda a: a[::3, ::-2]),
        (lambda a: a.T),
        (lambda a: np.asfortranarray(a)),
        (lambda a: a[5]),
    ]
    for view in views:
        x, y = north.forward(view(base_lat), view(base_lon))
        np.testing.assert_array_equal(x, view(want_x))
        np.testing.assert_array_equal(y, view(want_y))
    # float32 and integers are widened to float64 first.
    lat32 = base_lat.astype(np.float32)
    x32, _ = north.forward(lat32, base_lon)
    np.testing.assert_array_equal(x32, north.forward(lat32.astype(np.float64), base_lon)[0])
    xi, _ = north.forward(np.array([70, 80], dtype=np.int16), [10, 20])
    np.testing.assert_array_equal(xi, north.forward([70.0, 80.0], [10.0, 20.0])[0])


@pytest.mark.parametrize(
    "bad", [np.array([1 + 2j]), np.array(["80"]), np.array([True]), [1.0, None]]
)
def test_refuses_what_would_convert_silently_wrong(north, bad):
    with pytest.raises(TypeError):
        north.forward(bad, 0.0)
    with pytest.raises(TypeError):
        north.inverse(0.0, bad)


def test_threads_give_the_same_bits_as_one(north):
    rng = np.random.default_rng(17)
    n = 300_001  # not a multiple of any block size
    lat = rng.uniform(55, 90, n)
    lon = rng.uniform(-400, 400, n)
    lat[::997] = np.nan
    lat[1::1009] = 95.0
    one = north.forward(lat, lon)
    x = one[0]
    for threads in (0, 2, 7, 10**9):
        many = north.forward(lat, lon, threads=threads)
        for a, b in zip(one, many):
            np.testing.assert_array_equal(a.view(np.uint64), b.view(np.uint64))
    back_one = north.inverse(x, one[1])
    back_many = north.inverse(x, one[1], threads=0)
    for a, b in zip(back_one, back_many):
        np.testing.assert_array_equal(a.view(np.uint64), b.view(np.uint64))
    with pytest.raises(ValueError):
        north.forward(lat, lon, threads=-1)
    with pytest.raises(TypeError):
        north.forward(lat, lon, threads=1.5)


def test_one_projection_from_many_python_threads(north):
    rng = np.random.default_rng(23)
    lat = rng.uniform(60, 90, 50_000)
    lon = rng.uniform(0, 360, 50_000)
    want = north.forward(lat, lon)
    want_back = north.inverse(*want)
    want_mapping = str(north.mapping())
    want_range = north.range()
    start = threading.Barrier(8)

    def work(seed):
        start.wait()
        for _ in range(5):
            x, y = north.forward(lat, lon, threads=seed % 3)
            back = north.inverse(x, y)
            if not (np.array_equal(x, want[0]) and np.array_equal(y, want[1])):
                return False
            if not all(np.array_equal(a, b) for a, b in zip(back, want_back)):
                return False
            if str(north.mapping()) != want_mapping or north.range() != want_range:
                return False
        return True

    with ThreadPoolExecutor(8) as pool:
        assert all(pool.map(work, range(8)))


def test_settings_of_the_mars_example(examples):
    proj = varn.Projection(examples / "mars-north.map")
    a, b = 3396190.0, 3376200.0
    assert proj.name == "PolarStereographic" and proj.version == "1.0"
    assert proj.equatorial_radius == a and proj.polar_radius == b and proj.radius_unit == "meters"
    assert proj.eccentricity == pytest.approx(math.sqrt(1 - (b / a) ** 2), rel=1e-15)
    assert proj.latitude_type == "Planetocentric" and proj.longitude_direction == "PositiveEast"
    assert proj.longitude_domain == 360
    assert (proj.minimum_latitude, proj.maximum_latitude) == (60.0, 90.0)
    assert (proj.minimum_longitude, proj.maximum_longitude) == (0.0, 360.0)
    # 71 degrees planetocentric, as planetographic: tan(og) = (a/b)^2 tan(oc).
    expected = math.degrees(math.atan((a / b) ** 2 * math.tan(math.radians(71.0))))
    assert proj.true_scale_latitude == pytest.approx(expected, abs=1e-12)
    # The range covers the ground range 60..90 on all meridians: a square
    # whose half side is the radius of the 60 degree parallel.
    rho60 = math.hypot(*proj.forward(60.0, 0.0))
    assert proj.range() == pytest.approx((-rho60, rho60, -rho60, rho60), rel=1e-12)
    assert "PolarStereographic 1.0" in repr(proj)


def test_range_is_none_without_width():
    proj = mapping_projection(MinimumLatitude="90.0")
    assert proj.range() is None


def test_the_label_mapping(examples):
    label = varn.read_label(examples / "mars-north.map")
    proj = varn.Projection(label)
    group = label["Mapping"]
    mapping = proj.mapping()
    assert mapping.name == "Mapping"
    # The label's keywords, as it gave them, with the center keywords last.
    assert mapping.keys()[-2:] == ["CenterLatitude", "CenterLongitude"]
    assert sorted(mapping.keys()) == sorted(group.keys())
    for name in group:
        assert mapping.keyword(name) == group.keyword(name)
    assert proj.mapping_latitudes().keys() == [
        "MinimumLatitude",
        "MaximumLatitude",
        "CenterLatitude",
    ]
    assert proj.mapping_longitudes().keys() == [
        "MinimumLongitude",
        "MaximumLongitude",
        "CenterLongitude",
    ]
    # A new group each time: changing one does not change the projection's.
    mapping["CenterLatitude"] = 80
    assert proj.mapping()["CenterLatitude"] == "71.0"


def test_defaults_fill_the_projections_label_not_the_callers():
    label = varn.parse_label(
        mapping_text(
            CenterLatitude=None,
            CenterLongitude=None,
            MinimumLongitude="-40.0",
            MaximumLongitude="100.0",
        )
    )
    with pytest.raises(varn.LabelError):
        varn.Projection(label)
    proj = varn.Projection(label, defaults=True)
    assert "CenterLatitude" not in label["Mapping"]
    assert proj.defaults
    mapping = proj.mapping()
    assert mapping["CenterLatitude"] == "90" and mapping["CenterLongitude"] == "30"
    assert proj.label["Mapping"]["CenterLongitude"] == "30"
    assert proj.true_scale_latitude == 90.0


def test_paths_pickling_and_equality(examples, tmp_path):
    by_path = varn.Projection(pathlib.Path(examples) / "earth-south.map")
    by_text = varn.Projection(str(examples / "earth-south.map"))
    assert by_path == by_text
    assert by_path != varn.Projection(examples / "mars-north.map")
    again = pickle.loads(pickle.dumps(by_path))
    assert again == by_path
    assert again.forward(-75.0, 10.0) == by_path.forward(-75.0, 10.0)


def test_out_arrays_in_place_and_apart(north):
    rng = np.random.default_rng(29)
    lat = rng.uniform(55, 95, (300, 70))  # some beyond the pole: refused
    lat[0, :5] = np.nan
    lon = rng.uniform(-180, 180, (300, 70))
    want_x, want_y = north.forward(lat, lon)
    x, y = np.empty_like(lat), np.empty_like(lat)
    got = north.forward(lat, lon, out=(x, y))
    assert got[0] is x and got[1] is y
    np.testing.assert_array_equal(x, want_x)
    # In place, straight and crosswise: the refusal still sees the inputs.
    a, b = lat.copy(), lon.copy()
    north.forward(a, b, out=(a, b))
    np.testing.assert_array_equal(a, want_x)
    np.testing.assert_array_equal(b, want_y)
    a, b = lat.copy(), lon.copy()
    north.forward(a, b, out=(b, a))
    np.testing.assert_array_equal(b, want_x)
    np.testing.assert_array_equal(a, want_y)
    back = north.inverse(want_x, want_y)
    a, b = want_x.copy(), want_y.copy()
    north.inverse(a, b, out=(a, b), threads=0)
    np.testing.assert_array_equal(a, back[0])
    np.testing.assert_array_equal(b, back[1])
    bad = [
        (x[:, :10], y[:, :10]),  # wrong shape
        (x.astype(np.float32), y),  # wrong type
        (np.asfortranarray(x), y),  # not C-contiguous
        (x, x),  # the two outputs overlap
    ]
    for pair in bad:
        with pytest.raises(ValueError):
            north.forward(lat, lon, out=pair)
    shifted = np.empty(lat.size + 1)
    a = shifted[:-1].reshape(lat.shape)
    a[...] = lat
    with pytest.raises(ValueError, match="overlaps"):
        north.forward(a, lon, out=(shifted[1:].reshape(lat.shape), y))
    frozen = np.empty_like(lat)
    frozen.flags.writeable = False
    with pytest.raises(ValueError):
        north.forward(lat, lon, out=(frozen, y))


@pytest.mark.parametrize(
    "center, refused",
    [
        ("899910", None),  # 9999 steps of 90 degrees from MinimumLongitude 0: within the bound
        ("-899910", None),
        ("900000", "lies 10000 steps of 90 degrees from MinimumLongitude [0]"),
        ("999999999999.9", "lies 11111111111 steps of 90 degrees"),
        ("1e13", "lies beyond 1e12 degrees"),
    ],
)
def test_a_center_longitude_too_far_out_is_refused_for_points(center, refused):
    """λ - c in radians keeps too few digits: the host's bound and words, as varnproj's."""
    proj = mapping_projection(CenterLongitude=center)
    if refused is None:
        x, y = proj.forward(80.0, 10.0)
        assert np.isfinite(x) and np.isfinite(y)
        assert np.isfinite(proj.inverse(x, y)[0])
        return
    for call in (proj.forward, proj.inverse):
        with pytest.raises(varn.LabelError) as caught:
            call([80.0], [10.0])
        message = caught.value.message
        shown = f"{float(center):.15g}"  # as the library writes numbers in messages (%.15g)
        assert message.startswith(f"CenterLongitude [{shown}] ")
        assert refused in message and "would keep too few digits" in message
    # The label's other uses stay.
    assert proj.mapping()["CenterLongitude"] == center


def test_keywords_that_would_change_the_map_but_are_not_read_warn():
    label = varn.parse_label(mapping_text(FalseEasting="2000000", FalseNorthing="0"))
    with pytest.warns(
        UserWarning, match=r"^keyword \[FalseEasting\] of group \[Mapping\] is not read"
    ):
        proj = varn.Projection(label)
    plain = mapping_projection()
    assert proj.forward(75.0, 10.0) == plain.forward(75.0, 10.0)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        mapping_projection(ScaleFactor="1.0", Target="Earth")
