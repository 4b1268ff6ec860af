"""Data equal to the output's nodata value: written one step off it (so that it does not read
as nodata), and never silently: each band where that happens is named on standard error with
the count, the value it was written as, where the nodata value comes from and the remedy.
The counts are checked against the output itself (the input never holds the value the moved
data is written as) and against the same run with -dstnodata None, where nothing moves."""
import re

import numpy as np
import pytest
from osgeo import gdal

from conftest import NORTH, mars_geographic, run, write_label, write_raster

GT = [-180.0, 2.0, 0.0, 90.0, 0.0, -2.0]


def halves(low, high, bands=1):
    """`low` east of the prime meridian and `high` west of it, band by band."""
    values = np.empty((bands, 90, 180))
    for b in range(bands):
        values[b][:, :90] = high[b] if isinstance(high, list) else high
        values[b][:, 90:] = low[b] if isinstance(low, list) else low
    return values


F32_TINY = float(np.nextafter(np.float32(0), np.float32(1)))

# Each: input type, the input's values (low, high, bands), the input's own nodata, options,
# the nodata value the output states, the moved pixels' value (None: nothing moves, and no
# warning), what the warning says of where the nodata value comes from.
CASES = {
    # varnwarp's default for an integer type without nodata is 0: the 0s move to 1.
    "byte-default": (gdal.GDT_Byte, (0, 5, 1), None, [], 0, 1, "varnwarp's default nodata for Byte"),
    "int16-default": (gdal.GDT_Int16, (0, 5, 1), None, [], 0, 1,
                      "varnwarp's default nodata for Int16"),
    "uint16-default": (gdal.GDT_UInt16, (0, 5, 1), None, [], 0, 1,
                       "varnwarp's default nodata for UInt16"),
    # The input's own nodata 0 dropped: its 0s are data, and meet the default.
    "srcnodata-none": (gdal.GDT_Byte, (0, 5, 1), 0, ["-srcnodata", "None"], 0, 1,
                       "under -srcnodata None"),
    "dstnodata-given": (gdal.GDT_Byte, (0, 5, 1), None, ["-dstnodata", "5"], 5, 6,
                        "-dstnodata's value"),
    "dstnodata-top": (gdal.GDT_Byte, (0, 255, 1), None, ["-dstnodata", "255"], 255, 254,
                      "-dstnodata's value"),
    "float-dstnodata": (gdal.GDT_Float32, (0, 5, 1), None, ["-dstnodata", "0"], 0, F32_TINY,
                        "-dstnodata's value"),
    # A value the data do not hold, or no nodata at all: nothing moves, nothing is said.
    "dstnodata-unheld": (gdal.GDT_Byte, (0, 5, 1), None, ["-dstnodata", "200"], 200, None, ""),
    "dstnodata-none": (gdal.GDT_Byte, (0, 5, 1), None, ["-dstnodata", "None"], None, None, ""),
    "float-default": (gdal.GDT_Float32, (0, 5, 1), None, [], np.nan, None, ""),
    "own-nodata-unheld": (gdal.GDT_Byte, (0, 5, 1), 7, [], 7, None, ""),
    # Band 2 alone holds 0: only band 2 is named.
    "second-band": (gdal.GDT_Byte, ([3, 0], [5, 5], 2), None, [], 0, 1,
                    "varnwarp's default nodata for Byte"),
    # -srcnodata 0 on two bands: a pixel is nodata only where both hold 0 (none is), so band
    # 2's 0s are data, on the output's nodata 0 that -srcnodata gives (the file has none).
    "srcnodata-values": (gdal.GDT_Byte, ([3, 0], [5, 5], 2), None, ["-srcnodata", "0"], 0, 1,
                         "-srcnodata's value"),
}

WARNING = re.compile(r"band (\d+): (\d+) pixels? of data equal to the nodata value (\S+) "
                     r"(?:was|were) written as (\S+), so as not to read as nodata; \3 is (.*); "
                     r"give -dstnodata a value the data do not hold, or -dstnodata None")


@pytest.mark.parametrize("name", CASES)
def test_data_on_the_nodata_value_is_moved_with_a_warning(workdir, name):
    dtype, (low, high, bands), own, options, stated, moved_to, origin = CASES[name]
    label = write_label(workdir, "map.lbl", **NORTH)
    values = halves(low, high, bands)
    source = write_raster(workdir / "in.tif", values, GT, mars_geographic(), nodata=own,
                          dtype=dtype)
    _, stderr = run(*options, "-ts", 60, 60, label, source, workdir / "out.tif")
    ds = gdal.Open(str(workdir / "out.tif"))
    got = ds.ReadAsArray().astype(np.float64).reshape(bands, 60, 60)
    for b in range(bands):
        value = ds.GetRasterBand(b + 1).GetNoDataValue()
        assert (value is None) if stated is None else np.array_equal(value, stated,
                                                                     equal_nan=True)
    warnings = {int(m.group(1)): m for m in WARNING.finditer(stderr)}
    if moved_to is None:
        assert "written as" not in stderr, stderr
        return
    # The same job without a nodata value: the moved pixels are exactly its pixels of data
    # equal to the nodata value.
    plain = [o for i, o in enumerate(options)
             if o != "-dstnodata" and (i == 0 or options[i - 1] != "-dstnodata")]
    run(*plain, "-dstnodata", "None", "-ts", 60, 60, label, source, workdir / "plain.tif")
    base = gdal.Open(str(workdir / "plain.tif")).ReadAsArray().astype(np.float64)
    base = base.reshape(bands, 60, 60)
    for b in range(bands):
        holds = bool(np.any(values[b] == stated))
        if not holds:
            assert b + 1 not in warnings, stderr
            assert np.array_equal(got[b], base[b]), b
            continue
        moved = got[b] == np.float64(moved_to)
        assert moved.sum() > 0
        assert not np.any(values[b] == moved_to)  # so every such output pixel was moved
        assert np.array_equal(moved, (base[b] == stated) & (got[b] != stated)), b
        m = warnings[b + 1]
        assert int(m.group(2)) == int(moved.sum()), stderr
        assert float(m.group(3)) == stated and float(m.group(4)) == np.float64(moved_to)
        assert origin in m.group(5), stderr
    assert set(warnings) == {b + 1 for b in range(bands) if np.any(values[b] == stated)}
