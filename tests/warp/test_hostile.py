"""varnwarp under hostile and careless use: planted links, creation options that
would change values or lose the georeferencing, signals, absurd sizes, memory,
nodata in another precision, full disks and mixed band types. Each case failed
before its fix."""
import gzip
import os
import resource
import shutil
import signal
import subprocess
import sys
import tarfile
import time
import zipfile

import numpy as np
import pyproj
import pytest
from osgeo import gdal

from conftest import (MARS_A, MARS_B, NORTH, VARNWARP, analytic_grid, mars_geographic,
                      pixel_centres, read, reference_proj, run, write_label, write_raster)


def temporaries(directory):
    return sorted(f for f in os.listdir(directory) if ".partial" in f)


def test_a_planted_link_is_never_followed(north_setup):
    workdir, label, source = north_setup
    target = workdir / "precious"
    target.write_bytes(b"keep me")
    # The name an earlier varnwarp would have used (OUTPUT.partial-PID: the shell's PID,
    # which exec hands on), and the output's own sidecar names, planted as links.
    script = ('ln -s "$1" "$2.partial-$$"; ln -s "$1" "$2.aux.xml"; '
              'exec "$0" -q --size 20 20 "$3" "$4" "$2"')
    subprocess.run(["sh", "-c", script, VARNWARP, str(target), str(workdir / "out.tif"), label,
                    source], check=True, timeout=60)
    assert target.read_bytes() == b"keep me"
    assert not (workdir / "out.tif").is_symlink()
    assert gdal.Open(str(workdir / "out.tif")).RasterXSize == 20
    # The planted .aux.xml is OUTPUT's stale sidecar, which the new output must not take:
    # it goes (the link itself, not its target).
    assert not os.path.lexists(workdir / "out.tif.aux.xml")
    assert temporaries(workdir) == [f for f in temporaries(workdir) if f.startswith("out.tif.")]


def test_output_permissions_follow_the_umask(north_setup):
    workdir, label, source = north_setup
    subprocess.run(["sh", "-c", 'umask 027; exec "$0" -q --size 8 8 "$1" "$2" "$3"', VARNWARP,
                    label, source, str(workdir / "out.tif")], check=True, timeout=60)
    assert os.stat(workdir / "out.tif").st_mode & 0o777 == 0o640


@pytest.mark.parametrize("option,message", [
    ("PROFILE=BASELINE", "would leave the CRS and the geotransform out of the TIFF"),
    ("profile=baseline", "would leave the CRS and the geotransform out of the TIFF"),
    ("NBITS=1", "other than the 64 bits of the output's type Float64"),
    ("NBITS=16", "other than the 64 bits of the output's type Float64"),
    ("PIXELTYPE=SIGNEDBYTE", "as signed bytes"),
    ("DISCARD_LSB=4", "would discard the low bits"),
])
def test_creation_options_that_change_values_are_refused(north_setup, option, message):
    workdir, label, source = north_setup
    status, err = run("--co", option, "--size", 8, 8, label, source, workdir / "out.tif",
                      check=False)
    assert status == 2 and message in err, err
    assert not [f for f in os.listdir(workdir) if f.startswith("out")]


@pytest.mark.parametrize("options,sidecar", [
    (["--co", "TFW=YES"], "out.tfw"),
    (["--co", "WORLDFILE=YES"], "out.wld"),
    (["--co", "worldfile=yes"], "out.wld"),
    (["--co", "PROFILE=GeoTIFF"], None),
    (["--co", "NBITS=64"], None),  # the type's own width changes nothing and passes
])
def test_sidecars_move_with_the_file(north_setup, options, sidecar):
    workdir, label, source = north_setup
    run(*options, "--size", 8, 8, label, source, workdir / "out.tif")
    assert temporaries(workdir) == []
    ds = gdal.Open(str(workdir / "out.tif"))
    assert ds.GetGeoTransform()[1] > 0 and ds.GetSpatialRef() is not None
    if sidecar:
        words = [float(w) for w in (workdir / sidecar).read_text().split()]
        gt = ds.GetGeoTransform()
        # A world file gives the centre of the top-left pixel.
        assert words == pytest.approx([gt[1], gt[2], gt[4], gt[5], gt[0] + gt[1] / 2,
                                       gt[3] + gt[5] / 2], rel=1e-12)


