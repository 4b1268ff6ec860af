"""varnwarp beside gdalwarp (Debian's gdal-bin) on the same job, each of
gdalwarp's spellings that varnwarp takes given to both tools as gdalwarp's
users type it, gdalwarp with the PROJ string of the label's map: the grids
first, then nearest neighbour pixel for pixel with gdalwarp's exact transformer
(-et 0); the cutline by each tool's own rule. The other methods are in
test_beside_gdalwarp_methods.py."""
import numpy as np
import pyproj
import pytest
from osgeo import gdal, ogr

from beside import GEOGRAPHIC, PROJ, TE, gdalwarp, needs_gdalwarp, same_grid, varnwarp
from conftest import (MARS_A, MARS_B, inverse_centres, mars_geographic, pixel_centres, run,
                      write_raster)

pytestmark = needs_gdalwarp


def bare_input(workdir, values):
    """The same values without a CRS, in degrees and on an equirectangular map in metres."""
    degrees = write_raster(workdir / "bare.tif", values, [-180.0, 2.0, 0.0, 90.0, 0.0, -2.0],
                           dtype=gdal.GDT_Byte)
    metre = np.pi * MARS_A / 180  # one degree along the equator
    metres = write_raster(workdir / "bare-eqc.tif", values,
                          [-180 * metre, 2 * metre, 0.0, 90 * metre, 0.0, -2 * metre],
                          dtype=gdal.GDT_Byte)
    return degrees, metres


EQC = f"+proj=eqc +a={MARS_A!r} +b={MARS_B!r} +units=m +no_defs"

# Each row: the options both tools get (after -et 0 for gdalwarp), which input they read
# ("in": the global one; "cap": the part north of 64 N only; "bare", "bare-eqc": no CRS),
# and what else must agree.
SPELLINGS = {
    "-te -tr": (["-te", *TE, "-tr", 20000, 20000], "in", ()),
    # 100.2 by 100.5 pixels: rounded to the nearest, halves upwards, by both (100 by 101).
    "-te -tr, rounded": (["-te", -1001000, -1009000, 1003000, 1001000, "-tr", 20000, 20000],
                         "in", ()),
    "-te -ts": (["-te", *TE, "-ts", 90, 110], "in", ()),
    "-r near": (["-te", *TE, "-tr", 20000, 20000, "-r", "near"], "in", ()),
    "-r nearest": (["-te", *TE, "-tr", 20000, 20000, "-r", "nearest"], "in", ()),
    "-of GTiff": (["-te", *TE, "-tr", 20000, 20000, "-of", "GTiff"], "in", ("driver",)),
    "-of COG": (["-te", *TE, "-tr", 20000, 20000, "-of", "COG"], "in", ("layout",)),
    "-co": (["-te", *TE, "-tr", 20000, 20000, "-co", "TILED=YES", "-co", "BLOCKXSIZE=32",
             "-co", "BLOCKYSIZE=48", "-co", "COMPRESS=LZW"], "in", ("blocks", "compression")),
    "-overwrite": (["-te", *TE, "-tr", 20000, 20000, "-overwrite"], "in", ("replaced",)),
    # 7 is data of the input; declared nodata on both sides, left out and stated.
    "-srcnodata": (["-te", *TE, "-tr", 20000, 20000, "-srcnodata", 7], "in", ("nodata",)),
    # Beyond the input's southern edge, 80 N, the map is the nodata value.
    "-dstnodata": (["-te", *TE, "-tr", 20000, 20000, "-dstnodata", 255], "cap", ("nodata",)),
    "-wo NUM_THREADS, -multi": (["-te", *TE, "-tr", 20000, 20000, "-wo", "NUM_THREADS=3",
                                 "-multi"], "in", ()),
    "-et": (["-te", *TE, "-tr", 20000, 20000, "-et", 0], "in", ()),
    "-q": (["-te", *TE, "-tr", 20000, 20000, "-q"], "in", ("silent",)),
    "-s_srs, degrees": (["-te", *TE, "-tr", 20000, 20000, "-s_srs", GEOGRAPHIC], "bare", ()),
    "-s_srs, metres": (["-te", *TE, "-tr", 20000, 20000, "-s_srs", EQC], "bare-eqc", ()),
    # The map given as gdalwarp takes it, in place of varnwarp's label.
    "-t_srs": (["-te", *TE, "-tr", 20000, 20000, "-t_srs", PROJ], "in", ("no label",)),
}


