"""Inputs of forward and inverse that are not plain finite arrays: masked
arrays, conversions that run out of memory, projection coordinates that are
not finite."""

import math

import numpy as np
import pytest

from conftest import mapping_projection


@pytest.fixture
def north():
    return mapping_projection()


def test_x_or_y_not_finite_gives_nan_for_both(north):
    bad = [
        (np.inf, 0.0),
        (-np.inf, 0.0),
        (0.0, np.inf),
        (0.0, -np.inf),
        (np.nan, 0.0),
        (0.0, np.nan),
        (np.inf, np.inf),
    ]
    for x, y in bad:
        lat, lon = north.inverse(x, y)
        assert math.isnan(lat) and math.isnan(lon), (x, y)
    # In arrays, beside good points, and computed in place.
    x = np.array([b[0] for b in bad] + [1000.0])
    y = np.array([b[1] for b in bad] + [-2000.0])
    want = north.inverse(1000.0, -2000.0)
    lat, lon = north.inverse(x, y, out=(x, y))
    assert np.all(np.isnan(lat[:-1])) and np.all(np.isnan(lon[:-1]))
    assert (lat[-1], lon[-1]) == want


@pytest.mark.parametrize("direction", ["forward", "inverse"])
def test_masked_arrays_keep_their_mask(north, direction):
    run = getattr(north, direction)
    a = np.ma.masked_array([80.0, 70.0, 60.0, 85.0], mask=[False, True, False, False])
    b = np.ma.masked_array([10.0, 20.0, 30.0, 40.0], mask=[False, False, False, True])
    one, two = run(a, b)
    for result in (one, two):
        assert isinstance(result, np.ma.MaskedArray)
        assert result.mask.tolist() == [False, True, False, True]
    plain = run(a.data, b.data)
    assert one[0] == plain[0][0] and two[2] == plain[1][2]
    # Against a plain array or a scalar, broadcast, the mask broadcast with it.
    one, _ = run(a[:, None], np.array([1.0, 2.0]))
    assert one.shape == (4, 2) and one.mask[:, 0].tolist() == [False, True, False, False]
    one, _ = run(np.ma.masked_array(80.0, mask=True), 10.0)
    assert one is np.ma.masked
    with pytest.raises(TypeError, match="masked"):
        run(a.data, b.data, out=(np.ma.masked_array(np.empty(4)), np.empty(4)))


def test_running_out_of_memory_while_converting_raises_memory_error(north):
    huge = 2**45  # points: 256 TiB of float64, which no allocator gives
    for lat in (np.broadcast_to(80.0, (huge,)), np.broadcast_to(np.int8(80), (huge,))):
        with pytest.raises(MemoryError):
            north.forward(lat, 0.0)
        with pytest.raises(MemoryError):
            north.inverse(0.0, lat)
