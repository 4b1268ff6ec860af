"""varn.warp: varnwarp's bits for every method, from a file, an xarray DataArray
and a NumPy array; georeferenced as rioxarray reads it; varnwarp's errors."""

import json
import pathlib
import subprocess

import numpy as np
import pytest

from warp_jobs import LABEL, METHODS, VARNWARP, geotransform, mosaic_values, same_bits
from warp_jobs import varnwarp
from warp_jobs import write_mosaic

import varn

gdal = pytest.importorskip("osgeo.gdal")
osr = pytest.importorskip("osgeo.osr")
xr = pytest.importorskip("xarray")


@pytest.fixture(scope="module")
def mosaic(tmp_path_factory):
    return write_mosaic(tmp_path_factory.mktemp("warp") / "in.tif")


def lat_lon_array(values):
    rows, columns = values.shape
    x0, dx, _, y0, _, dy = geotransform(rows, columns)
    return xr.DataArray(
        values,
        dims=("lat", "lon"),
        coords={
            "lat": y0 + (np.arange(rows) + 0.5) * dy,
            "lon": x0 + (np.arange(columns) + 0.5) * dx,
        },
        attrs={"_FillValue": -9999.0},
    )


@pytest.mark.parametrize("method", METHODS)
def test_every_source_gives_varnwarps_bits(tmp_path, mosaic, method):
    want, ds = varnwarp(tmp_path, [mosaic], ["-r", method, "-ts", "150", "120"])
    values = mosaic_values()
    sources = {
        "path": (mosaic, {}),
        "dataarray": (lat_lon_array(values), {}),
        "numpy": (values, {"geotransform": geotransform(), "source_nodata": -9999}),
    }
    for name, (source, extra) in sources.items():
        got = varn.warp(source, LABEL, size=(150, 120), resampling=method, threads=3, **extra)
        assert got.dims == ("y", "x"), name
        assert same_bits(got.values, want[0]), name
        x0, dx, _, y0, _, dy = ds.GetGeoTransform()
        assert got.x.values[0] == x0 + 0.5 * dx and got.y.values[-1] == y0 + 119.5 * dy
        assert got.attrs["_FillValue"] == -9999
        crs = osr.SpatialReference()
        crs.ImportFromWkt(got.spatial_ref.attrs["crs_wkt"])
        assert crs.IsSame(ds.GetSpatialRef()), name
    # Written to a file: varnwarp's pixels, georeferencing, nodata and label.
    out = varn.warp(mosaic, LABEL, size=(150, 120), resampling=method, output=tmp_path / "o.tif")
    written = gdal.Open(str(out))
    assert same_bits(written.ReadAsArray(), want[0])
    assert written.GetGeoTransform() == ds.GetGeoTransform()
    assert written.GetSpatialRef().IsSame(ds.GetSpatialRef())
    assert written.GetRasterBand(1).GetNoDataValue() == ds.GetRasterBand(1).GetNoDataValue()
    assert written.GetMetadataItem("VARN_LABEL") == ds.GetMetadataItem("VARN_LABEL")
    assert written.GetRasterBand(1).GetBlockSize() == ds.GetRasterBand(1).GetBlockSize()