def test_overwrite_drops_the_old_outputs_sidecars(north_setup):
    workdir, label, source = north_setup
    run("--co", "TFW=YES", "--size", 8, 8, label, source, workdir / "out.tif")
    (workdir / "out.tif.aux.xml").write_text("<PAMDataset><Metadata><MDI key='old'>1</MDI>"
                                            "</Metadata></PAMDataset>")
    run("--overwrite", "--size", 8, 8, label, source, workdir / "out.tif")
    assert not (workdir / "out.tfw").exists() and not (workdir / "out.tif.aux.xml").exists()
    assert "old" not in (gdal.Open(str(workdir / "out.tif")).GetMetadata() or {})


@pytest.mark.parametrize("option,first,second,world", [
    ("TFW=YES", "out.tif", "out.tiff", "out.tfw"),  # a.tfw is the world file of both
    ("WORLDFILE=YES", "out.tif", "out.tiff", "out.wld"),
])
def test_a_world_file_of_another_file_is_never_replaced(north_setup, option, first, second,
                                                        world):
    workdir, label, source = north_setup
    run("--co", option, "--size", 8, 8, label, source, workdir / first)
    kept = (workdir / world).read_text()
    status, err = run("--co", option, "--size", 4, 4, label, source, workdir / second,
                      check=False)
    assert status == 2 and f"its world file [{workdir / world}] exists" in err, err
    assert (workdir / world).read_text() == kept and not (workdir / second).exists()
    assert temporaries(workdir) == []
    # --overwrite of the output whose world file it is replaces it.
    run("--overwrite", "--co", option, "--size", 4, 4, label, source, workdir / first)
    assert (workdir / world).read_text() != kept


SIGNALS = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGPIPE,
           signal.SIGALRM, signal.SIGUSR1, signal.SIGUSR2, signal.SIGXFSZ, signal.SIGXCPU,
           signal.SIGRTMIN, signal.SIGRTMAX]


@pytest.mark.parametrize("sig", SIGNALS, ids=[s.name if hasattr(s, "name") else str(s)
                                              for s in SIGNALS])
def test_a_signal_removes_the_temporary_file(north_setup, sig):
    workdir, label, source = north_setup
    process = subprocess.Popen([VARNWARP, "-q", "-j", "1", "-r", "cubic", "--size", "8000", "8000",
                                label, source, str(workdir / "out.tif")],
                               stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 30
    while not temporaries(workdir) and process.poll() is None and time.monotonic() < deadline:
        time.sleep(0.005)
    assert temporaries(workdir), "the run ended before it made its temporary file"
    process.send_signal(sig)
    assert process.wait(timeout=60) == -sig
    assert temporaries(workdir) == [] and not (workdir / "out.tif").exists()


def test_an_ignored_signal_stays_ignored(north_setup):
    workdir, label, source = north_setup
    # nohup's way: SIGHUP ignored before the program starts; the run completes.
    process = subprocess.Popen([VARNWARP, "-q", "-j", "1", "--size", "2000", "2000", label, source,
                                str(workdir / "out.tif")],
                               preexec_fn=lambda: signal.signal(signal.SIGHUP, signal.SIG_IGN))
    while not temporaries(workdir) and process.poll() is None:
        time.sleep(0.005)
    process.send_signal(signal.SIGHUP)
    assert process.wait(timeout=60) == 0
    assert (workdir / "out.tif").exists() and temporaries(workdir) == []


# Each: OUTPUT, options, what the message names after "cannot write [OUTPUT]": a copied format
# (or overviews) fails in the GeoTIFF it is made from, which is named as OUTPUT's.
FULL_DISKS = [
    ("out.tif", ["--co", "COMPRESS=NONE"], ": File too large"),
    ("out.nc", [], " (its full-resolution GeoTIFF, made first: [{dir}/out.partial-"),
    ("out.tif", ["--overviews"], " (its full-resolution GeoTIFF, made first: [{dir}/out.partial-"),
]


@pytest.mark.parametrize("name,options,named", FULL_DISKS, ids=["gtiff", "netcdf", "overviews"])
def test_a_full_disk_gives_the_reason(north_setup, name, options, named):
    workdir, label, source = north_setup

    def small_files():  # a file size limit, as a nearly full disk: writes fail with EFBIG
        resource.setrlimit(resource.RLIMIT_FSIZE, (200000, 200000))
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)

    result = subprocess.run([VARNWARP, "-q", *options, "--size", "1000", "1000",
                             label, source, str(workdir / name)], preexec_fn=small_files,
                            capture_output=True, text=True, timeout=120)
    assert result.returncode == 2
    message = f"cannot write [{workdir / name}]" + named.format(dir=workdir)
    assert message in result.stderr and "File too large" in result.stderr, result.stderr
    assert not [f for f in os.listdir(workdir) if f.startswith("out")]