@pytest.mark.parametrize("name", SPELLINGS)
def test_nearest_spellings_agree_pixel_for_pixel(byte_job, name):
    workdir, label, source, values = byte_job
    args, which, checks = SPELLINGS[name]
    inputs = {"in": source}
    if which == "cap":  # rows 0 to 4: 90 N to 80 N
        inputs["cap"] = write_raster(workdir / "cap.tif", values[:5],
                                     [-180.0, 2.0, 0.0, 90.0, 0.0, -2.0], mars_geographic(),
                                     dtype=gdal.GDT_Byte)
    if which.startswith("bare"):
        inputs["bare"], inputs["bare-eqc"] = bare_input(workdir, values)
    ours, theirs = workdir / "ours" / "out.tif", workdir / "theirs" / "out.tif"
    if "replaced" in checks:
        ours.write_bytes(b"not a raster")
        theirs.write_bytes(b"not a raster")
    quiet = [] if "silent" in checks else ["-q"]
    labelled = "no label" not in checks
    mine = varnwarp(*quiet, *args, *([label] if labelled else []), inputs[which], ours)
    gdals = gdalwarp(*quiet, "-et", 0, *args, inputs[which], theirs, crs=labelled)
    if "silent" in checks:
        assert mine.stdout == mine.stderr == gdals.stdout == gdals.stderr == ""
    a, b = gdal.Open(str(ours)), gdal.Open(str(theirs))
    same_grid(a, b)
    assert a.GetRasterBand(1).DataType == b.GetRasterBand(1).DataType == gdal.GDT_Byte
    pa, pb = a.ReadAsArray(), b.ReadAsArray()
    assert np.array_equal(pa, pb), np.argwhere(pa != pb)[:10]
    if "nodata" in checks:
        value = args[args.index("-srcnodata" if "-srcnodata" in args else "-dstnodata") + 1]
        assert a.GetRasterBand(1).GetNoDataValue() == b.GetRasterBand(1).GetNoDataValue() == value
        assert 0 < (pa == value).sum() < pa.size
    if "driver" in checks:
        assert a.GetDriver().ShortName == b.GetDriver().ShortName == "GTiff"
    if "layout" in checks:
        for ds in (a, b):
            assert ds.GetMetadataItem("LAYOUT", "IMAGE_STRUCTURE") == "COG"
    if "blocks" in checks:
        assert a.GetRasterBand(1).GetBlockSize() == b.GetRasterBand(1).GetBlockSize() == [32, 48]
    if "compression" in checks:
        assert (a.GetMetadataItem("COMPRESSION", "IMAGE_STRUCTURE")
                == b.GetMetadataItem("COMPRESSION", "IMAGE_STRUCTURE") == "LZW")


@pytest.mark.parametrize("case", ["mosaic", "mosaic, patch first", "-I"])
def test_mosaic_and_inverse_agree_pixel_for_pixel(byte_job, case):
    """Several inputs, as gdalwarp mosaics them (a later input's pixels with data over an
    earlier one's): the global input and a half-degree patch about 0 E north of 70 N whose
    nodata (0) is scattered through it. And -I, from the polar map back to latitude and
    longitude: gdalwarp given the latitude-longitude CRS and the same -te and -tr (in
    degrees, 8.33 rows rounded to 8 by both)."""
    workdir, label, source, _ = byte_job
    ours, theirs = workdir / "ours" / "out.tif", workdir / "theirs" / "out.tif"
    if case == "-I":
        run("-te", *TE, "-tr", 20000, 20000, label, source, workdir / "map.tif")
        job = ["-te", -180, 76, 180, 88.5, "-tr", 1.5, 1.5]
        run("-I", *job, label, workdir / "map.tif", ours)
        gdalwarp("-q", "-et", 0, "-t_srs", GEOGRAPHIC, *job, workdir / "map.tif", theirs,
                 crs=False)
    else:
        patch = np.random.default_rng(5).integers(0, 255, size=(40, 80)).astype(np.uint8)
        assert (patch == 0).sum() > 5
        patch = write_raster(workdir / "patch.tif", patch, [-20.0, 0.5, 0.0, 90.0, 0.0, -0.5],
                             mars_geographic(), nodata=0, dtype=gdal.GDT_Byte)
        inputs = [source, patch] if case == "mosaic" else [patch, source]
        job = ["-te", *TE, "-tr", 20000, 20000]
        run(*job, label, *inputs, ours)
        gdalwarp("-q", "-et", 0, *job, *inputs, theirs)
    a, b = gdal.Open(str(ours)), gdal.Open(str(theirs))
    same_grid(a, b)
    pa, pb = a.ReadAsArray(), b.ReadAsArray()
    assert (pa != 0).all()
    assert np.array_equal(pa, pb), np.argwhere(pa != pb)[:10]


