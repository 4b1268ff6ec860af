"""Alpha bands as gdalwarp 3.6 takes them: a source alpha (the last band, by its colour
interpretation or -srcalpha) masks the pixels it makes transparent, the output gets an alpha
band with -dstalpha or where the input has one, and -nosrcalpha makes the alpha a band of
values. Each job goes to both tools (nearest, -et 0, the north polar map's PROJ string) and
every pixel, band count, colour interpretation and nodata value must agree; and each is
checked against the input pixel under every output pixel's centre (PROJ's inverse)."""
import numpy as np
import pytest
from osgeo import gdal

from beside import input_at_centres, TE, gdalwarp, needs_gdalwarp, same_grid
from conftest import NORTH, mars_geographic, run, write_label, write_raster

GT = [-180.0, 2.0, 0.0, 90.0, 0.0, -2.0]
# The alpha's values: transparent, opaque, and partly transparent ones (the smallest, 1, too).
ALPHAS = np.array([0, 255, 255, 255, 128, 1, 64, 200], np.uint8)
# An Int16 alpha's (full opacity 32767): 1 to 3 are below the least share of it gdalwarp writes
# anything from (0.0001), 4 just above it.
ALPHAS_INT16 = np.array([0, 1, 2, 3, 4, 16384, 32767, 32767], np.int16)
# Each input's alpha of full opacity, where it is not 255.
ALPHA_MAX = {"gray-alpha-int16": 32767}


def colour_bands(rng, bands):
    """Random values 1 to 254 (no 0 or 255, which the tests use as fills)."""
    return rng.integers(1, 255, size=(bands, 90, 180)).astype(np.uint8)


def alpha_plane(rng, alphas=ALPHAS):
    """Blocks of 3 x 3 input pixels of one alpha each, so that each shows on the map."""
    blocks = rng.choice(alphas, size=(30, 60))
    return np.kron(blocks, np.ones((3, 3), alphas.dtype))


def write(workdir, name, stack, alpha_last=False, nodata=None, dtype=gdal.GDT_Byte):
    path = write_raster(workdir / name, stack, GT, mars_geographic(), nodata=nodata,
                        dtype=dtype)
    ds = gdal.Open(path, gdal.GA_Update)
    interps = [gdal.GCI_RedBand, gdal.GCI_GreenBand, gdal.GCI_BlueBand]
    for b in range(stack.shape[0]):
        interp = gdal.GCI_AlphaBand if alpha_last and b == stack.shape[0] - 1 else (
            interps[b] if stack.shape[0] >= 3 and b < 3 else gdal.GCI_GrayIndex if b == 0
            else gdal.GCI_Undefined)
        ds.GetRasterBand(b + 1).SetColorInterpretation(interp)
    ds = None
    return path


@pytest.fixture
def inputs(workdir):
    rng = np.random.default_rng(17)
    rgb = colour_bands(rng, 3)
    alpha = alpha_plane(rng)
    made = {
        "rgba": (write(workdir, "rgba.tif", np.concatenate([rgb, alpha[None]]), True),
                 np.concatenate([rgb, alpha[None]])),
        # Two bands, the second of no colour interpretation: an alpha only with -srcalpha.
        "gray-x": (write(workdir, "grayx.tif", np.stack([rgb[0], alpha])),
                   np.stack([rgb[0], alpha])),
        "rgb": (write(workdir, "rgb.tif", rgb), rgb),
    }
    # RGB with pixels 0 0 0 (nodata to -srcnodata 0 in every band) and 0 in one band only.
    zeros = rgb.copy()
    zeros[:, 6:12, :] = 0
    zeros[0, 12:18, :] = 0
    made["rgb-zeros"] = (write(workdir, "rgbz.tif", zeros), zeros)
    made["rgb-zeros-declared"] = (write(workdir, "rgbzd.tif", zeros, nodata=0), zeros)
    grey16 = np.stack([rgb[0].astype(np.int16), alpha_plane(rng, ALPHAS_INT16)])
    made["gray-alpha-int16"] = (write(workdir, "ga16.tif", grey16, True, dtype=gdal.GDT_Int16),
                                grey16)
    grey32 = np.stack([rgb[0], alpha_plane(rng)]).astype(np.float32)
    made["gray-alpha-float32"] = (write(workdir, "ga32.tif", grey32, True,
                                        dtype=gdal.GDT_Float32), grey32)
    label = write_label(workdir, "map.lbl", **NORTH)
    (workdir / "ours").mkdir()
    (workdir / "theirs").mkdir()
    return workdir, label, made


