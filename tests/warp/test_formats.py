"""varnwarp's output formats end to end: every format GDAL copies or creates
read back against varnwarp's own GeoTIFF of the same job (values bit for bit
where lossless, georeferencing, nodata, the label), the format from the
extension and gdalwarp's warnings, refusals with their reasons, sidecars moved
with the file, directory outputs, nothing left behind on failure or on a
signal, and inputs through GDAL's /vsizip/ and /vsicurl/."""
import http.server
import os
import resource
import signal
import subprocess
import threading
import time
import zipfile

import numpy as np
import pyproj
import pytest
from osgeo import gdal

from conftest import (NORTH, VARNWARP, analytic_grid, mars_geographic, reference_proj, run,
                      write_label, write_raster)

SIZE = ["-ts", 24, 20]


def names(directory):
    return sorted(os.listdir(directory))


def partials(directory):
    return [f for f in os.listdir(directory) if ".partial" in f]


@pytest.fixture
def job(workdir):
    """A north polar label and inputs of several types and band counts:
    (workdir, label, {name: input path})."""
    label = write_label(workdir, "map.lbl", **NORTH)
    values, gt = analytic_grid(-180.0, 180.0, 90.0, -90.0, 4.0)
    byte = (values * 100 + 120).astype(np.uint8)
    inputs = {
        "float64": write_raster(workdir / "f64.tif", values, gt, mars_geographic()),
        "float32": write_raster(workdir / "f32.tif", values.astype(np.float32), gt,
                                mars_geographic(), nodata=-9999.0, dtype=gdal.GDT_Float32),
        "int16": write_raster(workdir / "i16.tif", np.stack([values * 3000, values * -2000]), gt,
                              mars_geographic(), nodata=-32768, dtype=gdal.GDT_Int16),
        "uint16": write_raster(workdir / "u16.tif", (values * 30000 + 32768).astype(np.uint16),
                               gt, mars_geographic(), nodata=0, dtype=gdal.GDT_UInt16),
        "byte": write_raster(workdir / "byte.tif", byte, gt, mars_geographic(), nodata=0,
                             dtype=gdal.GDT_Byte),
        "rgb": write_raster(workdir / "rgb.tif", np.stack([byte, 255 - byte, byte // 2]), gt,
                            mars_geographic(), nodata=0, dtype=gdal.GDT_Byte),
        "five": write_raster(workdir / "five.tif", np.stack([byte] * 5), gt, mars_geographic(),
                             nodata=0, dtype=gdal.GDT_Byte),
        # GPKG's gridded coverage states -32768 for Int16, and no NaN for Float32.
        "int16zero": write_raster(workdir / "i16zero.tif", values * 3000, gt, mars_geographic(),
                                  nodata=0, dtype=gdal.GDT_Int16),
        "float32nan": write_raster(workdir / "f32nan.tif", values.astype(np.float32), gt,
                                   mars_geographic(), dtype=gdal.GDT_Float32),
        "scaled": write_raster(workdir / "scaled.tif", np.stack([byte] * 2), gt,
                               mars_geographic(), nodata=0, dtype=gdal.GDT_Byte),
    }
    ds = gdal.Open(inputs["scaled"], gdal.GA_Update)
    for b, scale in ((1, 0.5), (2, 0.25)):
        ds.GetRasterBand(b).SetScale(scale)
    ds = None
    return workdir, label, inputs


def label_item(ds):
    return ds.GetMetadataItem("VARN_LABEL") or ds.GetMetadataItem("NC_GLOBAL#VARN_LABEL")


def maps_like_the_label(srs):
    """Whether `srs` takes points of the body where the label's map, worked out independently
    of the tool (reference_proj), takes them, to a micrometre."""
    lon, lat = np.meshgrid(np.linspace(-180, 180, 13), np.linspace(60, 89, 7))
    points = [pyproj.Proj(crs)(lon, lat) for crs in
              (srs.ExportToProj4(), reference_proj(NORTH["center_lat"], NORTH["center_lon"]))]
    return np.allclose(points[0], points[1], rtol=0, atol=1e-6)


def assert_same_map(out, reference, exact=True):
    """`out` holds `reference`'s grid, CRS, nodata and label, and unless lossy its values."""
    assert (out.RasterXSize, out.RasterYSize, out.RasterCount) == \
        (reference.RasterXSize, reference.RasterYSize, reference.RasterCount)
    assert out.GetGeoTransform() == pytest.approx(reference.GetGeoTransform(), rel=1e-12)
    assert out.GetSpatialRef() is not None and maps_like_the_label(out.GetSpatialRef())
    assert label_item(out) == reference.GetMetadataItem("VARN_LABEL")
    for b in range(1, reference.RasterCount + 1):
        got, want = out.GetRasterBand(b), reference.GetRasterBand(b)
        assert got.DataType == want.DataType
        stated = [got.GetNoDataValue(), want.GetNoDataValue()]
        assert stated[0] == stated[1] or None not in stated and np.isnan(stated).all()
        if exact:
            # Bit for bit: the same bytes in the same type.
            assert got.ReadAsArray().tobytes() == want.ReadAsArray().tobytes()


# (input, output name, options, driver, sidecars beside it, exact values)
FORMATS = [
    ("byte", "out.png", [], "PNG", ["out.png.aux.xml"], True),
    ("uint16", "out.png", [], "PNG", ["out.png.aux.xml"], True),
    ("rgb", "out.png", ["-co", "WORLDFILE=YES"], "PNG", ["out.png.aux.xml", "out.wld"], True),
    ("float64", "out.nc", [], "netCDF", [], True),
    ("int16", "out.nc", [], "netCDF", [], True),
    ("uint16", "out.jp2", [], "JP2OpenJPEG", ["out.jp2.aux.xml"], True),
    ("int16", "out.jp2", [], "JP2OpenJPEG", ["out.jp2.aux.xml"], True),
    ("float32", "out.zarr", [], "Zarr", [], True),
    ("float64", "out.tif", ["-of", "COG"], "GTiff", [], True),
    ("byte", "out.jpg", ["-of", "JPEG"], "JPEG", ["out.jpg.aux.xml"], False),
    ("float32", "out", ["-of", "netCDF"], "netCDF", [], True),
    # Any other format GDAL writes, under the same read-back rule; ESRI's WKT in a .prj.
    ("float32", "out.asc", [], "AAIGrid", ["out.asc.aux.xml", "out.prj"], True),
    # Byte tiles as PNG: GDAL's default for them (AUTO) writes opaque tiles as JPEG.
    ("rgb", "out.gpkg", [], "GPKG", [], True),
]


@pytest.mark.parametrize("source,name,options,driver,sidecars,exact", FORMATS,
                         ids=[f"{f[0]}-{f[1]}-{f[3]}" for f in FORMATS])
def test_each_format_holds_the_geotiffs_map(job, source, name, options, driver, sidecars, exact):
    workdir, label, inputs = job
    before = names(workdir)
    run(*SIZE, label, inputs[source], workdir / "ref.tif")
    status, err = run(*SIZE, *options, label, inputs[source], workdir / name)
    assert ("lossy" in err) == (not exact), err
    out = gdal.Open(str(workdir / name))
    assert out.GetDriver().ShortName == driver
    assert_same_map(out, gdal.Open(str(workdir / "ref.tif")), exact)
    assert names(workdir) == sorted(before + ["ref.tif", name] + sidecars)
    if "out.wld" in sidecars:
        gt = out.GetGeoTransform()
        words = [float(w) for w in (workdir / "out.wld").read_text().split()]
        assert words == pytest.approx([gt[1], gt[2], gt[4], gt[5], gt[0] + gt[1] / 2,
                                       gt[3] + gt[5] / 2], rel=1e-12)


@pytest.mark.parametrize("source,name", [("byte", "out.nc"), ("byte", "out.zarr"),
                                         ("byte", "out.png"), ("rgb", "out.zarr")])
def test_the_label_reads_back_for_the_way_back(job, source, name):
    # -I without a LABEL takes the label out of the map: the same as from the GeoTIFF.
    workdir, label, inputs = job
    run(*SIZE, label, inputs[source], workdir / "ref.tif")
    run(*SIZE, label, inputs[source], workdir / name)
    run("-I", "-ts", 30, 10, workdir / "ref.tif", workdir / "back-ref.tif")
    run("-I", "-ts", 30, 10, workdir / name, workdir / "back.tif")
    a, b = (gdal.Open(str(workdir / f)) for f in ("back.tif", "back-ref.tif"))
    assert a.GetGeoTransform() == b.GetGeoTransform()
    assert np.array_equal(a.ReadAsArray(), b.ReadAsArray())


def zarr_array(path, name):
    """The array `name` of the Zarr store at `path`, through GDAL's multidimensional API."""
    store = gdal.OpenEx(str(path), gdal.OF_MULTIDIM_RASTER)
    return store, store.GetRootGroup().OpenMDArray(name)


@pytest.mark.parametrize("source,options,chunks", [
    ("int16", [], [1, 20, 24]),
    ("rgb", ["-co", "BLOCKSIZE=8,16", "-co", "COMPRESS=ZLIB"], [1, 8, 16]),
])
def test_a_zarr_of_several_bands_is_one_array_along_band(job, source, options, chunks):
    # One array (band, Y, X), as xarray reads a stack of bands: every band's values bit for bit
    # the GeoTIFF's, the pixel centres as coordinates, nodata as the fill value, the label.
    workdir, label, inputs = job
    run(*SIZE, label, inputs[source], workdir / "ref.tif")
    run(*SIZE, *options, label, inputs[source], workdir / "out.zarr")
    ref = gdal.Open(str(workdir / "ref.tif"))
    store, array = zarr_array(workdir / "out.zarr", "out")
    assert sorted(store.GetRootGroup().GetMDArrayNames()) == ["X", "Y", "band", "out"]
    assert [d.GetName() for d in array.GetDimensions()] == ["band", "Y", "X"]
    assert array.GetBlockSize() == chunks
    assert array.ReadAsArray().tobytes() == ref.ReadAsArray().tobytes()
    x0, dx, _, y0, _, dy = ref.GetGeoTransform()
    coordinate = {d.GetName(): d.GetIndexingVariable().ReadAsArray() for d in array.GetDimensions()}
    assert list(coordinate["band"]) == list(range(1, ref.RasterCount + 1))
    assert coordinate["X"] == pytest.approx(x0 + (np.arange(24) + 0.5) * dx, rel=1e-15)
    assert coordinate["Y"] == pytest.approx(y0 + (np.arange(20) + 0.5) * dy, rel=1e-15)
    assert array.GetNoDataValueAsDouble() == ref.GetRasterBand(1).GetNoDataValue()
    assert maps_like_the_label(array.GetSpatialRef())
    attributes = {a.GetName(): a.Read() for a in array.GetAttributes()}
    assert attributes["VARN_LABEL"] == ref.GetMetadataItem("VARN_LABEL")
    if "COMPRESS=ZLIB" in options:
        assert '"id":"zlib"' in (workdir / "out.zarr" / "out" / ".zarray").read_text().replace(
            " ", "").replace("\n", "")
    xarray = pytest.importorskip("xarray")
    data = xarray.open_zarr(str(workdir / "out.zarr"), mask_and_scale=False)["out"]
    assert data.dims == ("band", "Y", "X") and data.values.tobytes() == ref.ReadAsArray().tobytes()
    assert partials(workdir) == []


def test_a_zarr_of_several_bands_keeps_their_shared_scale_and_unit(job):
    workdir, label, inputs = job
    ds = gdal.Open(inputs["rgb"], gdal.GA_Update)
    for b in (1, 2, 3):
        ds.GetRasterBand(b).SetScale(0.5)
        ds.GetRasterBand(b).SetOffset(-3.0)
        ds.GetRasterBand(b).SetUnitType("K")
    ds = None
    run(*SIZE, label, inputs["rgb"], workdir / "out.zarr")
    _, array = zarr_array(workdir / "out.zarr", "out")
    assert (array.GetScale(), array.GetOffset(), array.GetUnit()) == (0.5, -3.0, "K")


# (output name, -of or None, driver written, warning or None): gdalwarp's choice.
CHOICES = [
    ("out.tif", None, "GTiff", None),
    ("out.TIFF", None, "GTiff", None),
    ("out", None, "GTiff", None),
    ("out.png", None, "PNG", None),
    ("out.nc", None, "netCDF", None),
    ("out.jp2", None, "JP2OpenJPEG", None),
    ("out.zarr", None, "Zarr", None),
    ("out.png", "png", "PNG", None),
    ("out.tif", "COG", "GTiff", None),
    ("out.png", "GTiff", "GTiff", "-of GTiff is given, but [{out}]'s extension .png is PNG's: "
                                  "writing a GTiff file under that name"),
    ("out.tif", "netCDF", "netCDF", "extension .tif is GTiff's: writing a netCDF file"),
    ("out.weird", "GTiff", "GTiff", None),
]


@pytest.mark.parametrize("name,given,driver,warning", CHOICES,
                         ids=[f"{c[0]}-{c[1]}" for c in CHOICES])
def test_the_format_follows_the_extension_unless_given(job, name, given, driver, warning):
    workdir, label, inputs = job
    options = ["-of", given] if given else []
    status, err = run(*SIZE, *options, label, inputs["byte"], workdir / name)
    if warning:
        assert warning.format(out=workdir / name) in err, err
    else:
        assert "extension" not in err and "several GDAL formats" not in err, err
    assert gdal.OpenEx(str(workdir / name)).GetDriver().ShortName == driver


# (input, output name, options, message): refused before or after GDAL writes, with nothing
# left behind.
REFUSALS = [
    ("float64", "out.png", [], "the output's band type Float64 (the input's values) is one PNG "
                               "does not hold (it holds Byte UInt16)"),
    ("int16", "out.jpg", ["-of", "JPEG"], "band type Int16 (the input's values) is one JPEG "
                                          "does not hold (it holds Byte)"),
    ("five", "out.png", [], "the output has 5 bands, and PNG holds 1 to 4 bands"),
    ("five", "out.gpkg", [], "the output has 5 bands, and GPKG holds 1 to 4 bands of Byte"),
    ("int16", "out.gpkg", [], "the output has 2 bands, and GPKG holds 1 to 4 bands of Byte "
                              "(grey, grey and alpha, RGB, RGBA) and one of its other types"),
    ("scaled", "out.zarr", [], "its bands' scales or offsets differ, and a Zarr array holds one "
                               "of each"),
    ("int16", "out.zarr", ["-co", "BLOCKSIZE=4"], "-co BLOCKSIZE=4 takes the chunk's rows and "
                                                  "columns (Y,X)"),
    ("byte", "out.jpg", [], "JPEG's compression is lossy and would change the values; give -of "
                            "JPEG to accept that"),
    ("uint16", "out.jp2", ["-co", "QUALITY=50"], "JPEG 2000 is lossy with -co QUALITY below 100"),
    ("uint16", "out.jp2", ["-co", "REVERSIBLE=NO"], "JPEG 2000 is lossy"),
    ("rgb", "out.gpkg", ["-co", "TILE_FORMAT=JPEG"], "GPKG's -co TILE_FORMAT=JPEG is lossy "
                                                     "(varnwarp's default for Byte tiles is "
                                                     "TILE_FORMAT=PNG) and would change the values"),
    ("byte", "out.png", ["-co", "NBITS=4"], "would store the values in other than the 8 bits"),
    ("byte", "out.foo", [], "cannot tell the format of [{out}] from its extension .foo, which no "
                            "GDAL format claims: give -of"),
    ("byte", "out.tif", ["-of", "NoSuchFormat"], "-of NoSuchFormat: GDAL has no raster format"),
    ("byte", "out.tif", ["-of", "MEM"], "-of MEM keeps the output in memory only"),
    ("byte", "out.vrt", [], "as a VRT would refer to the temporary GeoTIFF"),
    # Written by GDAL, then refused on reading it back: a format that changes what it holds.
    ("float64", "out.grd", ["-of", "GSAG"], "as GSAG would change the nodata value nan to"),
    ("float64", "out.xyz", [], "as XYZ would store band 1 as Float32, not Float64"),
    # ... with the -dstnodata that would do (test_the_nodata_a_refusal_offers_is_kept).
    ("int16zero", "out.gpkg", [], "as GPKG would change the nodata value 0 to -32768 (give "
                                  "-dstnodata -32768, the value it keeps, or None for no nodata)"),
    ("float32nan", "out.gpkg", [], "as GPKG would lose the nodata value nan (give -dstnodata "
                                   "another value, or None for no nodata)"),
    ("float32", "out.asc", ["-co", "DECIMAL_PRECISION=3"],
     "as AAIGrid would change the values: band 1 pixel (0, 0) reads back as"),
]


@pytest.mark.parametrize("source,name,options,message", REFUSALS, ids=[r[3][:40] for r in REFUSALS])
def test_what_a_format_cannot_hold_is_refused(job, source, name, options, message):
    workdir, label, inputs = job
    before = names(workdir)
    status, err = run(*SIZE, *options, label, inputs[source], workdir / name, check=False)
    assert status == 2 and message.format(out=workdir / name) in err, err
    assert names(workdir) == before


@pytest.mark.parametrize("source,nodata", [("int16zero", "-32768"), ("int16zero", "None"),
                                           ("float32nan", "-9999"), ("float32nan", "None")])
def test_the_nodata_a_refusal_offers_is_kept(job, source, nodata):
    # What the refusal above offers writes the GPKG, the same map as the GeoTIFF of that nodata.
    workdir, label, inputs = job
    run(*SIZE, "-dstnodata", nodata, label, inputs[source], workdir / "ref.tif")
    run(*SIZE, "-dstnodata", nodata, label, inputs[source], workdir / "out.gpkg")
    ref = gdal.Open(str(workdir / "ref.tif"))
    assert (ref.GetRasterBand(1).GetNoDataValue() is None) == (nodata == "None")
    assert_same_map(gdal.Open(str(workdir / "out.gpkg")), ref)
    assert partials(workdir) == []


def test_the_lossy_format_asked_for_says_so(job):
    workdir, label, inputs = job
    status, err = run(*SIZE, "-of", "JP2OpenJPEG", "-co", "QUALITY=30", label, inputs["uint16"],
                      workdir / "out.jp2")
    assert "JPEG 2000 is lossy" in err and "are not the warp's" in err, err
    assert gdal.Open(str(workdir / "out.jp2")).GetRasterBand(1).DataType == gdal.GDT_UInt16


# Each: options, the input, the warning's start, the compression GDAL reports.
LOSSY_TIFFS = [
    (["-co", "COMPRESS=JPEG"], "byte", "-co COMPRESS=JPEG is lossy", "JPEG"),
    (["-of", "COG", "-co", "COMPRESS=JPEG"], "rgb", "-co COMPRESS=JPEG is lossy", "JPEG"),
    (["--overviews", "-co", "COMPRESS=JPEG"], "byte", "-co COMPRESS=JPEG is lossy", "JPEG"),
    (["-co", "COMPRESS=WEBP"], "rgb", "-co COMPRESS=WEBP is lossy without -co WEBP_LOSSLESS",
     "WEBP"),
    (["-co", "COMPRESS=LERC", "-co", "MAX_Z_ERROR=0.5"], "float32",
     "-co COMPRESS=LERC is lossy with -co MAX_Z_ERROR above 0", "LERC"),
]


@pytest.mark.parametrize("options,source,warning,compression", LOSSY_TIFFS,
                         ids=["gtiff-jpeg", "cog-jpeg", "overviews-jpeg", "gtiff-webp",
                              "gtiff-lerc"])
def test_a_lossy_geotiff_compression_is_written_with_a_warning(job, options, source, warning,
                                                                compression):
    # The compression is the user's -co, so asked for by name: written (as gdalwarp writes
    # it), the map kept, and the changed values said.
    workdir, label, inputs = job
    run(*SIZE, label, inputs[source], workdir / "ref.tif")
    status, err = run(*SIZE, *options, label, inputs[source], workdir / "out.tif")
    assert warning in err and "are not the warp's" in err, err
    out = gdal.Open(str(workdir / "out.tif"))
    assert compression in out.GetMetadataItem("COMPRESSION", "IMAGE_STRUCTURE")  # YCbCr JPEG
    assert_same_map(out, gdal.Open(str(workdir / "ref.tif")), exact=False)
    assert partials(workdir) == []


def test_a_zarr_store_is_replaced_only_by_overwrite(job):
    workdir, label, inputs = job
    store = workdir / "out.zarr"
    run("-ts", 24, 20, label, inputs["byte"], store)
    status, err = run("-ts", 12, 10, label, inputs["byte"], store, check=False)
    assert status == 2 and "exists (use --overwrite)" in err
    run("--overwrite", "-ts", 12, 10, label, inputs["float32"], store)
    ds = gdal.Open(str(store))
    # The whole store is the new one: its size and type, no array of the old store.
    assert (ds.RasterXSize, ds.RasterYSize, ds.GetRasterBand(1).DataType) == \
        (12, 10, gdal.GDT_Float32)
    (workdir / "fresh").mkdir()
    run("-ts", 12, 10, label, inputs["float32"], workdir / "fresh" / "out.zarr")
    assert sorted(os.listdir(store)) == sorted(os.listdir(workdir / "fresh" / "out.zarr"))
    assert partials(workdir) == []
    # An empty directory is replaced too, with --overwrite.
    (workdir / "empty.zarr").mkdir()
    run("--overwrite", *SIZE, label, inputs["byte"], workdir / "empty.zarr")
    assert gdal.Open(str(workdir / "empty.zarr")).RasterXSize == 24


def test_a_directory_that_is_not_a_zarr_store_is_never_removed(job):
    workdir, label, inputs = job
    precious = workdir / "data.zarr"
    precious.mkdir()
    (precious / "notes.txt").write_text("keep me")
    status, err = run("--overwrite", *SIZE, label, inputs["byte"], precious, check=False)
    assert status == 2 and "is a directory that is not a Zarr store" in err, err
    assert names(precious) == ["notes.txt"] and partials(workdir) == []
    (workdir / "dir.png").mkdir()
    status, err = run("--overwrite", *SIZE, label, inputs["byte"], workdir / "dir.png",
                      check=False)
    assert status == 2 and "is a directory, which a PNG file does not replace" in err, err


def test_overwrite_drops_the_old_outputs_sidecars(job):
    workdir, label, inputs = job
    run(*SIZE, "-co", "WORLDFILE=YES", label, inputs["byte"], workdir / "out.png")
    run("--overwrite", *SIZE, label, inputs["byte"], workdir / "out.png")
    assert "out.wld" not in names(workdir) and "out.png.aux.xml" in names(workdir)
    # A stale .aux.xml beside a new netCDF would give it the old metadata: it goes.
    (workdir / "out.nc.aux.xml").write_text("<PAMDataset><Metadata><MDI key='old'>1</MDI>"
                                           "</Metadata></PAMDataset>")
    run(*SIZE, label, inputs["byte"], workdir / "out.nc")
    assert "out.nc.aux.xml" not in names(workdir)


# Stale sidecars of an old output: (output, options, sidecars made beside the old one:
# "ovr" external overviews as gdaladdo -ro makes them, "msk" an external mask, or a file's
# name and text). The new output must be what a fresh run writes: no file of the old one
# left, the new values, overviews, mask, colour table and georeferencing.
OLD_SIDECARS = {
    "gtiff": ("out.tif", [], ["ovr", "msk"]),
    "gtiff-overviews": ("out.tif", ["--overviews"], ["ovr", "msk"]),
    "png": ("out.png", [], ["ovr", "msk", ("out.pgw", "9\n0\n0\n-9\n5\n5\n")]),
    "ehdr-colour-file": ("out.bil", [], ["ovr", ("out.clr", "0 255 0 0\n1 0 255 0\n")]),
}


def described(path):
    """What gdalinfo says of the raster at `path`, files by name only."""
    info = gdal.Info(str(path), format="json", computeChecksum=True)
    bands = [{key: band.get(key) for key in ("checksum", "overviews", "colorTable", "mask",
                                             "noDataValue", "type")}
             for band in info["bands"]]
    return (sorted(os.path.basename(f) for f in info["files"]), info["geoTransform"], bands)


@pytest.mark.parametrize("case", OLD_SIDECARS)
def test_overwrite_removes_the_replaced_outputs_own_sidecars(job, case):
    # gdalwarp -overwrite deletes the old dataset with its driver, sidecars and all; left,
    # GDAL would read the old overviews, mask, colour table or world file with the new one.
    workdir, label, inputs = job
    name, options, stale = OLD_SIDECARS[case]
    out = workdir / name
    run(*SIZE, label, inputs["byte"], out)
    for sidecar in stale:
        if sidecar == "ovr":
            gdal.Open(str(out)).BuildOverviews("NEAREST", [2])
        elif sidecar == "msk":
            gdal.Open(str(out)).CreateMaskBand(gdal.GMF_PER_DATASET)
        else:
            (workdir / sidecar[0]).write_text(sidecar[1])
    old = set(names(workdir))
    assert {f"{name}.ovr"} <= old and described(out)[0] != [name]
    run("--overwrite", *SIZE, *options, label, inputs["uint16"], out)
    (workdir / "fresh").mkdir()
    run(*SIZE, *options, label, inputs["uint16"], workdir / "fresh" / name)
    assert described(out) == described(workdir / "fresh" / name)
    assert set(names(workdir)) - old == {"fresh"} and partials(workdir) == []
    stem = name.split(".")[0] + "."
    assert [f for f in names(workdir) if f.startswith(stem)] == \
        [f for f in names(workdir / "fresh") if f.startswith(stem)]


@pytest.mark.parametrize("owner", [True, False], ids=["beside-its-file", "alone"])
def test_overwrite_removes_a_sidecar_of_another_case_only_where_it_has_no_file(job, owner):
    # GDAL lists out.TIF.ovr for out.tif where out.tif.ovr is not there (its sibling names are
    # matched without case). Beside out.TIF, another file where case counts, it is that file's
    # and stays; alone, GDAL reads it as out.tif's overviews, and it goes.
    workdir, label, inputs = job
    out, other = workdir / "out.tif", workdir / "out.TIF"
    run(*SIZE, label, inputs["byte"], out)
    run(*SIZE, label, inputs["byte"], other)
    gdal.Open(str(other)).BuildOverviews("NEAREST", [2])
    if not owner:
        other.unlink()
    assert gdal.Open(str(out)).GetFileList() == [str(out), f"{other}.ovr"]
    before = {f: (workdir / f).read_bytes() for f in names(workdir) if f.startswith("out.T")}
    run("--overwrite", *SIZE, label, inputs["uint16"], out)
    after = {f: (workdir / f).read_bytes() for f in names(workdir) if f.startswith("out.T")}
    assert after == (before if owner else {})
    assert gdal.Open(str(out)).GetFileList() == [str(out)] + ([f"{other}.ovr"] if owner else [])


def test_a_failed_overwrite_keeps_the_old_outputs_sidecars(job):
    workdir, label, inputs = job
    out = workdir / "out.tif"
    run(*SIZE, label, inputs["byte"], out)
    gdal.Open(str(out)).BuildOverviews("NEAREST", [2])
    gdal.Open(str(out)).CreateMaskBand(gdal.GMF_PER_DATASET)
    before = {f: (workdir / f).read_bytes() for f in names(workdir)}

    def small_files():  # a file size limit, as a nearly full disk: writes fail with EFBIG
        resource.setrlimit(resource.RLIMIT_FSIZE, (100000, 100000))
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)

    result = subprocess.run([VARNWARP, "-q", "--overwrite", "-co", "COMPRESS=NONE", "-ts", "400",
                             "400", label, inputs["byte"], str(out)],
                            capture_output=True, text=True, timeout=120, preexec_fn=small_files)
    assert result.returncode != 0, result.stderr
    assert {f: (workdir / f).read_bytes() for f in names(workdir)} == before


def test_a_memory_output_is_refused_on_the_command_line(job):
    # The process's /vsimem/ goes with it: status 0 would say a map was written nowhere.
    workdir, label, inputs = job
    for name in ("/vsimem/out.tif", "/vsimem/out.png"):
        status, err = run(*SIZE, label, inputs["byte"], name, check=False)
        assert status == 2 and f"[{name}] is in GDAL's memory, which goes when varnwarp ends" \
            in err, err


# Each: the file system, the output's path in it ({} the test's directory), options.
UNRENAMABLE = [
    ("/vsizip/", "/vsizip/{}/out.zip/out.tif", []),
    ("/vsitar/", "/vsitar/{}/out.tar/out.png", []),
    ("/vsigzip/", "/vsigzip/{}/out.tif.gz", ["-of", "GTiff"]),
    ("/vsistdout/", "/vsistdout/", ["-of", "GTiff"]),
    ("/vsicurl/", "/vsicurl/http://127.0.0.1:9/out.tif", []),
]


@pytest.mark.parametrize("prefix,path,options", UNRENAMABLE, ids=[u[0] for u in UNRENAMABLE])
def test_an_output_where_nothing_is_renamed_is_refused_leaving_nothing(job, prefix, path,
                                                                        options):
    # No member of an archive, nor the standard output, takes a rename into place; GDAL made
    # the archive, then failed ("failed: Success" for the standard output).
    workdir, label, inputs = job
    before = names(workdir)
    status, err = run(*SIZE, *options, label, inputs["byte"], path.format(workdir), check=False)
    assert status == 2 and f"which GDAL's {prefix} cannot do" in err, err
    assert names(workdir) == before


def test_a_sidecar_of_another_file_is_never_replaced(job):
    # a.sdat's CRS is in a.prj, a name EHdr's a.bil writes too: a new a.bil of another map
    # must not give a.sdat that map. With --overwrite of an existing a.bil its own goes.
    workdir, label, inputs = job
    GRID = ["--resolution", 200000]  # SAGA's cells are square
    other = write_label(workdir, "east.lbl", **dict(NORTH, center_lon=45.0))
    run(*GRID, label, inputs["byte"], workdir / "a.sdat")
    prj = (workdir / "a.prj").read_bytes()
    before = names(workdir)
    for options in ([], ["--overwrite"]):
        status, err = run(*GRID, *options, other, inputs["byte"], workdir / "a.bil", check=False)
        assert status == 2 and "its sidecar [" in err and "a.prj] exists" in err, err
        assert names(workdir) == before and (workdir / "a.prj").read_bytes() == prj
    assert "+lon_0=0 " in gdal.Open(str(workdir / "a.sdat")).GetSpatialRef().ExportToProj4()
    (workdir / "a.prj").unlink()
    run(*GRID, other, inputs["byte"], workdir / "a.bil")
    run("--overwrite", *GRID, label, inputs["byte"], workdir / "a.bil")
    assert "+lon_0=0 " in gdal.Open(str(workdir / "a.bil")).GetSpatialRef().ExportToProj4()


@pytest.mark.parametrize("name", ["out.nc", "out.zarr"])
def test_a_signal_removes_the_work_directory(job, name):
    workdir, label, inputs = job
    process = subprocess.Popen([VARNWARP, "-q", "-j", "1", "-r", "cubic", "-ts", "6000", "6000",
                                label, inputs["float64"], str(workdir / name)],
                               stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 30
    # Until the GeoTIFF inside the work directory is being written.
    while process.poll() is None and time.monotonic() < deadline and not any(
            os.listdir(workdir / p) for p in partials(workdir) if (workdir / p).is_dir()):
        time.sleep(0.005)
    assert partials(workdir), "the run ended before it made its work directory"
    process.send_signal(signal.SIGTERM)
    assert process.wait(timeout=60) == -signal.SIGTERM
    assert partials(workdir) == [] and not os.path.lexists(workdir / name)


@pytest.mark.parametrize("name,options,sidecars", [
    ("out.png", [], ["out.png.aux.xml"]),
    ("out.tif", ["-co", "TFW=YES"], ["out.tfw"]),
])
def test_a_signal_just_after_the_outputs_move_keeps_its_sidecars(job, name, options, sidecars):
    # The output is in place when the signal comes: its sidecars (a PNG's CRS and geotransform
    # in its .aux.xml) are moved beside it before the signal ends the process, never removed.
    shim = os.environ.get("VARN_RENAME_SIGNAL")
    if not shim:
        pytest.skip("VARN_RENAME_SIGNAL (the rename_signal module ctest passes) is not set")
    workdir, label, inputs = job
    out = workdir / name
    env = dict(os.environ, LD_PRELOAD=shim, VARN_SIGNAL_AFTER_RENAME_TO=str(out),
               ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0")
    result = subprocess.run([VARNWARP, "-q", *map(str, SIZE), *options, label, inputs["byte"],
                             str(out)], env=env, capture_output=True, text=True, timeout=120)
    # Ended by the signal, or by the run's own end where that came first on another thread.
    assert result.returncode in (-signal.SIGTERM, 0), result.stderr
    assert all((workdir / s).stat().st_size > 0 for s in sidecars), names(workdir)
    assert partials(workdir) == []
    ds = gdal.Open(str(out))
    assert ds.GetSpatialRef() is not None and maps_like_the_label(ds.GetSpatialRef())
    assert ds.GetGeoTransform() != (0.0, 1.0, 0.0, 0.0, 0.0, 1.0)


def test_a_zipped_input_reads_as_the_file(job):
    workdir, label, inputs = job
    with zipfile.ZipFile(workdir / "in.zip", "w") as z:
        z.write(inputs["int16"], "inside/i16.tif")
    run(*SIZE, label, inputs["int16"], workdir / "plain.tif")
    run(*SIZE, label, f"/vsizip/{workdir}/in.zip/inside/i16.tif", workdir / "zipped.tif")
    a, b = (gdal.Open(str(workdir / f)) for f in ("plain.tif", "zipped.tif"))
    assert a.ReadAsArray().tobytes() == b.ReadAsArray().tobytes()


class RangeHandler(http.server.SimpleHTTPRequestHandler):
    """Serves files with byte ranges, as /vsicurl/ reads them."""

    def log_message(self, *args):
        pass

    def do_GET(self):
        path = self.translate_path(self.path)
        if not os.path.isfile(path):
            self.send_error(404)
            return
        data = open(path, "rb").read()
        ranged = self.headers.get("Range", "")
        start, end = 0, len(data) - 1
        if ranged.startswith("bytes="):
            first, _, last = ranged[6:].partition("-")
            start, end = int(first), min(int(last) if last else end, end)
        self.send_response(206 if ranged else 200)
        if ranged:
            self.send_header("Content-Range", f"bytes {start}-{end}/{len(data)}")
        self.send_header("Content-Length", str(end - start + 1))
        self.send_header("Accept-Ranges", "bytes")
        self.end_headers()
        self.wfile.write(data[start:end + 1])

    def do_HEAD(self):
        path = self.translate_path(self.path)
        if not os.path.isfile(path):
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Length", str(os.path.getsize(path)))
        self.send_header("Accept-Ranges", "bytes")
        self.end_headers()


def test_an_input_over_http_reads_as_the_file(job):
    workdir, label, inputs = job
    handler = lambda *a, **k: RangeHandler(*a, directory=str(workdir), **k)  # noqa: E731
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        url = f"/vsicurl/http://127.0.0.1:{server.server_port}/{os.path.basename(inputs['int16'])}"
        env = {k: v for k, v in os.environ.items() if "proxy" not in k.lower()}
        env.update(GDAL_DISABLE_READDIR_ON_OPEN="EMPTY_DIR", CPL_VSIL_CURL_ALLOWED_EXTENSIONS=".tif")
        run(*SIZE, label, inputs["int16"], workdir / "plain.tif")
        subprocess.run([VARNWARP, "-q", *map(str, SIZE), label, url, str(workdir / "remote.tif")],
                       check=True, env=env, timeout=120)
    finally:
        server.shutdown()
    a, b = (gdal.Open(str(workdir / f)) for f in ("plain.tif", "remote.tif"))
    assert a.ReadAsArray().tobytes() == b.ReadAsArray().tobytes()
