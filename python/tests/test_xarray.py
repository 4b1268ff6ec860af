"""xarray DataArrays in forward and inverse: dimensions and coordinates
kept, broadcasting by name, Dask-backed data lazy until computed, the same
bits as NumPy."""

import numpy as np
import pytest

import varn

xr = pytest.importorskip("xarray")


def same_bits(a, b):
    a, b = np.asarray(a), np.asarray(b)
    return a.shape == b.shape and np.array_equal(a.view(np.uint64), b.view(np.uint64))


@pytest.fixture
def mars(examples):
    return varn.Projection(examples / "mars-north.map")


@pytest.fixture
def points():
    """Points along a track, with a time coordinate and a non-index one."""
    rng = np.random.default_rng(24)
    n = 50
    coords = {"time": np.arange(n), "orbit": ("time", np.repeat([1, 2], n // 2))}
    lat = xr.DataArray(rng.uniform(60, 90, n), dims="time", coords=coords, attrs={"units": "deg"})
    lon = xr.DataArray(rng.uniform(0, 360, n), dims="time", coords=coords)
    return lat, lon


def test_dataarrays_keep_dimensions_and_coordinates(mars, points):
    lat, lon = points
    x, y = mars.forward(lat, lon)
    want_x, want_y = mars.forward(lat.values, lon.values)
    for got, want, name in ((x, want_x, "x"), (y, want_y, "y")):
        assert isinstance(got, xr.DataArray) and got.dims == ("time",) and got.name == name
        assert got.coords.to_dataset().identical(lat.coords.to_dataset())
        assert same_bits(got.values, want) and got.attrs == {"units": "meters"}
    lat_back, lon_back = mars.inverse(x, y)
    assert lat_back.name == "lat" and lat_back.dims == ("time",) and "orbit" in lat_back.coords
    assert same_bits(lat_back.values, mars.inverse(want_x, want_y)[0])
    # Against a scalar or a NumPy array of the same shape, too.
    x_scalar, _ = mars.forward(lat, 45.0)
    assert x_scalar.dims == ("time",) and same_bits(x_scalar, mars.forward(lat.values, 45.0)[0])
    with pytest.raises(TypeError, match="out"):
        mars.forward(lat, lon, out=(np.empty(50), np.empty(50)))


def test_broadcasting_by_dimension_name(mars):
    lat = xr.DataArray(np.linspace(60, 90, 4), dims="row", coords={"row": [0, 1, 2, 3]})
    lon = xr.DataArray(np.linspace(0, 270, 3), dims="col", coords={"col": [10, 20, 30]})
    x, y = mars.forward(lat, lon)
    assert x.dims == ("row", "col") and x.shape == (4, 3)
    assert list(x.coords["col"].values) == [10, 20, 30]
    want_x, _ = mars.forward(lat.values[:, None], lon.values[None, :])
    assert same_bits(x.values, want_x)
    # Transposed inputs are matched by name, not by position.
    grid_lat, grid_lon = xr.broadcast(lat, lon)
    x_t, _ = mars.forward(grid_lat.transpose("col", "row"), grid_lon)
    assert x_t.dims == ("col", "row") and same_bits(x_t.transpose("row", "col").values, want_x)


def test_dask_backed_dataarrays_stay_lazy(mars, points):
    pytest.importorskip("dask.array")
    lat, lon = points
    lazy_lat, lazy_lon = lat.chunk({"time": 20}), lon.chunk({"time": 20})
    x, y = mars.forward(lazy_lat, lazy_lon)
    assert x.chunks == lazy_lat.chunks and y.chunks == lazy_lat.chunks  # not computed
    lat_back, lon_back = mars.inverse(x, y)
    assert lat_back.chunks == lazy_lat.chunks
    want_x, want_y = mars.forward(lat.values, lon.values)
    assert same_bits(x.compute(scheduler="synchronous").values, want_x)
    got = lon_back.compute(scheduler="synchronous")
    assert got.dims == ("time",) and "orbit" in got.coords
    assert same_bits(got.values, mars.inverse(want_x, want_y)[1])


def test_varn_dask_takes_dataarrays_too(mars, points, examples):
    vd = pytest.importorskip("varn.dask")
    lat, lon = points
    x, y = vd.forward(examples / "mars-north.map", lat.chunk({"time": 10}), lon)
    assert isinstance(x, xr.DataArray) and x.chunks == ((10,) * 5,) and x.name == "x"
    assert same_bits(x.compute(scheduler="synchronous").values, mars.forward(lat, lon)[0].values)