def test_a_label_that_is_not_utf8_is_written_escaped_and_read_back_whole(tmp_path, mosaic):
    # A Latin-1 byte, a tab and a backslash: what GDAL's JSON and rasterio cannot take goes
    # escaped into VARN_LABEL_ESCAPED, from varnwarp and from varn.warp alike.
    text = LABEL.read_bytes().replace(
        b"    ProjectionName", b'    Note = "caf\xe9\tau \\ lait"\n    ProjectionName', 1
    )
    label = tmp_path / "latin1.map"
    label.write_bytes(text)
    want = bytes(varn.Projection(varn.parse_label(text)).label)
    assert b"caf\xe9\tau \\ lait" in want
    by_tool = tmp_path / "tool.tif"
    subprocess.run(
        [str(VARNWARP), "-q", "-ts", "40", "30", str(label), str(mosaic), str(by_tool)], check=True
    )
    by_python = varn.warp(mosaic, label, size=(40, 30), output=tmp_path / "python.tif")
    for out in (by_tool, by_python):
        shown = subprocess.run(
            ["gdalinfo", "-json", str(out)], capture_output=True, check=True
        ).stdout
        items = json.loads(shown.decode("utf-8", "strict"))["metadata"][""]
        assert "VARN_LABEL" not in items, out
        assert 'Note = "caf\\xE9\\x09au \\\\ lait"' in items["VARN_LABEL_ESCAPED"], out
        assert bytes(varn.Projection.from_crs(pathlib.Path(out)).label) == want, out
    # A plain label stays in VARN_LABEL, as it is.
    plain = varn.warp(mosaic, LABEL, size=(40, 30), output=tmp_path / "plain.tif")
    assert gdal.Open(str(plain)).GetMetadataItem("VARN_LABEL_ESCAPED") is None
    assert bytes(varn.Projection.from_crs(pathlib.Path(plain)).label) == bytes(
        varn.Projection(varn.read_label(LABEL)).label
    )


def test_grid_and_nodata_options_are_varnwarps(tmp_path, mosaic):
    cases = [
        (dict(resolution=40000), ["--resolution", "40000"]),
        (dict(resolution=(40000, 40000)), ["-tr", "40000", "40000"]),
        (
            dict(extent=(-2e6, -1e6, 1e6, 2e6), resolution=30000, dstnodata=7),
            [
                "-te",
                "-2e6",
                "-1e6",
                "1e6",
                "2e6",
                "--resolution",
                "30000",
                "--dstnodata",
                "7",
            ],
        ),
        (dict(resolution=40000, dstnodata="None"), ["--resolution", "40000", "-dstnodata", "None"]),
        (dict(inverse=True, resolution=1.0), None),
    ]
    for i, (kwargs, options) in enumerate(cases):
        if options is None:
            # -I: the map back to latitude and longitude, from a map varnwarp made.
            want_map, _ = varnwarp(tmp_path, [mosaic], ["-ts", "90", "90"], name="map.tif")
            source = tmp_path / "map.tif"
            want, ds = varnwarp(tmp_path, [source], ["-I", "--resolution", "1"], name="ll.tif")
        else:
            source = mosaic
            want, ds = varnwarp(tmp_path, [mosaic], options, name=f"w{i}.tif")
        got = varn.warp(source, LABEL, **kwargs)
        assert same_bits(got.values, want[0]), kwargs
        assert got.attrs.get("_FillValue") == ds.GetRasterBand(1).GetNoDataValue()
        assert (got.sizes["x"], got.sizes["y"]) == (ds.RasterXSize, ds.RasterYSize)


def test_several_bands_and_a_mosaic_of_inputs(tmp_path):
    values = mosaic_values()
    three = np.stack([values, values * 2, np.where(values == -9999, values, -values)])
    first = write_mosaic(tmp_path / "three.tif", three)
    west = three.copy()
    west[:, :, 90:] = -9999
    second = write_mosaic(tmp_path / "west.tif", west)
    want, _ = varnwarp(tmp_path, [second, first], ["-r", "cubic", "-ts", "64", "80"])
    got = varn.warp([second, first], LABEL, size=(64, 80), resampling="cubic")
    assert got.dims == ("band", "y", "x") and list(got.band.values) == [1, 2, 3]
    assert same_bits(got.values, want)


