"""varn.dask.warp on a LocalCluster of two worker processes: varnwarp's bits
for every method, computed, in Zarr and in the GeoTIFF assembled from it; the
map in every format varnwarp writes, the same file as varnwarp's; a worker
killed mid-job changes nothing; a source the workers cannot read is a clear
error on the client and leaves no store behind."""

import glob
import os
import subprocess
import pathlib
import re
import signal
import threading
import time
import zipfile

import numpy as np
import pytest

from warp_jobs import (
    LABEL,
    METHODS,
    VARNWARP,
    mosaic_values,
    same_bits,
    varnwarp,
    write_mosaic,
)

import varn
import varn.dask as vd
from varn._dask_warp import GRID_ATTRIBUTE

distributed = pytest.importorskip("distributed")
xr = pytest.importorskip("xarray")
pytest.importorskip("zarr")
gdal = pytest.importorskip("osgeo.gdal")

pytestmark = pytest.mark.cluster


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(
        n_workers=2,
        threads_per_worker=1,
        processes=True,
        dashboard_address=None,
        silence_logs=40,
    ) as cluster, distributed.Client(cluster, timeout=60) as client:
        yield client


@pytest.fixture(scope="module")
def mosaic(tmp_path_factory):
    return write_mosaic(tmp_path_factory.mktemp("dask-warp") / "in.tif")


def stored(store):
    return xr.open_zarr(store, mask_and_scale=False)["map"]


def test_every_method_gives_varnwarps_bits_in_zarr_and_geotiff(client, tmp_path, mosaic):
    for method in METHODS:
        want, ds = varnwarp(
            tmp_path, [mosaic], ["-r", method, "-ts", "150", "120"], f"{method}.tif"
        )
        lazy = vd.warp(mosaic, LABEL, size=(150, 120), resampling=method, tile=32)
        assert lazy.data.numblocks == (4, 5)
        assert same_bits(lazy.values, want[0]), method
        store = vd.to_zarr(lazy, tmp_path / f"{method}.zarr")
        z = stored(store)
        assert z.data.chunksize == (32, 32) and same_bits(z.values, want[0]), method
        assert z.rio.crs is not None and z.rio.nodata == ds.GetRasterBand(1).GetNoDataValue()
        for cog in (False, True):
            tif = vd.zarr_to_geotiff(store, tmp_path / f"{method}-{cog}.tif", cog=cog)
            written = gdal.Open(tif)
            assert same_bits(written.ReadAsArray(), want[0]), (method, cog)
            assert written.GetGeoTransform() == ds.GetGeoTransform()
            assert written.GetSpatialRef().IsSame(ds.GetSpatialRef())
            assert written.GetMetadataItem("VARN_LABEL") == ds.GetMetadataItem("VARN_LABEL")
        # Stored tiles of each task's own; nothing else left beside the store.
        assert glob.glob(f"{tmp_path}/*partial*") == []


def test_several_bands_keep_their_axis(client, tmp_path):
    values = mosaic_values()
    three = write_mosaic(tmp_path / "three.tif", np.stack([values, 2 * values, -values]))
    want, _ = varnwarp(tmp_path, [three], ["-r", "bilinear", "-ts", "70", "50"])
    lazy = vd.warp(three, LABEL, size=(70, 50), resampling="bilinear", tile=16)
    assert lazy.dims == ("band", "y", "x")
    z = stored(vd.to_zarr(lazy, tmp_path / "three.zarr"))
    assert same_bits(z.values, want)
    tif = vd.zarr_to_geotiff(tmp_path / "three.zarr", tmp_path / "three-map.tif")
    assert same_bits(gdal.Open(tif).ReadAsArray(), want)


def bands_of(path):
    """Every band's values and the georeferencing of a file varnwarp wrote, a Zarr store of
    several bands through its one array: (values, geotransform, label item, driver)."""
    ds = gdal.Open(str(path))
    driver = ds.GetDriver().ShortName
    if ds.RasterCount == 0:  # one array (band, Y, X)
        store = gdal.OpenEx(str(path), gdal.OF_MULTIDIM_RASTER)
        array = store.GetRootGroup().OpenMDArray(pathlib.Path(path).stem)
        ds = array.AsClassicDataset(2, 1)
        label = {a.GetName(): a.Read() for a in array.GetAttributes()}.get("VARN_LABEL")
    else:
        label = ds.GetMetadataItem("VARN_LABEL") or ds.GetMetadataItem("NC_GLOBAL#VARN_LABEL")
    levels = [
        ds.GetRasterBand(1).GetOverview(i).ReadAsArray()
        for i in range(ds.GetRasterBand(1).GetOverviewCount())
    ]
    return ds.ReadAsArray(), levels, ds.GetGeoTransform(), label, driver