def expected(job, values, ds):
    """What each band holds, worked out from the input pixel under each centre by gdalwarp's
    documented rules (independently of either tool)."""
    under, edge = input_at_centres(values.astype(np.float64), ds)
    options = job["options"]
    given = options[options.index("-dstnodata") + 1] if "-dstnodata" in options else "None"
    fill = 0.0 if given == "None" else float(given)
    if job["alpha"] == "mask":  # the last band is the alpha
        data, alpha = under[:-1], under[-1]
        # Its share of full opacity in single precision; nothing is written below 0.0001.
        d = np.minimum(np.float32(1), alpha.astype(np.float32) * np.float32(1 / job["amax"]))
        d = d.astype(np.float64)
        shown = d >= 0.0001
        if job["bands"] == len(data):  # no output alpha: the partly transparent blend
            blended = data * d + 0.0 * (1 - d) if given == "None" else data
            out = np.where(d < 0.9999, np.floor(blended + 0.5), data)
            return np.where(shown, out, fill), edge
        return np.concatenate([np.where(shown, data, fill), np.where(shown, alpha, 0)[None]]), edge
    data = under
    if job["alpha"] == "unified-zeros":
        shown = ~(data == 0).all(axis=0)
        return np.concatenate([np.where(shown, data, fill), np.where(shown, 255, 0)[None]]), edge
    if job["alpha"] == "band-zeros":
        out = np.where(data == 0, fill, data)
        shown = (data != 0).any(axis=0)
        return np.concatenate([out, np.where(shown, 255, 0)[None]]), edge
    added = [np.full(data.shape[1:], 255.0)[None]] if job["bands"] > len(data) else []
    return np.concatenate([data, *added]), edge


A, U = gdal.GCI_AlphaBand, gdal.GCI_Undefined
R, G, B, GRAY = gdal.GCI_RedBand, gdal.GCI_GreenBand, gdal.GCI_BlueBand, gdal.GCI_GrayIndex
# Each: the input, the options both tools get, how the alpha is taken ("mask": the last band
# masks; "data": every band is data; "unified-zeros": 0 0 0 is nodata; "band-zeros": 0 is
# nodata band by band), the output's bands' colour interpretations and its nodata value.
JOBS = {
    "rgba, its alpha by default": ("rgba", [], "mask", [R, G, B, A], None),
    "rgba, -dstnodata": ("rgba", ["-dstnodata", 255], "mask", [R, G, B, A], 255),
    "rgba, -srcalpha -dstalpha": ("rgba", ["-srcalpha", "-dstalpha"], "mask", [R, G, B, A],
                                  None),
    # Without an alpha, varnwarp states 0 as an integer output's nodata where gdalwarp states
    # none (and moves data 0 off it): -dstnodata None makes the same job.
    "rgba, -nosrcalpha": ("rgba", ["-nosrcalpha", "-dstnodata", "None"], "data", [R, G, B, A],
                          None),
    "rgba, -nosrcalpha -dstalpha": ("rgba", ["-nosrcalpha", "-dstalpha"], "data",
                                    [R, G, B, A, A], None),
    "gray x, no alpha": ("gray-x", ["-dstnodata", "None"], "data", [GRAY, U], None),
    # A partly transparent pixel blends towards 0 where the output states no nodata.
    "gray x, -srcalpha": ("gray-x", ["-srcalpha", "-dstnodata", "None"], "mask", [GRAY], None),
    "gray x, -srcalpha -dstnodata": ("gray-x", ["-srcalpha", "-dstnodata", 255], "mask",
                                     [GRAY], 255),
    "gray x, -srcalpha -dstalpha": ("gray-x", ["-srcalpha", "-dstalpha"], "mask", [GRAY, A],
                                    None),
    "rgb, -dstalpha": ("rgb", ["-dstalpha"], "data", [R, G, B, A], None),
    "rgb, -srcnodata -dstalpha": ("rgb-zeros", ["-srcnodata", 0, "-dstalpha"], "unified-zeros",
                                  [R, G, B, A], None),
    "rgb, -srcnodata -dstalpha -dstnodata": ("rgb-zeros",
                                             ["-srcnodata", 0, "-dstalpha", "-dstnodata", 255],
                                             "unified-zeros", [R, G, B, A], 255),
    "rgb, declared nodata, -dstalpha": ("rgb-zeros-declared", ["-dstalpha"], "band-zeros",
                                        [R, G, B, A], None),
    # An alpha of 1 to 3 in 32767 is transparent: no band, nor the output alpha, shows it.
    "gray, Int16 alpha": ("gray-alpha-int16", [], "mask", [GRAY, A], None),
    "gray, Int16 alpha, -dstnodata": ("gray-alpha-int16", ["-dstnodata", -5], "mask", [GRAY, A],
                                      -5),
}