def test_source_nodata_keywords_are_varnwarps(tmp_path):
    """srcnodata and unified_src_nodata: varnwarp's -srcnodata and -wo UNIFIED_SRC_NODATA,
    on three bands where 0 -5 5 meets in some pixels and 0 alone in others."""
    values = mosaic_values()
    three = np.stack([values, values * 2, values * 3])
    three[0, 20:40, 40:100] = 0
    three[1, 30:50, 60:120] = -5
    three[2, 30:60, 50:90] = 5
    source = write_mosaic(tmp_path / "three.tif", three)
    cases = [
        (dict(srcnodata=(0, -5, 5)), ["--srcnodata", "0 -5 5"]),
        (
            dict(srcnodata=[0, -5, 5], unified_src_nodata="NO"),
            ["--srcnodata", "0 -5 5", "-wo", "UNIFIED_SRC_NODATA=NO"],
        ),
        (dict(unified_src_nodata="YES"), ["-wo", "UNIFIED_SRC_NODATA=YES"]),
        (dict(srcnodata="None", dstnodata=(7, 7, 7)), ["--srcnodata", "None", "--dstnodata", "7"]),
    ]
    outputs = []
    for i, (kwargs, options) in enumerate(cases):
        want, _ = varnwarp(tmp_path, [source], ["-ts", "60", "60", *options], name=f"w{i}.tif")
        got = varn.warp(source, LABEL, size=(60, 60), **kwargs)
        assert same_bits(got.values, want), kwargs
        outputs.append(want)
    # The rules differ where 0 is alone in band 1: nodata band by band, data when unified.
    assert not same_bits(outputs[0], outputs[1])


def test_alpha_keywords_are_varnwarps(tmp_path):
    """srcalpha, nosrcalpha and dstalpha: varnwarp's -srcalpha, -nosrcalpha and -dstalpha,
    the alpha band among the result's bands as varnwarp writes it."""
    values = mosaic_values()
    alpha = np.where(np.arange(180)[None, :] < 60, 0, 255) * np.ones((90, 1))
    two = np.stack([values, alpha.astype(np.float32)])
    source = write_mosaic(tmp_path / "two.tif", two)
    cases = [
        (dict(srcalpha=True), ["-srcalpha"], 1),
        (dict(srcalpha=True, dstalpha=True), ["-srcalpha", "-dstalpha"], 2),
        (dict(dstalpha=True), ["-dstalpha"], 3),
        (dict(nosrcalpha=True), ["-nosrcalpha"], 2),
    ]
    for i, (kwargs, options, bands) in enumerate(cases):
        want, _ = varnwarp(tmp_path, [source], ["-ts", "50", "50", *options], name=f"a{i}.tif")
        got = varn.warp(source, LABEL, size=(50, 50), **kwargs)
        assert want.shape[0] == bands and same_bits(
            np.asarray(got.values).reshape(want.shape), want
        )
    # -srcalpha leaves out the western third (alpha 0) that -nosrcalpha keeps.
    masked = varn.warp(source, LABEL, size=(50, 50), srcalpha=True).values
    kept = varn.warp(source, LABEL, size=(50, 50), nosrcalpha=True).values[0]
    assert (masked == -9999).sum() > (kept == -9999).sum() + 100


def test_a_mask_band_masks_as_varnwarps(tmp_path):
    """A file's per-dataset mask band (a .msk): its pixels where the mask is 0 are nodata, as
    varnwarp makes them and as the same plane as a source alpha of 0 and 255 makes them."""
    values = mosaic_values()
    alpha = (np.where(np.arange(180)[None, :] % 40 < 15, 0, 255) * np.ones((90, 1))).astype(
        np.uint8
    )
    source = write_mosaic(tmp_path / "masked.tif", values)
    ds = gdal.Open(str(source), gdal.GA_Update)
    ds.CreateMaskBand(gdal.GMF_PER_DATASET)
    ds.GetRasterBand(1).GetMaskBand().WriteArray(alpha)
    ds = None
    assert (tmp_path / "masked.tif.msk").exists()
    with_alpha = write_mosaic(tmp_path / "alpha.tif", np.stack([values, alpha.astype(np.float32)]))
    options = dict(size=(50, 50), resampling="bilinear", srcnodata="None", dstnodata=-5)
    job = ["-ts", "50", "50", "-r", "bilinear", "--srcnodata", "None", "--dstnodata", "-5"]
    want, _ = varnwarp(tmp_path, [source], job)
    got = varn.warp(source, LABEL, **options)
    assert same_bits(got.values, want[0])
    assert same_bits(got.values, varn.warp(with_alpha, LABEL, srcalpha=True, **options).values)
    plain = varn.warp(write_mosaic(tmp_path / "plain.tif", values), LABEL, **options)
    assert (got.values == -5).sum() > (plain.values == -5).sum() + 100


