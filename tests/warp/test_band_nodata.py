"""-srcnodata and -dstnodata as gdalwarp takes them: a list of one value a band (the last
repeated), None, and each value checked against its band's type. Every output pixel is
checked against the input pixel its centre falls in (PROJ's inverse of the centre)."""
import os

import numpy as np
import pytest
from osgeo import gdal

from beside import input_at_centres, TE, gdalwarp, needs_gdalwarp, same_grid
from conftest import NORTH, inverse_centres, mars_geographic, reference_proj, run, write_label, \
    write_raster

GT = [-180.0, 2.0, 0.0, 90.0, 0.0, -2.0]
# Band b is C[b] everywhere but in strips of meridians: its own strip holds N[b], and the
# next band's strip holds N[b + 1] (data for band b unless its nodata is that value); in
# the strip ALL every band holds its own N[b], in TWOS every band holds 2.
C = [10, 20, 30]
N = [1, 2, 3]
STRIPS = [slice(0, 30), slice(60, 90), slice(120, 150)]  # columns: 60 degrees each
ALL, TWOS = slice(155, 165), slice(170, 178)


def three_bands():
    values = np.empty((3, 90, 180))
    for b in range(3):
        values[b] = C[b]
        values[b][:, STRIPS[b]] = N[b]
        values[b][:, STRIPS[(b + 1) % 3]] = N[(b + 1) % 3]
        values[b][:, ALL] = N[b]
        values[b][:, TWOS] = 2
    return values


def make_inputs(workdir, nodata=None, dtype=gdal.GDT_Byte):
    label = write_label(workdir, "map.lbl", **NORTH)
    source = write_raster(workdir / "in.tif", three_bands(), GT, mars_geographic(),
                          nodata=nodata, dtype=dtype)
    return label, source


NO, YES, PARTIAL = (["-wo", f"UNIFIED_SRC_NODATA={v}"] for v in ("NO", "YES", "PARTIAL"))

# Each: the options, the input's own nodata, the nodata value of each input band (None:
# none), whether a pixel is nodata only where every band holds its value (gdalwarp's
# UNIFIED_SRC_NODATA=YES, its default with -srcnodata) or band by band, the output's nodata.
SOURCE_CASES = {
    "one-a-band": (["-srcnodata", "1 2 3"], None, [1, 2, 3], True, 1),
    "commas": (["-srcnodata", "1,2,3"], None, [1, 2, 3], True, 1),
    # Nowhere 1 2 2: every pixel is data, the 1s of band 1 moved off the output's nodata.
    "last-repeated": (["-srcnodata", "1 2"], None, [1, 2, 2], True, 1),
    "one-for-all": (["-srcnodata", "2"], None, [2, 2, 2], True, 2),
    # The file says 1: band 1 keeps its 1s as data.
    "replaces-the-files": (["-srcnodata", "2 3 1"], 1, [2, 3, 1], True, 2),
    "band-by-band": (["-srcnodata", "1 2 3", *NO], None, [1, 2, 3], False, 1),
    "partial": (["-srcnodata", "1 2 3", *PARTIAL], None, [1, 2, 3], False, 1),
    "last-repeated-band-by-band": (["-srcnodata", "1 2", *NO], None, [1, 2, 2], False, 1),
    "the-files-own": ([], 2, [2, 2, 2], False, 2),
    "the-files-own-unified": (YES, 2, [2, 2, 2], True, 2),
    "the-files-own-partial": (PARTIAL, 2, [2, 2, 2], False, 2),
    # None: the file's nodata is data; the output takes the default, 0 for Byte.
    "none": (["-srcnodata", "None"], 2, [None, None, None], False, 0),
    "none-unified": (["-srcnodata", "None", *YES], 2, [None, None, None], True, 0),
}