@needs_gdalwarp
@pytest.mark.parametrize("name", JOBS)
def test_alpha_agrees_with_gdalwarp_pixel_for_pixel(inputs, name):
    workdir, label, made = inputs
    which, options, alpha, interps, nodata = JOBS[name]
    source, values = made[which]
    ours, theirs = workdir / "ours" / "out.tif", workdir / "theirs" / "out.tif"
    job = ["-te", *TE, "-tr", 20000, 20000, "-r", "near", *options]
    run(*job, label, source, ours)
    gdalwarp("-q", "-et", 0, *job, source, theirs)
    a, b = gdal.Open(str(ours)), gdal.Open(str(theirs))
    same_grid(a, b)
    for ds in (a, b):
        assert [ds.GetRasterBand(k + 1).GetColorInterpretation()
                for k in range(ds.RasterCount)] == interps, name
        assert {ds.GetRasterBand(k + 1).GetNoDataValue() for k in range(ds.RasterCount)} \
            == {nodata}, name
    pa, pb = a.ReadAsArray(), b.ReadAsArray()
    assert np.array_equal(pa, pb), (name, np.argwhere(pa != pb)[:10])
    amax = ALPHA_MAX.get(which, 255)
    want, edge = expected({"options": options, "alpha": alpha, "bands": len(interps),
                           "amax": amax}, values, a)
    assert np.array_equal(pa.reshape(want.shape)[:, ~edge], want[:, ~edge]), name
    if alpha == "mask":  # transparent, opaque and partly transparent pixels are all there
        shown = pa[-1] if len(interps) > len(values) - 1 else None
        if shown is not None:
            seen = set(np.unique(shown))
            if amax == 255:
                assert {0, 255, 128, 1}.issubset(seen)
            else:
                assert {0, 4, 16384, amax}.issubset(seen) and not seen & {1, 2, 3}, seen


@pytest.mark.parametrize("which", ["rgba", "gray-alpha-int16", "gray-alpha-float32"])
@pytest.mark.parametrize("method", ["cubic", "lanczos"])
def test_a_resampled_alpha_stays_in_its_range_and_marks_the_data(inputs, which, method):
    """The kernels' negative lobes overshoot next to a step of the alpha: the output alpha
    still lies between transparency and full opacity, as gdalwarp's does, and is transparent
    exactly where no band has data (where they hold the nodata value, which data never do)."""
    workdir, label, made = inputs
    out = workdir / "ours" / "out.tif"
    run("-te", *TE, "-tr", 20000, 20000, "-r", method, "-dstnodata", 255, label, made[which][0],
        out)
    values = gdal.Open(str(out)).ReadAsArray().astype(np.float64)
    data, alpha = values[:-1], values[-1]
    assert 0 <= alpha.min() and alpha.max() <= ALPHA_MAX.get(which, 255)
    assert np.array_equal(alpha == 0, (data == 255).all(axis=0))