# Two bands, and nodata given per band, each job given to both tools as it stands. gdalwarp
# 3.6, given -srcnodata, takes a pixel for nodata only where every band holds its value (its
# UNIFIED_SRC_NODATA=YES, set by -srcnodata), and takes the nodata an input declares band by
# band; -wo UNIFIED_SRC_NODATA says which, for either. Bands 1 and 2 hold 7 and 9 in two
# overlapping patches, so that the pixels of every kind are there: 7 and 9 together, 7 alone,
# 9 alone. Each row: the options both get, the input ("bare": no nodata; "declared": 7 for
# both bands; "per band": 7 and 9 declared by a VRT; "cap": "declared", north of 80 N only),
# the nodata value varnwarp's output and gdalwarp's state (varnwarp states 0 where the input
# gives it none, as it documents).
UNIFIED = {v: ["-wo", f"UNIFIED_SRC_NODATA={v}"] for v in ("YES", "NO", "PARTIAL")}
BAND_NODATA = {
    "-srcnodata V V": (["-srcnodata", "7 9", "-dstnodata", 255], "bare", (255, 255)),
    "-srcnodata V V, NO": (["-srcnodata", "7 9", "-dstnodata", 255, *UNIFIED["NO"]], "bare",
                           (255, 255)),
    "-srcnodata V V, PARTIAL": (["-srcnodata", "7 9", "-dstnodata", 255, *UNIFIED["PARTIAL"]],
                                "bare", (255, 255)),
    "-srcnodata V, declared": (["-srcnodata", "9", "-dstnodata", 255], "declared",
                               (255, 255)),
    "-srcnodata None": (["-srcnodata", "None"], "declared", (0, None)),
    "declared per band": (["-dstnodata", 255], "per band", (255, 255)),
    "declared per band, YES": (["-dstnodata", 255, *UNIFIED["YES"]], "per band", (255, 255)),
    "declared per band, PARTIAL": (["-dstnodata", 255, *UNIFIED["PARTIAL"]], "per band",
                                   (255, 255)),
    "-dstnodata None": (["-dstnodata", "None"], "cap", (None, None)),
    "-dstnodata V V": (["-dstnodata", "255 255"], "cap", (255, 255)),
}