@pytest.mark.parametrize("name", SOURCE_CASES)
def test_srcnodata_band_by_band_or_unified(workdir, name):
    options, own, left_out, unified, out_nodata = SOURCE_CASES[name]
    label, source = make_inputs(workdir, nodata=own)
    run(*options, "-r", "nearest", "-ts", 90, 90, label, source, workdir / "out.tif")
    ds = gdal.Open(str(workdir / "out.tif"))
    got = ds.ReadAsArray().astype(np.float64)
    assert [ds.GetRasterBand(b + 1).GetNoDataValue() for b in range(3)] == [out_nodata] * 3
    expected, near_edge = input_at_centres(three_bands(), ds)
    held = np.array([expected[b] == left_out[b] if left_out[b] is not None
                     else np.zeros(expected[b].shape, bool) for b in range(3)])
    if unified:
        held[:] = held.all(axis=0)
    for b in range(3):
        want = expected[b].copy()
        want[~held[b] & (want == out_nodata)] = out_nodata + 1  # data moves off nodata
        want[held[b]] = out_nodata
        assert np.array_equal(got[b][~near_edge], want[~near_edge]), (name, b)
        # Each case has pixels of every kind.
        assert (expected[b] == C[b]).any() and (expected[b] == N[b]).any()
    # The strips where every band holds its own value are nodata where that is the rule.
    if unified and left_out == [1, 2, 3]:
        assert held.all(axis=0).sum() > 20
    if unified and left_out == [2, 2, 2]:
        assert held[0].sum() > 20 and not (held[0] & (expected[0] != 2)).any()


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
    run("-srcnodata", "1 2 3", *NO, "-dstnodata", given, "-ts", 90, 90, label, source,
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
    run("-srcnodata", "5 -9999.9", *NO, "-ts", 20, 20, label, mixed, workdir / "out.tif")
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
    (["-wo", "UNIFIED_SRC_NODATA=MAYBE", "{three}"],
     "-wo UNIFIED_SRC_NODATA takes YES, NO or PARTIAL, not [UNIFIED_SRC_NODATA=MAYBE]"),
    (["-dstnodata", "0 3", "{three}"],
     "--dstnodata gives the bands different values (0 and 3), but the output holds one "
     "nodata value for all its bands, as a GeoTIFF does (GDAL would keep the others in a "
     ".aux.xml beside it, which a copy of the file alone loses): give one value, or a format "
     "that holds one a band (PNG, JPEG 2000)"),
    (["-of", "netCDF", "-dstnodata", "0 3", "{three}"],
     "but the output holds one nodata value for all its bands, as a netCDF output does"),
    (["-of", "COG", "-dstnodata", "0 3", "{three}"], "as a GeoTIFF does"),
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


def test_unified_nodata_across_band_groups(workdir):
    """More bands than varnwarp warps at once (64): a pixel is nodata in the first group's
    bands only where the last band holds its value too. Every band holds 5 in the strip
    ALL; in the strip TWOS every band but the last does (the last holds 6 there)."""
    bands = 70
    values = np.full((bands, 90, 180), 9.0)
    values[:, :, ALL] = 5
    values[:, :, TWOS] = 5
    values[-1, :, TWOS] = 6
    label = write_label(workdir, "map.lbl", **NORTH)
    source = write_raster(workdir / "many.tif", values, GT, mars_geographic(),
                          dtype=gdal.GDT_Byte)
    for options, twos_are_data in ((["-srcnodata", 5], True), (["-srcnodata", 5, *NO], False)):
        out = workdir / "out.tif"
        run("--overwrite", *options, "-dstnodata", 0, "-ts", 60, 60, label, source, out)
        got = gdal.Open(str(out)).ReadAsArray()
        expected, near_edge = input_at_centres(values, gdal.Open(str(out)))
        for b in (0, 63, 64, bands - 1):
            want = expected[b].copy()
            if twos_are_data:
                want[(expected[:-1] == 5).all(axis=0) & (expected[-1] == 5)] = 0
            else:
                want[want == 5] = 0
            assert np.array_equal(got[b][~near_edge], want[~near_edge]), (options, b)
        assert (expected[0] == 5).sum() > (expected[-1] == 5).sum() > 10


@needs_gdalwarp
@pytest.mark.parametrize("name,extra", [("out.png", []), ("out.jp2", ["-co", "QUALITY=100",
                                                                      "-co", "REVERSIBLE=YES"])])
def test_dstnodata_a_band_where_the_format_holds_one(workdir, name, extra):
    """-dstnodata "1 2 3" on a format that keeps a nodata value a band: each band states its
    own and holds it where nothing maps (south of the input's 70 N), as gdalwarp writes it."""
    label = write_label(workdir, "map.lbl", **NORTH)
    values = np.random.default_rng(8).integers(4, 255, size=(3, 10, 180)).astype(np.uint8)
    source = write_raster(workdir / "cap.tif", values, GT, mars_geographic(), dtype=gdal.GDT_Byte)
    (workdir / "ours").mkdir()
    (workdir / "theirs").mkdir()
    job = ["-te", *TE, "-tr", 20000, 20000, "-dstnodata", "1 2 3", *extra]
    ours, theirs = workdir / "ours" / name, workdir / "theirs" / name
    run(*job, label, source, ours)
    gdalwarp("-q", "-et", 0, *job, source, theirs)
    a, b = gdal.Open(str(ours)), gdal.Open(str(theirs))
    same_grid(a, b)
    for ds in (a, b):
        assert [ds.GetRasterBand(k + 1).GetNoDataValue() for k in range(3)] == [1, 2, 3]
    pa, pb = a.ReadAsArray(), b.ReadAsArray()
    assert np.array_equal(pa, pb), np.argwhere(pa != pb)[:10]
    lat, _ = inverse_centres(a, reference_proj(71.0, 0.0))
    outside = lat < 70.0 - 1e-9
    assert outside.sum() > 100 and (lat > 70.0 + 1e-9).sum() > 100
    for k in range(3):
        assert (pa[k][outside] == k + 1).all() and (pa[k][lat > 70.0 + 1e-9] > 3).all()


@needs_gdalwarp
@pytest.mark.parametrize("name", ["out.png", "out.tif"])
@pytest.mark.parametrize("rule", [[], NO], ids=["unified", "band-by-band"])
def test_srcnodata_a_band_is_the_outputs_without_dstnodata(workdir, name, rule):
    """-srcnodata "1 2 3" and no -dstnodata: as gdalwarp, each output band states its input
    band's value and holds it where nothing maps, on a format that keeps one a band (PNG),
    pixel for pixel as gdalwarp writes it (but where varnwarp moves data off its band's
    nodata: a band's own strip, data under the unified rule). A GeoTIFF keeps one for the
    file (gdalwarp states the last band's, though bands 1 and 2 hold theirs): varnwarp
    says so, and every band states and holds band 1's, as given -dstnodata 1."""
    label, source = make_inputs(workdir)
    (workdir / "ours").mkdir()
    (workdir / "theirs").mkdir()
    job = ["-te", *TE, "-tr", 20000, 20000, "-r", "nearest", "-srcnodata", "1 2 3", *rule]
    ours, theirs = workdir / "ours" / name, workdir / "theirs" / name
    _, err = run(*job, label, source, ours)
    gdalwarp("-q", "-et", 0, *job, source, theirs)
    a, b = gdal.Open(str(ours)), gdal.Open(str(theirs))
    same_grid(a, b)
    pa, pb = a.ReadAsArray().astype(np.float64), b.ReadAsArray().astype(np.float64)
    stated = [a.GetRasterBand(k + 1).GetNoDataValue() for k in range(3)]
    if name == "out.png":
        assert stated == N and "nodata values" not in err
        assert [b.GetRasterBand(k + 1).GetNoDataValue() for k in range(3)] == N
        moved = np.zeros(pa.shape, bool)
        if rule != NO:
            for k in range(3):
                moved[k] = (pb[k] == N[k]) & (pa[k] == N[k] + 1)
            assert moved.any() and not moved.all(axis=0).any()
        assert np.array_equal(pa[~moved], pb[~moved])
        assert all((pa[k] == N[k]).sum() > 100 for k in range(3))  # south of the input
        return
    assert stated == [1, 1, 1]
    assert "have different nodata values (-srcnodata's 1, 2, 3), but the output's format, " \
        "GTiff, holds one" in err, err
    assert [b.GetRasterBand(k + 1).GetNoDataValue() for k in range(3)] == [3, 3, 3]
    run(*job, "-dstnodata", 1, label, source, workdir / "given.tif")
    assert np.array_equal(pa, gdal.Open(str(workdir / "given.tif")).ReadAsArray())