# Jobs of JOBS onto formats GDAL copies, with more options: (job, format, extension, options).
# PNG keeps a nodata value a band, and gdalwarp states none on the alpha band; an output that
# states none at all (an alpha band, -dstnodata None) holds none in any format.
FORMAT_JOBS = [
    ("rgba, its alpha by default", "PNG", "png", []),
    ("rgba, its alpha by default", "COG", "tif", []),
    ("rgba, -dstnodata", "PNG", "png", []),
    ("rgba, -dstnodata", "PNG", "png", ["-dstnodata", "255 0 255"]),  # values no data hold
    ("rgb, -dstalpha", "PNG", "png", []),
    ("rgb, -srcnodata -dstalpha -dstnodata", "PNG", "png", []),
    ("rgba, -nosrcalpha", "PNG", "png", []),
    ("gray x, -srcalpha", "COG", "tif", []),
]


@needs_gdalwarp
@pytest.mark.parametrize("name,driver,extension,more", FORMAT_JOBS,
                         ids=[f"{j[0]}-{j[1]}{' '.join(j[3])}" for j in FORMAT_JOBS])
def test_alpha_onto_copied_formats_agrees_with_gdalwarp(inputs, name, driver, extension, more):
    workdir, label, made = inputs
    which, options, _, interps, _ = JOBS[name]
    ours, theirs = workdir / "ours" / f"out.{extension}", workdir / "theirs" / f"out.{extension}"
    job = ["-te", *TE, "-tr", 20000, 20000, "-r", "near", "-of", driver, *options, *more]
    run(*job, label, made[which][0], ours)
    gdalwarp("-q", "-et", 0, *job, made[which][0], theirs)
    a, b = gdal.Open(str(ours)), gdal.Open(str(theirs))
    same_grid(a, b)
    assert a.GetDriver().ShortName == ("GTiff" if driver == "COG" else driver)
    for ds in (a, b):
        assert [ds.GetRasterBand(k + 1).GetColorInterpretation()
                for k in range(ds.RasterCount)] == interps, name
    assert [a.GetRasterBand(k + 1).GetNoDataValue() for k in range(a.RasterCount)] == \
        [b.GetRasterBand(k + 1).GetNoDataValue() for k in range(b.RasterCount)]
    pa, pb = a.ReadAsArray(), b.ReadAsArray()
    assert np.array_equal(pa, pb), (name, np.argwhere(pa != pb)[:10])


def test_alpha_errors(inputs):
    workdir, label, made = inputs
    one = write_raster(workdir / "one.tif", made["rgb"][1][0], GT, mars_geographic(),
                       dtype=gdal.GDT_Byte)
    lone = write_raster(workdir / "lone.tif", made["rgb"][1][0], GT, mars_geographic(),
                        dtype=gdal.GDT_Byte)
    ds = gdal.Open(lone, gdal.GA_Update)
    ds.GetRasterBand(1).SetColorInterpretation(gdal.GCI_AlphaBand)
    ds = None
    for args, message in (
        (["-srcalpha", "-nosrcalpha", label, made["rgba"][0]],
         "-srcalpha and -nosrcalpha exclude each other"),
        (["-srcalpha", label, one], f"-srcalpha: [{one}] has one band"),
        # A lone band taken for the alpha by its colour interpretation: no -srcalpha to name.
        ([label, lone], f"[{lone}] has one band, whose colour interpretation is alpha: as its "
                        "alpha it would leave no band of values; give -nosrcalpha"),
        # An RGB input beside an RGBA one gets an alpha of its own; a grey one does not fit.
        ([label, made["rgba"][0], made["gray-x"][0]], "has 3 bands and"),
        # A format that cannot hold the band count says where the alpha band came from.
        (["-of", "JPEG", label, made["rgba"][0]],
         "has 4 bands (its alpha band, the input's own or -dstalpha's, among them), and JPEG"),
        (["-of", "JPEG", "-dstalpha", label, made["rgb"][0]], "the input's own or -dstalpha's"),
    ):
        status, err = run(*args, workdir / "bad.tif", check=False)
        assert status == 2 and message in err, err
        assert not (workdir / "bad.tif").exists()