@pytest.mark.parametrize("name", BAND_NODATA)
def test_nodata_per_band_agrees_pixel_for_pixel(byte_job, name):
    workdir, label, _, _ = byte_job
    options, which, stated = BAND_NODATA[name]
    values = np.random.default_rng(3).integers(1, 255, size=(2, 90, 180)).astype(np.uint8)
    values[0, 2:6, 30:70] = 7
    values[1, 3:8, 60:100] = 9
    gt = [-180.0, 2.0, 0.0, 90.0, 0.0, -2.0]
    if which == "cap":
        source = write_raster(workdir / "cap.tif", values[:, :5], gt, mars_geographic(),
                              nodata=7, dtype=gdal.GDT_Byte)
    else:
        source = write_raster(workdir / "two.tif", values, gt, mars_geographic(),
                              nodata=None if which == "bare" else 7, dtype=gdal.GDT_Byte)
    if which == "per band":
        vrt = gdal.Translate(str(workdir / "two.vrt"), source, format="VRT")
        vrt.GetRasterBand(2).SetNoDataValue(9)
        vrt = None
        source = str(workdir / "two.vrt")
    ours, theirs = workdir / "ours" / "out.tif", workdir / "theirs" / "out.tif"
    job = ["-te", *TE, "-tr", 20000, 20000, *options]
    run(*job, label, source, ours)
    gdalwarp("-q", "-et", 0, *job, source, theirs)
    a, b = gdal.Open(str(ours)), gdal.Open(str(theirs))
    same_grid(a, b)
    for k in (1, 2):
        assert (a.GetRasterBand(k).GetNoDataValue(), b.GetRasterBand(k).GetNoDataValue()) \
            == stated
    pa, pb = a.ReadAsArray(), b.ReadAsArray()
    assert np.array_equal(pa, pb), np.argwhere(pa != pb)[:10]
    if stated[1] is not None:  # both bands have nodata pixels
        assert (pa == stated[1]).any(axis=(1, 2)).all()
    if which == "declared" and "None" in options:  # the declared 7 is data now
        assert (pa[0] == 7).sum() > 20
    # Where one rule or the other decides: 7 alone is data in band 1 when a pixel is nodata
    # only with both values, and nodata band by band.
    alone = (pb[0] == 255) & (pb[1] != 255)
    together = (pb[0] == 255) & (pb[1] == 255)
    if "7 9" in options or which == "per band":
        said = " ".join(map(str, options))
        unified = ("7 9" in options and "UNIFIED" not in said) or "UNIFIED_SRC_NODATA=YES" in said
        assert together.sum() > 5
        assert (alone.sum() > 5) != unified, (alone.sum(), unified)


# Other output formats, chosen by -of and the output's extension for both, each read
# back through GDAL: the same grid and pixels (JPEG's loss the same on both sides, from
# the same library at the same quality; JPEG 2000 made lossless on both, varnwarp's
# default, by the same -co). gdalwarp's GeoPackage reads back as grey and alpha, of which
# the grey band is compared.
FORMATS = {
    "PNG": ("out.png", []),
    "JPEG": ("out.jpg", []),
    "netCDF": ("out.nc", []),
    "JP2OpenJPEG": ("out.jp2", ["-co", "QUALITY=100", "-co", "REVERSIBLE=YES"]),
    "Zarr": ("out.zarr", []),
    "ENVI": ("out.envi", []),
    "GPKG": ("out.gpkg", []),
}


@pytest.mark.parametrize("driver", FORMATS)
def test_formats_agree_pixel_for_pixel(byte_job, driver):
    workdir, label, source, _ = byte_job
    if gdal.GetDriverByName(driver) is None:
        pytest.skip(f"GDAL has no {driver} driver")
    name, options = FORMATS[driver]
    ours, theirs = workdir / "ours" / name, workdir / "theirs" / name
    job = ["-te", *TE, "-tr", 20000, 20000, "-of", driver, *options]
    run(*job, label, source, ours)
    gdalwarp("-q", "-et", 0, *job, source, theirs)
    a, b = gdal.Open(str(ours)), gdal.Open(str(theirs))
    assert a.GetDriver().ShortName == b.GetDriver().ShortName == driver
    same_grid(a, b)
    pa, pb = a.GetRasterBand(1).ReadAsArray(), b.GetRasterBand(1).ReadAsArray()
    assert np.array_equal(pa, pb), np.argwhere(pa != pb)[:10]


def cutline_file(path):
    """A polygon in Mars latitude and longitude whose edges run along parallels, meridians
    and two slants; its corners at even degrees, so that no input pixel centre (odd
    degrees) lies on it. Returns the path and the polygon."""
    ring = "POLYGON((-60 76,60 76,60 86,0 80,-60 86,-60 76))"
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(str(path))
    layer = ds.CreateLayer("cut", mars_geographic(), ogr.wkbPolygon)
    feature = ogr.Feature(layer.GetLayerDefn())
    feature.SetGeometry(ogr.CreateGeometryFromWkt(ring))
    layer.CreateFeature(feature)
    ds = None
    return str(path), ogr.CreateGeometryFromWkt(ring)


def inside(polygon, lon, lat):
    point = ogr.Geometry(ogr.wkbPoint)
    flags = np.zeros(lon.shape, bool)
    for k, (x, y) in enumerate(zip(lon.ravel(), lat.ravel())):
        point.SetPoint_2D(0, float(x), float(y))
        flags.flat[k] = polygon.Contains(point)
    return flags


