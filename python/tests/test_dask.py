"""varn.dask: the projection over Dask arrays, in process and on a cluster of
worker processes, equal bit for bit to varn.Projection."""


import numpy as np
import pytest

import varn

da = pytest.importorskip("dask.array")
import varn.dask as vd  # noqa: E402


def same_bits(a, b):
    a, b = np.asarray(a), np.asarray(b)
    return a.shape == b.shape and np.array_equal(a.view(np.uint64), b.view(np.uint64))


def test_in_process_with_a_path_and_broadcasting(examples):
    path = examples / "earth-south.map"
    proj = varn.Projection(path)
    lat = da.linspace(-90, -60, 1000, chunks=300)
    x, y = vd.forward(path, lat, 45.0)
    assert isinstance(x, da.Array) and x.shape == (1000,) and x.chunks == lat.chunks
    want_x, want_y = proj.forward(lat.compute(), 45.0)
    got_x, got_y = da.compute(x, y, scheduler="synchronous")
    assert same_bits(got_x, want_x) and same_bits(got_y, want_y)
    # Two-dimensional blocks, inputs chunked differently, and the inverse.
    lat2 = da.from_array(np.linspace(-89, -61, 60).reshape(6, 10), chunks=(2, 5))
    lon2 = da.from_array(np.linspace(-180, 179, 60).reshape(6, 10), chunks=(3, 10))
    x2, y2 = vd.forward(varn.read_label(path), lat2, lon2)
    lat_back, lon_back = vd.inverse(varn.read_label(path), x2, y2)
    want = proj.inverse(*proj.forward(lat2.compute(), lon2.compute()))
    got = da.compute(lat_back, lon_back, scheduler="synchronous")
    assert same_bits(got[0], want[0]) and same_bits(got[1], want[1])


def test_scalars_and_0d_inputs(examples):
    path = examples / "earth-south.map"
    proj = varn.Projection(path)
    want = proj.forward(-80.0, 30.0)
    for lat, lon in [(-80.0, 30.0), (np.float64(-80.0), np.array(30.0)), (da.asarray(-80.0), 30)]:
        x, y = vd.forward(path, lat, lon)
        assert x.shape == y.shape == ()
        got = da.compute(x, y, scheduler="synchronous")
        assert (float(got[0]), float(got[1])) == want
    lat, lon = da.compute(*vd.inverse(path, *want), scheduler="synchronous")
    assert (float(lat), float(lon)) == proj.inverse(*want)
    # A scalar against an array broadcasts.
    lat = da.from_array(np.linspace(-89, -61, 10), chunks=4)
    x, _ = vd.forward(path, lat, 30.0)
    assert same_bits(x.compute(scheduler="synchronous"), proj.forward(lat.compute(), 30.0)[0])


def test_masked_blocks_give_masked_results(examples):
    path = examples / "earth-south.map"
    lat = np.ma.masked_array(np.linspace(-89, -61, 8), mask=[0, 1, 0, 0, 0, 0, 1, 0])
    x, y = vd.forward(path, da.from_array(lat, chunks=3, asarray=False), 30.0)
    got = x.compute(scheduler="synchronous")
    assert isinstance(got, np.ma.MaskedArray) and got.mask.tolist() == lat.mask.tolist()
    assert same_bits(
        got.data[~lat.mask], varn.Projection(path).forward(lat.data, 30.0)[0][~lat.mask]
    )


def test_bad_input_fails_at_once(examples):
    with pytest.raises(varn.FileError):
        vd.forward("no-such.map", da.zeros(3), da.zeros(3))
    with pytest.raises(varn.LabelError):
        vd.inverse(varn.Label(), da.zeros(3), da.zeros(3))
    far = varn.read_label(examples / "mars-north.map")
    far["Mapping"]["CenterLongitude"] = 1e13
    with pytest.raises(varn.LabelError, match="would keep too few digits"):
        vd.forward(far, da.zeros(3), da.zeros(3))
    with pytest.raises(TypeError):
        vd.forward(examples / "mars-north.map", da.zeros(3, dtype=complex), da.zeros(3))
    # A path cut at a NUL would name another file.
    with pytest.raises(ValueError, match="embedded null byte") as caught:
        vd.forward(f"{examples / 'mars-north.map'}\0x", da.zeros(3), da.zeros(3))
    assert not isinstance(caught.value, varn.Error)


@pytest.mark.cluster
def test_two_worker_processes_equal_the_in_process_projection(examples):
    distributed = pytest.importorskip("distributed")
    label = varn.read_label(examples / "mars-north.map")
    proj = varn.Projection(label)
    n, chunk = 2_000_000, 125_000  # 16 chunks
    state = da.random.RandomState(20261221)
    lat = state.uniform(60.0, 90.0, size=n, chunks=chunk)
    lon = state.uniform(-180.0, 360.0, size=n, chunks=chunk)
    x, y = vd.forward(label, lat, lon)
    lat_back, lon_back = vd.inverse(label, x, y)
    assert lat.numblocks == (16,)

    with distributed.LocalCluster(
        n_workers=2, threads_per_worker=2, processes=True, dashboard_address=None, silence_logs=40
    ) as cluster, distributed.Client(cluster, timeout=60) as client:
        # The workers import the package this test imports.
        files = client.run(lambda: varn.__file__)
        assert len(files) == 2 and set(files.values()) == {varn.__file__}
        futures = client.compute([lat, lon, x, y, lat_back, lon_back])
        distributed.wait(futures, timeout=60)
        got = client.gather(futures)  # raises a worker's error
        made = client.run(lambda: vd.projection_for.cache_info()._asdict())

    lat_np, lon_np = got[0], got[1]
    want_x, want_y = proj.forward(lat_np, lon_np)
    assert same_bits(got[2], want_x) and same_bits(got[3], want_y)
    want_lat, want_lon = proj.inverse(want_x, want_y)
    assert same_bits(got[4], want_lat) and same_bits(got[5], want_lon)
    # One projection per worker thread at most (the two threads of a worker
    # may both miss the cache at its first blocks), reused for all the rest.
    assert all(info["misses"] <= 2 for info in made.values())
    assert sum(info["hits"] + info["misses"] for info in made.values()) == 32