# (file name, the formats' keywords, varnwarp's options for the same file, a source of 3 bands)
FILES = [
    ("m.nc", {}, [], False),
    ("m.zarr", {}, [], True),
    ("m.tif", dict(output_format="COG"), ["-of", "COG"], False),
    (
        "o.tif",
        dict(overviews=True, creation_options=["BLOCKXSIZE=32", "BLOCKYSIZE=32"]),
        ["--overviews", "-co", "BLOCKXSIZE=32", "-co", "BLOCKYSIZE=32"],
        False,
    ),
    ("m.asc", {}, [], False),
]


@pytest.mark.parametrize("name,keywords,options,three", FILES, ids=[f[0] for f in FILES])
def test_every_format_is_varnwarps_own_file(
    client, tmp_path, mosaic, name, keywords, options, three
):
    # From the store and straight from the lazy map: the file varnwarp writes for the job, its
    # values, overviews, georeferencing, label and sidecars.
    source = mosaic
    if three:
        values = mosaic_values()
        source = write_mosaic(tmp_path / "three.tif", np.stack([values, 2 * values, -values]))
    job = ["-r", "bilinear", "-ts", "70", "50"]
    (tmp_path / "cli").mkdir()
    subprocess.run(
        [
            str(VARNWARP),
            "-q",
            *job,
            *options,
            str(LABEL),
            str(source),
            str(tmp_path / "cli" / name),
        ],
        check=True,
    )
    want = bands_of(tmp_path / "cli" / name)
    lazy = vd.warp(source, LABEL, size=(70, 50), resampling="bilinear", tile=16)
    store = vd.to_zarr(lazy, tmp_path / "store.zarr")
    for writer, place in ((vd.zarr_to_file, store), (vd.to_file, lazy)):
        out = tmp_path / writer.__name__
        out.mkdir()
        assert writer(place, out / name, **keywords) == str(out / name)
        got = bands_of(out / name)
        assert same_bits(got[0], want[0]) and len(got[1]) == len(want[1])
        assert all(same_bits(a, b) for a, b in zip(got[1], want[1]))
        assert got[2:] == want[2:] and want[3] is not None
        assert sorted(os.listdir(out)) == sorted(os.listdir(tmp_path / "cli"))


def test_a_format_that_cannot_hold_the_map_is_refused_leaving_nothing(tmp_path, mosaic):
    lazy = vd.warp(mosaic, LABEL, size=(40, 30), tile=16)
    store = vd.to_zarr(lazy, tmp_path / "s.zarr")
    cases = [
        ("m.png", {}, RuntimeError, "band type Float32 .* is one PNG does not hold"),
        ("m.jpg", dict(output_format="JPEG"), RuntimeError, "does not hold"),
        ("m.tif", dict(output_format="PNG", overviews=True), RuntimeError, "--overviews"),
        ("m.foo", {}, RuntimeError, "give -of"),
        ("s.zarr", {}, FileExistsError, "give overwrite=True"),
    ]
    for name, keywords, error, match in cases:
        before = sorted(os.listdir(tmp_path))
        with pytest.raises(error, match=match):
            vd.zarr_to_file(store, tmp_path / name, **keywords)
        assert sorted(os.listdir(tmp_path)) == before, name


def test_a_worker_killed_mid_job_changes_no_bit(client, tmp_path, mosaic):
    options = ["-r", "lanczos", "-ts", "1200", "1000"]
    want, _ = varnwarp(tmp_path, [mosaic], options)
    lazy = vd.warp(mosaic, LABEL, size=(1200, 1000), resampling="lanczos", tile=40)
    store = str(tmp_path / "killed.zarr")
    done = {}

    def run():
        try:
            done["store"] = vd.to_zarr(lazy, store)
        except BaseException as error:  # reported below
            done["error"] = error

    before = client.run(os.getpid)
    job = threading.Thread(target=run)
    job.start()
    deadline = time.monotonic() + 60
    # Once a few chunks are in the store, kill the worker process with the most.
    while len(glob.glob(f"{store}.partial-*/map/*")) < 20 and time.monotonic() < deadline:
        time.sleep(0.005)
    victim = max(before.values())
    os.kill(victim, signal.SIGKILL)
    assert job.is_alive(), "the job ended before a worker was killed"
    job.join(120)
    assert "error" not in done, done.get("error")
    assert same_bits(stored(done["store"]).values, want[0])
    client.wait_for_workers(2, timeout=60)
    assert victim not in client.run(os.getpid).values()


