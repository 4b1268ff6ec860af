"""-srcnodata and -dstnodata as gdalwarp takes them: a list of one value a band (the last
repeated), None, and each value checked against its band's type. Every output pixel is
checked against the input pixel its centre falls in (PROJ's inverse of the centre)."""
import os

import numpy as np
import pytest
from osgeo import gdal

from conftest import NORTH, inverse_centres, mars_geographic, reference_proj, run, write_label, \
    write_raster

GT = [-180.0, 2.0, 0.0, 90.0, 0.0, -2.0]
# Band b is C[b] everywhere but in two strips of meridians: its own strip holds N[b], and
# the next band's strip holds N[b + 1] (data for band b unless its nodata is that value).
C = [10, 20, 30]
N = [1, 2, 3]
STRIPS = [slice(0, 30), slice(60, 90), slice(120, 150)]  # columns: 60 degrees each


def three_bands():
    values = np.empty((3, 90, 180))
    for b in range(3):
        values[b] = C[b]
        values[b][:, STRIPS[b]] = N[b]
        values[b][:, STRIPS[(b + 1) % 3]] = N[(b + 1) % 3]
    return values


def input_at_centres(values, ds):
    """The input pixel each output pixel centre lies in (nearest), and whether any centre
    lies within 1e-9 degree of a column edge (where nearest could go either way)."""
    lat, lon = inverse_centres(ds, reference_proj(71.0, 0.0))
    u = (lon + 180.0) / 2.0
    v = (90.0 - lat) / 2.0
    col = np.floor(u).astype(int) % 180
    row = np.clip(np.floor(v).astype(int), 0, 89)
    near_edge = np.abs(u - np.round(u)) < 5e-10
    return values[:, row, col], near_edge


def make_inputs(workdir, nodata=None, dtype=gdal.GDT_Byte):
    label = write_label(workdir, "map.lbl", **NORTH)
    source = write_raster(workdir / "in.tif", three_bands(), GT, mars_geographic(),
                          nodata=nodata, dtype=dtype)
    return label, source


# Each: -srcnodata's argument (None: not given), the input's own nodata, the nodata value of
# each input band that the warp must leave out (None: none), the output's nodata value.
SOURCE_CASES = {
    "one-a-band": ("1 2 3", None, [1, 2, 3], 1),
    "commas": ("1,2,3", None, [1, 2, 3], 1),
    "last-repeated": ("1 2", None, [1, 2, 2], 1),
    "one-for-all": ("2", None, [2, 2, 2], 2),
    # The file says 1: band 1 keeps its 1s as data and leaves out the 2s.
    "replaces-the-files": ("2 3 1", 1, [2, 3, 1], 2),
    "the-files-own": (None, 2, [2, 2, 2], 2),
    # None: the file's nodata is data; the output takes the default, 0 for Byte.
    "none": ("None", 2, [None, None, None], 0),
}


@pytest.mark.parametrize("name", SOURCE_CASES)
def test_srcnodata_band_by_band(workdir, name):
    given, own, left_out, out_nodata = SOURCE_CASES[name]
    label, source = make_inputs(workdir, nodata=own)
    options = ["-srcnodata", given] if given is not None else []
    run(*options, "-r", "nearest", "-ts", 90, 90, label, source, workdir / "out.tif")
    ds = gdal.Open(str(workdir / "out.tif"))
    got = ds.ReadAsArray().astype(np.float64)
    assert [ds.GetRasterBand(b + 1).GetNoDataValue() for b in range(3)] == [out_nodata] * 3
    expected, near_edge = input_at_centres(three_bands(), ds)
    for b in range(3):
        want = expected[b].copy()
        data = want != left_out[b] if left_out[b] is not None else np.ones(want.shape, bool)
        want[data & (want == out_nodata)] = out_nodata + 1  # data moves off nodata
        want[~data] = out_nodata
        assert np.array_equal(got[b][~near_edge], want[~near_edge]), (name, b)
        # Each case has pixels of every kind.
        assert (expected[b] == C[b]).any() and (expected[b] == N[b]).any()


# Each: -dstnodata's argument, the input type, the output's stated nodata (None: none), what
# pixels left out hold.
DEST_CASES = {
    "none-byte": ("None", gdal.GDT_Byte, None, 0),
    "none-float": ("None", gdal.GDT_Float32, None, np.nan),
    "list-of-one-value": ("7 7 7", gdal.GDT_Byte, 7, 7),
    "one-value": ("7", gdal.GDT_Byte, 7, 7),
    "nan": ("nan", gdal.GDT_Float32, np.nan, np.nan),
}