def test_rioxarray_reads_the_crs_and_nodata(mosaic):
    pytest.importorskip("rioxarray")
    got = varn.warp(mosaic, LABEL, size=(40, 30), dstnodata=-5)
    assert got.rio.crs is not None and got.rio.nodata == -5
    assert got.rio.transform().to_gdal() == pytest.approx(
        tuple(float(v) for v in got.spatial_ref.attrs["GeoTransform"].split())
    )


def test_errors_name_the_fault(tmp_path, mosaic):
    values = mosaic_values()
    irregular = lat_lon_array(values).assign_coords(
        lon=np.r_[np.linspace(-179, 0, 90), np.linspace(1, 179, 90)]
    )
    cases = [
        (
            dict(source=tmp_path / "missing.tif"),
            RuntimeError,
            r"cannot open \[.*missing.tif\]",
        ),
        (dict(source=mosaic, resampling="sideways"), ValueError, "-r takes"),
        (dict(source=mosaic, size=(10,)), ValueError, "size takes 2 numbers"),
        (dict(source=mosaic, resolution=(1e4, 2e4)), ValueError, "pixels are square"),
        (
            dict(source=mosaic, size=(10, 10), resolution=5),
            ValueError,
            "exclude each other",
        ),
        (dict(source=values), ValueError, "needs its geotransform"),
        (dict(source=values, geotransform=(1, 2, 3)), ValueError, "six finite numbers"),
        (
            dict(source=values.astype(complex), geotransform=geotransform()),
            TypeError,
            "real",
        ),
        (dict(source=irregular), ValueError, "'lon' must be regularly spaced"),
        (
            dict(source=xr.DataArray(values, dims=("a", "b"))),
            ValueError,
            "latitude and longitude",
        ),
        (dict(source=3.5), TypeError, "source must be a path"),
        (
            dict(source=xr.DataArray(values, dims=("lat", "lon"))),
            ValueError,
            "lat and lon dimensions have no coordinates",
        ),
        (
            dict(source=lat_lon_array(values).drop_vars("lon")),
            ValueError,
            "lon dimension has no coordinates",
        ),
        (dict(source=[]), ValueError, "empty list"),
        (dict(source=mosaic, size=(10.7, 10)), ValueError, "whole numbers of pixels"),
        (dict(source=mosaic, threads=-1), ValueError, "threads takes 0"),
        (dict(source=mosaic, threads=10**6), ValueError, "threads takes 0"),
        (dict(source=mosaic, threads=2.5), TypeError, "threads must be a whole number"),
        (dict(source=mosaic, dstnodata=[]), ValueError, "not an empty list"),
        (dict(source=mosaic, dstnodata="abc"), ValueError, "dstnodata takes a number.*'abc'"),
        (dict(source=mosaic, srcnodata=[1, "x"]), ValueError, "srcnodata takes a number"),
        (dict(source=mosaic, output=""), ValueError, "output is an empty path"),
        (dict(source=mosaic, srcalpha="no"), TypeError, "srcalpha takes True or False, not 'no'"),
        (dict(source=mosaic, inverse=1), TypeError, "inverse takes True or False, not 1"),
        (
            dict(source=values, geotransform=(-180, 0, 0, 90, 0, -1)),
            ValueError,
            "pixel width .* must not be 0",
        ),
        (
            dict(source=values.astype(np.int16), geotransform=geotransform(), source_nodata=np.nan),
            ValueError,
            "source_nodata nan does not fit the array's type int16",
        ),
        (
            dict(source=values.astype(np.int16), geotransform=geotransform(), source_nodata=40000),
            ValueError,
            "does not fit the array's type int16",
        ),
    ]
    # Types GDAL would store as another type, or varnwarp does not read: each
    # refused with the type it may be given as, never warped as other numbers.
    for dtype, hint in [
        (np.int8, "int16"),
        (np.float16, "float32"),
        (np.int64, "int32"),
        (np.uint64, "uint32"),
        (np.bool_, "uint8"),
    ]:
        cases.append(
            (
                dict(source=np.full((30, 360), -5).astype(dtype), geotransform=geotransform()),
                TypeError,
                f"not {np.dtype(dtype).name}; give it as {hint}",
            )
        )
    for kwargs, error, match in cases:
        source = kwargs.pop("source")
        with pytest.raises(error, match=match):
            varn.warp(source, LABEL, **kwargs)
    with pytest.raises(TypeError, match="projection must be"):
        varn.warp(mosaic, 7)