@pytest.mark.parametrize("grid", [["-te", *TE], ["-crop_to_cutline"]], ids=["-te", "crop"])
def test_cutline_as_gdalwarp_draws_it(byte_job, grid):
    """The same cutline given to both: gdalwarp leaves out the input pixels whose centres
    fall outside it, varnwarp the output pixels whose own centres do (its edges exact on
    the map, as the input's pixels are not); each rule checked at every pixel (PROJ's
    inverse of the centre, OGR's test of the point), and where both have data, the same
    value. With -crop_to_cutline both make the same grid: the cutline's box on the map,
    its edges followed between corners, 141 x 70 pixels of 10 km."""
    workdir, label, source, values = byte_job
    path, polygon = cutline_file(workdir / "cut.gpkg")
    job = [*grid, "-tr", 10000, 10000, "-cutline", path, "-dstnodata", 255]
    ours, theirs = workdir / "ours" / "out.tif", workdir / "theirs" / "out.tif"
    run(*job, label, source, ours)
    gdalwarp("-q", "-et", 0, *job, source, theirs)
    a, b = gdal.Open(str(ours)), gdal.Open(str(theirs))
    same_grid(a, b)
    if grid == ["-crop_to_cutline"]:
        assert (a.RasterXSize, a.RasterYSize) == (141, 70)
    pa, pb = a.ReadAsArray(), b.ReadAsArray()
    lat, lon = inverse_centres(a, PROJ)
    column = np.floor((lon + 180) / 2).astype(int) % 180
    row = np.floor((90 - lat) / 2).astype(int)
    assert np.array_equal(pa != 255, inside(polygon, lon, lat))
    assert np.array_equal(pb != 255, inside(polygon, -179.0 + 2 * column, 89.0 - 2 * row))
    both = (pa != 255) & (pb != 255)
    assert both.sum() > 2000 and (pa != pb).any()
    assert np.array_equal(pa[both], pb[both])
    assert np.array_equal(pa[both], values[row, column][both])


def test_cutline_with_inverse_as_gdalwarp_draws_it(byte_job):
    """-I with the same cutline, from the polar map back to latitude and longitude, by each
    tool's rule at every pixel: varnwarp's output pixels whose centres fall outside are
    nodata, gdalwarp's where the map pixel they take has its centre outside (PROJ's forward
    map of the output centre, its pixel's centre taken back by the inverse)."""
    workdir, label, source, _ = byte_job
    path, polygon = cutline_file(workdir / "cut.gpkg")
    run("-te", *TE, "-tr", 20000, 20000, label, source, workdir / "map.tif")
    job = ["-te", -180, 76, 180, 88.5, "-tr", 0.5, 0.5, "-cutline", path, "-dstnodata", 255]
    ours, theirs = workdir / "ours" / "out.tif", workdir / "theirs" / "out.tif"
    run("-I", *job, label, workdir / "map.tif", ours)
    gdalwarp("-q", "-et", 0, "-t_srs", GEOGRAPHIC, *job, workdir / "map.tif", theirs, crs=False)
    a, b = gdal.Open(str(ours)), gdal.Open(str(theirs))
    same_grid(a, b)
    pa, pb = a.ReadAsArray(), b.ReadAsArray()
    lon, lat = pixel_centres(a)
    x, y = pyproj.Transformer.from_crs(pyproj.CRS(GEOGRAPHIC), pyproj.CRS(PROJ),
                                       always_xy=True).transform(lon, lat)
    cx = TE[0] + (np.floor((x - TE[0]) / 20000) + 0.5) * 20000
    cy = TE[3] - (np.floor((TE[3] - y) / 20000) + 0.5) * 20000
    map_lon, map_lat = pyproj.Transformer.from_crs(pyproj.CRS(PROJ), pyproj.CRS(GEOGRAPHIC),
                                                   always_xy=True).transform(cx, cy)
    assert np.array_equal(pa != 255, inside(polygon, lon, lat))
    assert np.array_equal(pb != 255, inside(polygon, map_lon, map_lat))
    both = (pa != 255) & (pb != 255)
    assert both.sum() > 1000 and (pa != pb).any()
    assert np.array_equal(pa[both], pb[both])