def vrt_of_bands(workdir, bands, nodata=None):
    """A VRT whose bands are single-band GeoTIFFs of their own types: (type, array) each."""
    sources = []
    for i, (dtype, array) in enumerate(bands):
        path = write_raster(workdir / f"band{i}.tif", array, GT_GLOBAL, mars_geographic(),
                            dtype=dtype)
        sources.append(f"""  <VRTRasterBand dataType="{gdal.GetDataTypeName(dtype)}" band="{i + 1}">
    {'' if nodata is None else f'<NoDataValue>{nodata}</NoDataValue>'}
    <SimpleSource><SourceFilename>{path}</SourceFilename><SourceBand>1</SourceBand>
    </SimpleSource>
  </VRTRasterBand>""")
    srs = mars_geographic().ExportToWkt().replace("&", "&amp;").replace("<", "&lt;")
    text = (f'<VRTDataset rasterXSize="180" rasterYSize="90"><SRS>{srs}</SRS>'
            f'<GeoTransform>{", ".join(map(repr, GT_GLOBAL))}</GeoTransform>'
            + "\n".join(sources) + "</VRTDataset>")
    (workdir / "bands.vrt").write_text(text)
    return str(workdir / "bands.vrt")


GT_GLOBAL = [-180.0, 2.0, 0.0, 90.0, 0.0, -2.0]

MIXED = [
    # (band types and their constant values, the output type)
    ([(gdal.GDT_UInt32, 4000000000), (gdal.GDT_Int16, -30000)], gdal.GDT_Float64),
    ([(gdal.GDT_Byte, 255), (gdal.GDT_Int16, -32768)], gdal.GDT_Int16),
    ([(gdal.GDT_UInt16, 65535), (gdal.GDT_Int16, -1)], gdal.GDT_Int32),
    ([(gdal.GDT_Int16, -32768), (gdal.GDT_Float32, 0.1)], gdal.GDT_Float32),
    ([(gdal.GDT_Int32, -2147483647), (gdal.GDT_Float32, 0.1)], gdal.GDT_Float64),
    ([(gdal.GDT_Byte, 7), (gdal.GDT_UInt16, 60000)], gdal.GDT_UInt16),
]


@pytest.mark.parametrize("bands,want", MIXED,
                         ids=["-".join(gdal.GetDataTypeName(t) for t, _ in b) for b, _ in MIXED])
def test_mixed_band_types_give_the_smallest_type_that_holds_them(workdir, bands, want):
    label = write_label(workdir, "map.lbl", **NORTH)
    arrays = [(t, np.full((90, 180), v, dtype=gdal_array_type(t))) for t, v in bands]
    source = vrt_of_bands(workdir, arrays)
    run("--size", 20, 20, "--dstnodata", 3, label, source, workdir / "out.tif")
    ds = gdal.Open(str(workdir / "out.tif"))
    assert ds.GetRasterBand(1).DataType == want
    for b, (_, array) in enumerate(arrays):
        got = ds.GetRasterBand(b + 1).ReadAsArray()
        assert np.all(got == array.flat[0]), (b, np.unique(got))
    # varnwarp reads its own output back.
    run("-I", "--size", 10, 10, label, workdir / "out.tif", workdir / "back.tif")


def gdal_array_type(dtype):
    return {gdal.GDT_Byte: np.uint8, gdal.GDT_UInt16: np.uint16, gdal.GDT_Int16: np.int16,
            gdal.GDT_UInt32: np.uint32, gdal.GDT_Int32: np.int32,
            gdal.GDT_Float32: np.float32}[dtype]


def test_float32_nodata_given_in_double_precision(workdir):
    label = write_label(workdir, "map.lbl", **NORTH)
    values, gt = analytic_grid(-180.0, 180.0, 90.0, -90.0, 2.0)
    values = values.astype(np.float32)
    values[5:15, :] = np.float32(-9999.9)  # a band of nodata across the north polar map
    source = vrt_of_bands(workdir, [(gdal.GDT_Float32, values)], nodata="-9999.9")
    run("-r", "bilinear", "--size", 100, 100, label, source, workdir / "out.tif")
    ds = gdal.Open(str(workdir / "out.tif"))
    band = ds.GetRasterBand(1)
    nodata = band.GetNoDataValue()
    assert nodata == float(np.float32(-9999.9))
    got = band.ReadAsArray()
    data = got[got != np.float32(nodata)]
    assert (got == np.float32(nodata)).sum() > 100
    # No nodata pixel is taken as a value: every value with data is the function's.
    assert data.min() >= -1.0 and data.max() <= 1.0