def test_a_vsicurl_source_served_by_this_process(tmp_path, mosaic, monkeypatch):
    # The warp opens the URL without holding the GIL that the server's thread needs.
    import threading

    from warp_jobs import range_server

    monkeypatch.setenv("GDAL_DISABLE_READDIR_ON_OPEN", "EMPTY_DIR")
    want, _ = varnwarp(tmp_path, [mosaic], ["-r", "cubic", "-ts", "80", "60"])
    server, url = range_server(mosaic.parent)
    got = {}
    try:
        job = threading.Thread(
            target=lambda: got.update(
                map=varn.warp(f"{url}/{mosaic.name}", LABEL, size=(80, 60), resampling="cubic")
            ),
            daemon=True,
        )
        job.start()
        job.join(60)
        assert not job.is_alive(), "the warp of a /vsicurl/ source hung"
    finally:
        server.shutdown()
    assert same_bits(got["map"].values, want[0])


def test_output_in_any_format_is_varnwarps(tmp_path, mosaic):
    # Written by varnwarp's own writer: the CLI's bits in each format, /vsimem/ included.
    want, ds = varnwarp(tmp_path, [mosaic], ["-r", "bilinear", "-ts", "60", "50"])
    values = mosaic_values()
    cases = [
        (mosaic, tmp_path / "o.nc", {}, "netCDF"),
        (mosaic, tmp_path / "c.tif", dict(output_format="COG"), "GTiff"),
        (mosaic, "/vsimem/varn-test/o.tif", {}, "GTiff"),
        (lat_lon_array(values), tmp_path / "o.zarr", {}, "Zarr"),
        (mosaic, tmp_path / "o.tif", dict(creation_options=["COMPRESS=LZW"]), "GTiff"),
    ]
    for source, output, extra, driver in cases:
        path = varn.warp(
            source, LABEL, size=(60, 50), resampling="bilinear", output=output, **extra
        )
        written = gdal.Open(str(path))
        assert written.GetDriver().ShortName == driver, output
        assert same_bits(written.ReadAsArray(), want[0]), output
        assert written.GetGeoTransform() == pytest.approx(ds.GetGeoTransform(), rel=1e-12), output
        label = written.GetMetadataItem("VARN_LABEL") or written.GetMetadataItem(
            "NC_GLOBAL#VARN_LABEL"
        )
        assert label == ds.GetMetadataItem("VARN_LABEL"), output
    compression = gdal.Open(str(tmp_path / "o.tif")).GetMetadataItem(
        "COMPRESSION", "IMAGE_STRUCTURE"
    )
    assert compression == "LZW"
    # Nothing left in /vsimem/ under a temporary name.
    assert gdal.ReadDir("/vsimem/varn-test") == ["o.tif"]
    gdal.Unlink("/vsimem/varn-test/o.tif")
    with pytest.raises(RuntimeError, match="is one PNG does not hold"):
        varn.warp(mosaic, LABEL, size=(60, 50), output=tmp_path / "o.png")
    assert not list(tmp_path.glob("o.png*")) and not list(tmp_path.glob("*.partial*"))
    with pytest.raises(ValueError, match="need output="):
        varn.warp(mosaic, LABEL, size=(60, 50), output_format="PNG")