def test_an_unreadable_source_is_a_clear_error_and_leaves_nothing(client, tmp_path):
    source = write_mosaic(tmp_path / "gone.tif")
    lazy = vd.warp(source, LABEL, size=(60, 60), tile=16)
    # The workers open it only now, after the client made the job.
    source.write_bytes(b"not a raster")
    store = tmp_path / "gone.zarr"
    with pytest.raises(vd.WarpTaskError) as caught:
        vd.to_zarr(lazy, store)
    message = str(caught.value)
    assert "worker tcp://" in message and "gone.tif" in message, message
    assert "cannot open" in message or "not recognized" in message, message
    assert not store.exists() and glob.glob(f"{store}*") == []


def test_calls_that_cannot_run_fail_on_the_client(tmp_path, mosaic):
    cases = [
        (dict(source=mosaic_values()), TypeError, "reads its source on the workers"),
        (dict(source=mosaic, tile=8), ValueError, "at least 16"),
        (dict(source=mosaic, sideways=1), TypeError, "no option sideways"),
        (dict(source=tmp_path / "missing.tif"), RuntimeError, "cannot open"),
        (dict(source=mosaic, resampling="sideways"), ValueError, "-r takes"),
    ]
    for kwargs, error, match in cases:
        source = kwargs.pop("source")
        with pytest.raises(error, match=match):
            vd.warp(source, LABEL, **kwargs)
    lazy = vd.warp(mosaic, LABEL, size=(20, 20))
    (tmp_path / "there.zarr").mkdir()
    with pytest.raises(FileExistsError, match="there.zarr"):
        vd.to_zarr(lazy, tmp_path / "there.zarr")


def test_overwrite_replaces_only_a_store_and_assembly_names_its_fault(client, tmp_path, mosaic):
    lazy = vd.warp(mosaic, LABEL, size=(20, 20))
    # A directory of other files, and a file (here the job's own source),
    # are kept whole: overwrite=True replaces only a store or an empty directory.
    other = tmp_path / "other"
    other.mkdir()
    (other / "keep.txt").write_text("mine")
    source_bytes = pathlib.Path(mosaic).read_bytes()
    for target in (other, pathlib.Path(mosaic)):
        with pytest.raises(FileExistsError, match="is not a Zarr store"):
            vd.to_zarr(lazy, target, overwrite=True)
    assert (other / "keep.txt").read_text() == "mine"
    assert pathlib.Path(mosaic).read_bytes() == source_bytes
    (tmp_path / "empty").mkdir()
    store = vd.to_zarr(lazy, tmp_path / "empty", overwrite=True)
    assert vd.to_zarr(lazy, store, overwrite=True) == store  # a store replaces a store

    tif = tmp_path / "m.tif"
    vd.zarr_to_geotiff(store, tif)
    with pytest.raises(FileExistsError, match="m.tif"):
        vd.zarr_to_geotiff(store, tif)
    vd.zarr_to_geotiff(store, tif, overwrite=True)
    cases = [
        (dict(store=tmp_path / "missing.zarr"), FileNotFoundError, "is not a Zarr store"),
        (dict(store=store, name="nope"), KeyError, "holds no array 'nope'.*map"),
    ]
    for kwargs, error, match in cases:
        with pytest.raises(error, match=match):
            vd.zarr_to_geotiff(kwargs.pop("store"), tmp_path / "n.tif", **kwargs)
    assert not (tmp_path / "n.tif").exists()


def every_file(directory):
    """Every file under `directory` with its bytes."""
    return {
        str(path.relative_to(directory)): path.read_bytes()
        for path in sorted(pathlib.Path(directory).rglob("*"))
        if path.is_file()
    }


def zipped(tmp_path, source):
    with zipfile.ZipFile(tmp_path / "in.zip", "w") as archive:
        archive.write(source, "in.tif")
    return f"/vsizip/{tmp_path / 'in.zip'}/in.tif"


def vrt_of(tmp_path, source):
    gdal.BuildVRT(str(tmp_path / "in.vrt"), [str(source)]).FlushCache()
    return str(tmp_path / "in.vrt")