def run_briefly(*args):
    """varnwarp that must answer at once (an absurd job refused, not started)."""
    result = subprocess.run([VARNWARP, "-q", *map(str, args)], capture_output=True, text=True,
                            timeout=30)
    return result.returncode, result.stderr


def refused_at_once(north_setup, options, message):
    """varnwarp with OPTIONS on the north setup exits 2 at once with MESSAGE, writing nothing."""
    workdir, label, source = north_setup
    status, err = run_briefly(*options, label, source, workdir / "out.tif")
    assert status == 2 and message in err, err
    assert not [f for f in os.listdir(workdir) if f.startswith("out")]


@pytest.mark.parametrize("options,message", [
    (["--size", 2000000, 2000000], "2000000 x 2000000 = 4000000000000 pixels, more than 1e+11; "
     "give --allow-large"),
    # Just past the bound: the count is written whole, not rounded to the bound itself.
    (["--size", 316228, 316228], "316228 x 316228 = 100000147984 pixels, more than 1e+11"),
    (["--resolution", 10], "more than 1e+11; give --allow-large"),
    # Allowed, but more blocks than a GeoTIFF indexes, or rows with TILED=NO.
    (["--allow-large", "--size", 2147483647, 2147483647], "more than a GeoTIFF indexes"),
    (["--allow-large", "--co", "TILED=NO", "--size", 100, 2147483647],
     "more than a GeoTIFF indexes"),
])
def test_absurd_sizes_are_refused_before_anything_is_written(north_setup, options, message):
    refused_at_once(north_setup, options, message)


@pytest.mark.parametrize("extent", [[], ["-te", -1e6, -1e6, 1e6, 1e6]])
def test_a_center_longitude_too_far_out_is_refused_with_its_bound(workdir, extent):
    # 11111111113 steps of 90 degrees from MinimumLongitude 0: (999999999999.9 - 0) / 90.
    label = write_label(workdir, "map.lbl", center_lat=71.0, center_lon=999999999999.9,
                        min_lat=60.0, max_lat=90.0)
    values, gt = analytic_grid(-180.0, 180.0, 90.0, -90.0, 2.0)
    source = write_raster(workdir / "in.tif", values, gt, mars_geographic())
    status, err = run_briefly(*extent, "--size", 8, 8, label, source, workdir / "out.tif")
    assert status == 2 and "CenterLongitude [999999999999.9] lies 11111111111 steps" in err, err
    assert not [f for f in os.listdir(workdir) if f.startswith("out")]


def test_a_range_to_the_opposite_pole_has_no_default_extent(workdir):
    label = write_label(workdir, "map.lbl", center_lat=90.0, center_lon=0.0, min_lat=-90.0,
                        max_lat=90.0)
    values, gt = analytic_grid(-180.0, 180.0, 90.0, -90.0, 2.0)
    source = write_raster(workdir / "in.tif", values, gt, mars_geographic())
    status, err = run_briefly(label, source, workdir / "out.tif")
    assert status == 2 and "reaches the opposite pole (MinimumLatitude -90)" in err, err
    assert "give -te" in err
    # With an extent the same label maps.
    run("-te", -1e6, -1e6, 1e6, 1e6, "--size", 10, 10, label, source, workdir / "out.tif")
    assert gdal.Open(str(workdir / "out.tif")).RasterXSize == 10


def peak_memory_mb(*args):
    """Runs varnwarp in a process of its own; its status and peak resident memory in MB."""
    probe = ("import resource, subprocess, sys\n"
             "status = subprocess.run(sys.argv[1:], stderr=subprocess.DEVNULL).returncode\n"
             "print(status, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss // 1024)\n")
    out = subprocess.run([sys.executable, "-c", probe, VARNWARP, "-q", *map(str, args)],
                         capture_output=True, text=True, timeout=300, check=True).stdout
    status, megabytes = map(int, out.split())
    return status, megabytes