@pytest.mark.parametrize("name", DEST_CASES)
def test_dstnodata(workdir, name):
    given, dtype, stated, fill = DEST_CASES[name]
    label, source = make_inputs(workdir, dtype=dtype)
    run("-srcnodata", "1 2 3", "-dstnodata", given, "-ts", 90, 90, label, source,
        workdir / "out.tif")
    ds = gdal.Open(str(workdir / "out.tif"))
    for b in range(3):
        value = ds.GetRasterBand(b + 1).GetNoDataValue()
        assert (value is None) if stated is None else np.array_equal(value, stated,
                                                                     equal_nan=True)
    got = ds.ReadAsArray().astype(np.float64)
    expected, near_edge = input_at_centres(three_bands(), ds)
    for b in range(3):
        want = np.where(expected[b] == N[b], fill, expected[b])
        assert np.array_equal(got[b][~near_edge], want[~near_edge], equal_nan=True), b


def mixed_types(workdir):
    """A VRT of a Byte band and a Float32 band (a GeoTIFF holds one type)."""
    parts = []
    for name, dtype in (("byte", gdal.GDT_Byte), ("float", gdal.GDT_Float32)):
        parts.append(write_raster(workdir / f"{name}.tif", np.full((90, 180), 5.0), GT,
                                  mars_geographic(), dtype=dtype))
    path = str(workdir / "mixed.vrt")
    gdal.BuildVRT(path, parts, separate=True)
    return path


def test_srcnodata_on_bands_of_different_types(workdir):
    label = write_label(workdir, "map.lbl", **NORTH)
    mixed = mixed_types(workdir)
    # -9999.9 is no float, but a Float32 band's nodata is compared as a float.
    run("-srcnodata", "5 -9999.9", "-ts", 20, 20, label, mixed, workdir / "out.tif")
    ds = gdal.Open(str(workdir / "out.tif"))
    assert ds.GetRasterBand(1).DataType == gdal.GDT_Float32
    # 5 is band 1's nodata, and so the output's; on band 2 it is data, which moves to the
    # next float up so as not to read as nodata.
    assert ds.GetRasterBand(2).GetNoDataValue() == 5
    assert (ds.GetRasterBand(1).ReadAsArray() == 5).all()
    assert (ds.GetRasterBand(2).ReadAsArray() == np.nextafter(np.float32(5), np.float32(6))).all()


ERRORS = [
    (["-srcnodata", "1 300", "{three}"],
     "--srcnodata 300 for band 2 of [{three}] does not fit the band's type Byte"),
    (["-srcnodata", "1.5", "{three}"],
     "--srcnodata 1.5 for band 1 of [{three}] does not fit the band's type Byte"),
    (["-srcnodata", "nan", "{three}"], "--srcnodata nan for band 1 of [{three}] does not fit"),
    (["-srcnodata", "1 2 3 4", "{three}"],
     "--srcnodata gives 4 values, but [{three}] has 3 bands"),
    (["-srcnodata", "5 1e39", "{mixed}"],
     "for band 2 of [{mixed}] does not fit the band's type Float32"),
    (["-srcnodata", "1  2", "{three}"], "one blank or comma between values"),
    (["-srcnodata", "", "{three}"], "--srcnodata takes a number (or nan), not []"),
    (["-dstnodata", "0 3", "{three}"],
     "--dstnodata gives the bands different values (0 and 3), but the output holds one "
     "nodata value for all its bands"),
    (["-dstnodata", "1 2 3 4", "{three}"], "--dstnodata gives 4 values, but the output has 3"),
    (["-dstnodata", "1 x", "{three}"], "[x] is not a number"),
    (["-dstnodata", "7 300", "{three}"], "different values"),
    (["-dstnodata", "300 300", "{three}"], "--dstnodata 300 does not fit the output's type Byte"),
]


@pytest.mark.parametrize("args,message", ERRORS, ids=[e[1][:50] for e in ERRORS])
def test_nodata_errors_exit_2_and_leave_nothing(workdir, args, message):
    label, three = make_inputs(workdir)
    names = {"three": three, "mixed": mixed_types(workdir) if "{mixed}" in args else ""}
    out = workdir / "out.tif"
    status, err = run(*[a.format(**names) for a in args[:-1]], label,
                      args[-1].format(**names), out, check=False)
    assert status == 2, err
    assert message.format(**names) in err
    assert not [f for f in os.listdir(workdir) if f.startswith("out")]