def overviews_of(tmp_path, source):
    """`source` as the overviews GDAL finds for t/old.tif (a GeoTIFF there too)."""
    (tmp_path / "old.tif").write_bytes(pathlib.Path(source).read_bytes())
    (tmp_path / "old.tif.ovr").write_bytes(pathlib.Path(source).read_bytes())
    ovr = str(tmp_path / "old.tif.ovr")
    assert ovr in gdal.Open(str(tmp_path / "old.tif")).GetFileList()
    return ovr


def opened_rasterio(tmp_path, store):
    rioxarray = pytest.importorskip("rioxarray")
    tif = vd.zarr_to_geotiff(store, tmp_path / "map.tif")
    opened = rioxarray.open_rasterio(tif, chunks=True).squeeze("band", drop=True)
    opened.attrs[GRID_ATTRIBUTE] = stored(store).attrs[GRID_ATTRIBUTE]
    return opened


# Writes onto what the map reads, with overwrite=True, as (the call, the map or store it is
# given, the target): the source itself, through a VRT or an archive, a store holding it, the
# store read, a file inside it, the file or store xarray or rioxarray opened lazily.
OWN_SOURCES = {
    "to_file-its-source": ("to_file", lambda t, src, st: vd.warp(src, LABEL), "{src}", {}),
    "to_file-a-vrts-source": (
        "to_file",
        lambda t, src, st: vd.warp(vrt_of(t, src), LABEL),
        "{src}",
        {},
    ),
    "to_file-an-archive": (
        "to_file",
        lambda t, src, st: vd.warp(zipped(t, src), LABEL),
        "{t}/in.zip",
        dict(output_format="GTiff"),
    ),
    # A sidecar of the target that overwrite=True removes: its overviews file.
    "to_file-a-sidecar-of-the-target": (
        "to_file",
        lambda t, src, st: vd.warp(overviews_of(t, src), LABEL),
        "{t}/old.tif",
        {},
    ),
    "to_zarr-a-store-holding-it": (
        "to_zarr",
        lambda t, src, st: vd.warp(f"{st}/in.tif", LABEL),
        "{st}",
        {},
    ),
    "zarr_to_file-its-store": ("zarr_to_file", None, "{st}", dict(output_format="Zarr")),
    "zarr_to_geotiff-inside-its-store": ("zarr_to_geotiff", None, "{st}/map/.zarray", {}),
    "to_file-xarrays-store": (
        "to_file",
        lambda t, src, st: stored(st),
        "{st}",
        dict(output_format="Zarr"),
    ),
    "to_file-rioxarrays-file": (
        "to_file",
        lambda t, src, st: opened_rasterio(t, st),
        "{t}/map.tif",
        {},
    ),
}


@pytest.mark.parametrize("case", OWN_SOURCES)
def test_a_write_never_replaces_its_own_source(client, tmp_path, mosaic, case):
    # overwrite=True replaced the file or store the lazy map still reads.
    call, made, target, keywords = OWN_SOURCES[case]
    source = tmp_path / "src.tif"
    source.write_bytes(pathlib.Path(mosaic).read_bytes())
    store = vd.to_zarr(vd.warp(mosaic, LABEL, size=(20, 20)), tmp_path / "s.zarr")
    (tmp_path / "s.zarr" / "in.tif").write_bytes(source.read_bytes())
    given = made(tmp_path, str(source), store) if made else store
    target = target.format(t=tmp_path, src=source, st=store)
    before = every_file(tmp_path)
    with pytest.raises(ValueError, match=re.escape(f"[{target}]")) as caught:
        getattr(vd, call)(given, target, overwrite=True, **keywords)
    assert "never replaces its own source" in str(caught.value)
    assert every_file(tmp_path) == before


def test_a_label_that_is_not_utf8_goes_through_zarr_whole(client, tmp_path, mosaic):
    # The label's text rides in the store's attributes and comes out escaped in the GeoTIFF.
    text = LABEL.read_bytes().replace(
        b"    ProjectionName", b'    Note = "caf\xe9"\n    ProjectionName', 1
    )
    lazy = vd.warp(mosaic, varn.parse_label(text), size=(40, 30), tile=16)
    tif = vd.zarr_to_geotiff(vd.to_zarr(lazy, tmp_path / "l.zarr"), tmp_path / "l.tif")
    written = gdal.Open(tif)
    assert written.GetMetadataItem("VARN_LABEL") is None
    assert 'Note = "caf\\xE9"' in written.GetMetadataItem("VARN_LABEL_ESCAPED")
    want = bytes(varn.Projection(varn.parse_label(text)).label)
    assert bytes(varn.Projection.from_crs(pathlib.Path(tif)).label) == want