def test_memory_stays_bounded_over_many_bands(workdir):
    """20,000 bands of 8 x 4 pixels (124 KB) onto 64 x 64: 655 MB of values in one tile
    before; in groups of bands now."""
    label = write_label(workdir, "map.lbl", **NORTH)
    ds = gdal.GetDriverByName("GTiff").Create(str(workdir / "many.tif"), 8, 4, 20000,
                                              gdal.GDT_Byte, ["COMPRESS=DEFLATE"])
    ds.SetGeoTransform([-180.0, 45.0, 0.0, 90.0, 0.0, -45.0])
    ds.SetSpatialRef(mars_geographic())
    planes = (np.arange(20000) % 251 + 1).astype(np.uint8)[:, None, None] * np.ones((1, 4, 8),
                                                                              np.uint8)
    ds.WriteRaster(0, 0, 8, 4, planes.tobytes())
    ds = None
    status, megabytes = peak_memory_mb("--size", 64, 64, "--co", "BLOCKXSIZE=64", "--co",
                                       "BLOCKYSIZE=64", label, workdir / "many.tif",
                                       workdir / "out.tif")
    # A sanitizer's shadow memory and quarantine are not the program's: under one, only
    # the status and the values are checked.
    sanitized = "ASAN_OPTIONS" in os.environ or "TSAN_OPTIONS" in os.environ
    assert status == 0 and (sanitized or megabytes < 400), megabytes
    out = gdal.Open(str(workdir / "out.tif"))
    assert out.RasterCount == 20000
    for band in (1, 64, 65, 12345, 20000):
        assert np.all(out.GetRasterBand(band).ReadAsArray() == (band - 1) % 251 + 1), band


@pytest.mark.parametrize("options,message", [
    # A strip of a billion pixels: refused with its size instead of std::bad_alloc.
    (["--co", "TILED=NO", "--size", 1000000000, 2], "would take 7629 MB (1000000000 x 1 pixels)"),
    (["--co", "BLOCKXSIZE=8192", "--co", "BLOCKYSIZE=8192", "--size", 10000, 10000],
     "choose smaller blocks"),
])
def test_blocks_too_large_to_hold_are_refused_with_their_size(north_setup, options, message):
    refused_at_once(north_setup, options, message)


@pytest.fixture
def polar_field(workdir):
    """A label centred on the north pole and an input from 80 degrees north to the pole,
    0.1 degree a pixel, holding the map's x of each pixel centre (by PROJ): a field linear in
    x, whose mean over an output pixel is the x of its centre."""
    label = write_label(workdir, "pole.lbl", center_lat=90.0, center_lon=0.0, min_lat=60.0,
                        max_lat=90.0)
    step = 0.1
    lon, lat = np.meshgrid(-180 + (np.arange(3600) + 0.5) * step, 90 - (np.arange(100) + 0.5) * step)
    to_map = pyproj.Transformer.from_crs(
        pyproj.CRS(f"+proj=longlat +a={MARS_A!r} +b={MARS_B!r} +no_defs"),
        pyproj.CRS(reference_proj(90.0, 0.0)), always_xy=True)
    x, y = to_map.transform(lon, lat)
    gt = [-180.0, step, 0.0, 90.0, 0.0, -step]
    return label, x, y, gt


def test_average_near_the_pole_is_each_pixels_own_mean(workdir, polar_field):
    label, x, _, gt = polar_field
    source = write_raster(workdir / "x.tif", x, gt, mars_geographic())
    r = 50000.0  # 8 x 8 pixels of 50 km about the pole, which is the corner of four of them
    run("-r", "average", "-te", -4 * r, -4 * r, 4 * r, 4 * r, "--size", 8, 8, label, source,
        workdir / "out.tif")
    ds, got = read(workdir / "out.tif")
    centre_x, _ = pixel_centres(ds)
    # Before, the four pixels at the pole averaged the whole cap (error 0.5 pixel, 100%), and
    # their neighbours' boxes in latitude and longitude shifted them by up to 0.13 pixel.
    assert np.abs(got - centre_x).max() < 0.002 * r


def test_mode_near_the_pole_is_each_pixels_own_majority(workdir, polar_field):
    label, x, y, gt = polar_field
    quadrant = 1 + (x > 0) + 2 * (y > 0)  # categories 1 to 4, one a quadrant of the map
    source = write_raster(workdir / "q.tif", quadrant.astype(np.uint8), gt, mars_geographic(),
                          dtype=gdal.GDT_Byte)
    r = 50000.0
    run("-r", "mode", "-te", -2 * r, -2 * r, 2 * r, 2 * r, "--size", 4, 4, label, source,
        workdir / "out.tif")
    ds, got = read(workdir / "out.tif")
    cx, cy = pixel_centres(ds)
    # Every pixel lies in one quadrant; the four at the pole took the whole cap's tie before.
    assert np.array_equal(got, 1 + (cx > 0) + 2 * (cy > 0))


@pytest.mark.parametrize("name,driver,refusal", [
    ("out.png", "PNG", "is one PNG does not hold"),
    ("out.jpg", "JPEG", "is one JPEG does not hold"),
    ("out.nc", "netCDF", None),
])
def test_an_output_named_for_another_format_is_not_a_silent_tiff(north_setup, name, driver,
                                                                  refusal):
    workdir, label, source = north_setup
    # Written in the format its name says, or refused with the reason (Float64 values).
    status, err = run("-ts", 8, 8, label, source, workdir / name, check=False)
    if refusal:
        assert status == 2 and refusal in err, err
        assert not [f for f in os.listdir(workdir) if f.startswith("out")]
    else:
        assert status == 0 and gdal.Open(str(workdir / name)).GetDriver().ShortName == driver
        os.unlink(workdir / name)
    # Asked for by name, a GeoTIFF is written under it, with gdalwarp's warning.
    status, err = run("-of", "GTiff", "-ts", 8, 8, label, source, workdir / name)
    assert f"extension .{name.split('.')[1]} is {driver}'s" in err
    assert gdal.Open(str(workdir / name)).GetDriver().ShortName == "GTiff"


VALIDATE_COG = "/usr/lib/python3/dist-packages/osgeo_utils/samples/validate_cloud_optimized_geotiff.py"


@pytest.mark.parametrize("method", ["nearest", "average"])
def test_cog_with_overviews(north_setup, method):
    workdir, label, source = north_setup
    options = ["-r", method, "-ts", 1500, 1100]
    run(*options, label, source, workdir / "plain.tif")
    run("-of", "COG", *options, label, source, workdir / "out.tif")
    assert not [f for f in os.listdir(workdir) if ".partial" in f]
    check = subprocess.run([sys.executable, VALIDATE_COG, str(workdir / "out.tif")],
                           capture_output=True, text=True)
    assert check.returncode == 0 and "is a valid cloud optimized GeoTIFF" in check.stdout, check
    ds = gdal.Open(str(workdir / "out.tif"))
    full = ds.GetRasterBand(1).ReadAsArray()
    assert np.array_equal(full, gdal.Open(str(workdir / "plain.tif")).ReadAsArray(),
                          equal_nan=True)
    band = ds.GetRasterBand(1)
    # Halved down to one 512-pixel tile: 750 x 550, then 375 x 275.
    sizes = [(band.GetOverview(k).XSize, band.GetOverview(k).YSize)
             for k in range(band.GetOverviewCount())]
    assert sizes == [(750, 550), (375, 275)]
    # A window of the first level, resampled from the full resolution by the warp's method
    # (GDAL 3.6 resamples Float64 overviews in single precision: to within 1e-7).
    window = band.GetOverview(0).ReadAsArray(100, 200, 40, 30)
    block = full[400:460, 200:280].reshape(30, 2, 40, 2)
    if method == "average":
        assert np.allclose(window, block.mean(axis=(1, 3)), rtol=1e-7, atol=0)
    else:
        nearest = np.abs(block - window[:, None, :, None]).min(axis=(1, 3))
        assert np.all(nearest <= 1e-7 * np.abs(window))


# OUTPUT naming a file the run reads, under any name: each the arguments before OUTPUT and
# OUTPUT ({in}: the input, {link}: a link to it, {other}: a second input, {cut}: a cutline,
# {label}: the label),
# and how the message names it.
OWN_INPUT = {
    "the-input": (["{in}"], "{in}", "is the input [{in}]"),
    "through-a-link-as-input": (["{link}"], "{in}", "is the same file as the input [{link}]"),
    "through-a-link-as-output": (["{in}"], "{link}", "is the same file as the input [{in}]"),
    "another-spelling": (["{dot}"], "{in}", "is the same file as the input [{dot}]"),
    "a-mosaics-second": (["{other}", "{in}"], "{in}", "is an input [{in}]"),
    "the-cutline": (["-cutline", "{cut}", "{in}"], "{cut}", "is the -cutline file [{cut}]"),
    "inverse": (["-I", "{in}"], "{in}", "is the input [{in}]"),
    "the-label": (["{in}"], "{label}", "is the label [{label}]"),
    # Through GDAL: a VRT's source (in turn through a VRT of it), an archive's member.
    "a-vrts-source": (["{vrt}"], "{in}", "is a file the input [{vrt}] reads ([{in}])"),
    "a-vrt-of-a-vrt": (["{vrt2}"], "{in}", "is a file the input [{vrt2}] reads ([{in}])"),
    "in-a-zip": (["-of", "GTiff", "/vsizip/{zip}/in.tif"], "{zip}",
                 "is a file the input [/vsizip/{zip}/in.tif] reads"),
    "in-a-braced-zip": (["-of", "GTiff", "/vsizip/{{{zip}}}/in.tif"], "{zip}",
                        "is a file the input [/vsizip/{{{zip}}}/in.tif] reads"),
    "in-a-tar": (["-of", "GTiff", "/vsitar/{tar}/in.tif"], "{tar}",
                 "is a file the input [/vsitar/{tar}/in.tif] reads"),
    "gzipped": (["-of", "GTiff", "/vsigzip/{gz}"], "{gz}",
                "is a file the input [/vsigzip/{gz}] reads"),
    "a-vrt-of-a-zip": (["-of", "GTiff", "{zipvrt}"], "{zip}",
                       "is a file the input [{zipvrt}] reads ([/vsizip/{zip}/in.tif])"),
    "inside-a-store": (["{store}/in.tif"], "{store}", "is a file the input [{store}/in.tif] reads"),
    # A sidecar that --overwrite of the old OUTPUT removes or replaces: an input that GDAL
    # reads as its overview file, an input's world file of OUTPUT's stem.
    "the-old-outputs-overviews": (["{ovr}"], "{map}", "has a sidecar [{ovr}], which --overwrite "
                                  "removes or replaces, that the input [{ovr}] reads"),
    "an-inputs-world-file": (["-s_srs", "{mars}", "{geo}"], "{geopng}",
                             "has a sidecar [{wld}], which --overwrite removes or replaces, that "
                             "the input [{geo}] reads ([{wld}])"),
}


def write_vrt(path, source):
    """A VRT of `source`'s first band, naming it as given."""
    ds = gdal.Open(source)
    path.write_text(
        f'<VRTDataset rasterXSize="{ds.RasterXSize}" rasterYSize="{ds.RasterYSize}">'
        f"<SRS>{ds.GetProjection()}</SRS>"
        f"<GeoTransform>{', '.join(repr(v) for v in ds.GetGeoTransform())}</GeoTransform>"
        '<VRTRasterBand dataType="Float64" band="1"><SimpleSource>'
        f'<SourceFilename relativeToVRT="0">{source}</SourceFilename>'
        "<SourceBand>1</SourceBand></SimpleSource></VRTRasterBand></VRTDataset>")
    return str(path)


@pytest.mark.parametrize("name", OWN_INPUT)
def test_an_output_that_is_an_input_is_refused(north_setup, name):
    """It replaced the input before, --overwrite given; gdalwarp refuses it too. Exit 2,
    every file as it was, nothing left behind."""
    workdir, label, source = north_setup
    run("-ts", 20, 20, label, source, workdir / "map.tif")
    other = workdir / "other.tif"
    other.write_bytes((workdir / "in.tif").read_bytes())
    cut = workdir / "cut.geojson"
    cut.write_text('{"type": "Polygon", "coordinates": [[[0, 70], [90, 70], [180, 70], '
                   '[0, 70]]]}')
    if name == "inverse":
        source = str(workdir / "map.tif")
    link = workdir / "link.tif"
    os.symlink(source, link)
    zipped, gzipped, store = workdir / "in.zip", workdir / "in.tif.gz", workdir / "store.zarr"
    with zipfile.ZipFile(zipped, "w") as archive:
        archive.write(source, "in.tif")
    with tarfile.open(workdir / "in.tar", "w") as archive:
        archive.add(source, "in.tif")
    with open(source, "rb") as plain, gzip.open(gzipped, "wb") as packed:
        packed.write(plain.read())
    store.mkdir()
    (store / ".zgroup").write_text('{"zarr_format": 2}')
    (store / "in.tif").write_bytes((workdir / "in.tif").read_bytes())
    vrt = write_vrt(workdir / "in.vrt", source)
    # map.tif's overviews as GDAL finds them (a georeferenced GeoTIFF), and geo.tif georeferenced
    # by geo.wld alone, beside a geo.png.
    shutil.copyfile(workdir / "in.tif", workdir / "map.tif.ovr")
    assert str(workdir / "map.tif.ovr") in gdal.Open(str(workdir / "map.tif")).GetFileList()
    plain = gdal.Open(source)
    geo = gdal.GetDriverByName("GTiff").Create(str(workdir / "geo.tif"), plain.RasterXSize,
                                               plain.RasterYSize, 1, gdal.GDT_Float64)
    geo.GetRasterBand(1).WriteArray(plain.ReadAsArray())
    geo = None
    x0, dx, _, y0, _, dy = plain.GetGeoTransform()
    (workdir / "geo.wld").write_text(f"{dx}\n0\n0\n{dy}\n{x0 + dx / 2}\n{y0 + dy / 2}\n")
    gdal.Translate(str(workdir / "geo.png"), source, format="PNG", outputType=gdal.GDT_Byte)
    names = {"in": source, "link": str(link), "other": str(other), "cut": str(cut),
             "label": label,
             "dot": os.path.join(os.path.dirname(source), ".", os.path.basename(source)),
             "vrt": vrt, "vrt2": write_vrt(workdir / "in2.vrt", vrt), "zip": str(zipped),
             "gz": str(gzipped), "store": str(store), "tar": str(workdir / "in.tar"),
             "zipvrt": write_vrt(workdir / "zip.vrt", f"/vsizip/{zipped}/in.tif"),
             "map": str(workdir / "map.tif"), "ovr": str(workdir / "map.tif.ovr"),
             "geo": str(workdir / "geo.tif"), "wld": str(workdir / "geo.wld"),
             "geopng": str(workdir / "geo.png"), "mars": mars_geographic().ExportToProj4()}
    args, output, message = OWN_INPUT[name]
    args = [a.format(**names) for a in args]
    output = output.format(**names)
    before = {f: (workdir / f).read_bytes() for f in os.listdir(workdir)
              if f not in ("link.tif", "store.zarr")}
    labels = [] if name == "inverse" else [label]
    status, err = run("--overwrite", "-ts", 20, 20, *args[:-1], *labels, args[-1], output,
                      check=False)
    assert status == 2, err
    assert f"OUTPUT [{output}] {message.format(**names)}: varnwarp does not write over a " \
           "file it reads, whatever --overwrite says" in err, err
    assert {f: (workdir / f).read_bytes() for f in os.listdir(workdir)
            if f not in ("link.tif", "store.zarr")} == before
    assert sorted(os.listdir(store)) == [".zgroup", "in.tif"]
    assert os.readlink(link) == source


SECOND_SIGNAL = os.environ.get("VARN_SECOND_SIGNAL", "")


@pytest.mark.skipif(not SECOND_SIGNAL, reason="needs the second_signal module (ctest sets it)")
@pytest.mark.parametrize("fmt", ["GTiff", "COG"])
def test_a_second_signal_during_the_cleanup_leaves_nothing(north_setup, fmt):
    """A second SIGTERM while the first one's cleanup runs (timeout(1) sends two): it came in
    on another thread, where the handler had been reset, and ended the process half-way
    through, leaving the temporary file, or a COG's private directory with its full-size
    GeoTIFF. It must wait for the cleanup."""
    workdir, label, source = north_setup
    env = dict(os.environ, LD_PRELOAD=SECOND_SIGNAL)
    # Under AddressSanitizer the shim comes before its runtime in the library list.
    env["ASAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"),
                                                 "verify_asan_link_order=0"]))
    process = subprocess.Popen([VARNWARP, "-q", "-j", "4", "-of", fmt, "-r", "cubic", "--size",
                                "8000", "8000", label, source, str(workdir / "out.tif")],
                               stderr=subprocess.DEVNULL, env=env)
    deadline = time.monotonic() + 30
    while not temporaries(workdir) and process.poll() is None and time.monotonic() < deadline:
        time.sleep(0.005)
    assert temporaries(workdir), "the run ended before it made its temporary file"
    time.sleep(0.2)  # the warp's threads under way
    process.send_signal(signal.SIGTERM)
    assert process.wait(timeout=60) == -signal.SIGTERM
    assert temporaries(workdir) == [] and not (workdir / "out.tif").exists()
