"""Mask bands as gdalwarp 3.6 takes them: an input's per-dataset mask (an internal mask, a .msk
file, NODATA_VALUES) makes its pixels where the mask is 0 nodata in every band; a mask of each
band's own is ignored, and a source alpha masks in place of the mask. Each job goes to both
tools (nearest, -et 0, the north polar map's PROJ string) and every pixel must agree, and each is
checked against the input pixel and mask under every output pixel's centre (PROJ's inverse);
bilinear beside gdalwarp too, and every method gives what the same pixels declared nodata give."""
import json

import numpy as np
import pytest
from osgeo import gdal

from beside import input_at_centres, TE, gdalwarp, needs_gdalwarp, same_grid
from conftest import NORTH, inverse_centres, mars_geographic, reference_proj, run, write_label, \
    write_raster

gdal.UseExceptions()

GT = [-180.0, 2.0, 0.0, 90.0, 0.0, -2.0]
FILL = 255  # the output's nodata: no input value is 255 (values 1 to 250)


def blocks(rng, choices):
    """Blocks of 3 x 3 input pixels of one value each, so that each shows on the map."""
    return np.kron(rng.choice(choices, size=(30, 60)), np.ones((3, 3), np.uint8)).astype(np.uint8)


def write(path, stack, mask=None, where="external", alpha_last=False):
    """A Byte GeoTIFF of `stack` with `mask` as its per-dataset mask ("internal" or "external",
    a .msk file), or one mask a band (`where` "per-band", `mask` one plane a band)."""
    path = write_raster(path, stack, GT, mars_geographic(), dtype=gdal.GDT_Byte)
    ds = gdal.Open(path, gdal.GA_Update)
    if alpha_last:
        ds.GetRasterBand(ds.RasterCount).SetColorInterpretation(gdal.GCI_AlphaBand)
    if mask is not None:
        gdal.SetConfigOption("GDAL_TIFF_INTERNAL_MASK", "YES" if where == "internal" else "NO")
        try:
            if where == "per-band":
                for b in range(ds.RasterCount):
                    ds.GetRasterBand(b + 1).CreateMaskBand(0)
                    ds.GetRasterBand(b + 1).GetMaskBand().WriteArray(mask[b])
            else:
                ds.CreateMaskBand(gdal.GMF_PER_DATASET)
                ds.GetRasterBand(1).GetMaskBand().WriteArray(mask)
        finally:
            gdal.SetConfigOption("GDAL_TIFF_INTERNAL_MASK", None)
    ds = None
    ds = gdal.Open(path)
    flags = ds.GetRasterBand(1).GetMaskFlags()
    if mask is not None:  # the mask is of the kind the job names
        assert flags == (0 if where == "per-band" else gdal.GMF_PER_DATASET), (path, flags)
        assert (gdal.VSIStatL(path + ".msk") is not None) == (where != "internal")
    return path


@pytest.fixture
def inputs(workdir):
    rng = np.random.default_rng(23)
    values = rng.integers(1, 251, size=(3, 90, 180)).astype(np.uint8)
    # 0 masks; 255 and any other value but 0 (1, 128) keep the pixel.
    mask = blocks(rng, np.array([0, 255, 255, 1, 128], np.uint8))
    other = blocks(rng, np.array([0, 255, 255], np.uint8))
    alpha = blocks(rng, np.array([0, 200, 200], np.uint8))
    rgba = np.concatenate([values, alpha[None]])
    held = values.copy()  # 7 7 7 in some blocks, 7 in band 1 alone in others
    sevens = blocks(rng, np.array([0, 0, 1, 2], np.uint8))
    held[:, sevens == 1] = 7
    held[0, sevens == 2] = 7
    nine = values.copy()  # 9 in band 1 in some blocks (and here and there in any band)
    nine[0, blocks(rng, np.array([0, 0, 1], np.uint8)) == 1] = 9
    d = workdir
    made = {
        "one band, internal": (write(d / "int.tif", values[:1], mask, "internal"), values[:1],
                               mask),
        "three bands, .msk": (write(d / "ext.tif", values, mask), values, mask),
        "three bands, per-band masks": (write(d / "pb.tif", values, [mask, other, mask],
                                              "per-band"), values, None),
        "rgba, .msk": (write(d / "rgba.tif", rgba, mask, alpha_last=True), rgba, mask),
        "nine, .msk": (write(d / "nine.tif", nine, mask), nine, mask),
        "full": (write(d / "full.tif", np.full((1, 90, 180), 100, np.uint8)), None, None),
    }
    path = write(d / "nv.tif", held)
    ds = gdal.Open(path, gdal.GA_Update)
    ds.SetMetadataItem("NODATA_VALUES", "7 7 7")
    ds = None
    ds = gdal.Open(path)
    assert ds.GetRasterBand(1).GetMaskFlags() == gdal.GMF_PER_DATASET | gdal.GMF_NODATA
    made["NODATA_VALUES"] = (path, held, np.where((held == 7).all(axis=0), 0, 255))
    label = write_label(workdir, "map.lbl", **NORTH)
    (workdir / "ours").mkdir()
    (workdir / "theirs").mkdir()
    return workdir, label, made


def expected(made, job, ds):
    """Each band's pixels by the rules the job names, from the input pixel under each centre."""
    _, values, mask = made[job["input"]]
    rule = job["rule"]
    if rule == "mosaic":  # the masked input over the full one: 100 where it is masked
        under, edge = input_at_centres(np.stack([values[0], mask]), ds)
        return np.where(under[1] == 0, 100, under[0])[None], edge
    under, edge = input_at_centres(values, ds)
    if rule == "values":
        return under, edge
    if rule == "alpha":  # the alpha masks, and is the output's alpha
        shown = under[-1] > 0
        return np.concatenate([np.where(shown, under[:-1], FILL), under[-1:]]), edge
    masked = input_at_centres(mask, ds)[0] == 0
    if rule == "mask or nine":  # the nodata value 9 as well as the mask
        return np.where(masked | (under == 9), FILL, under), edge
    if rule == "mask, alpha":  # an alpha band added, 0 where masked; no nodata but its 0
        return np.concatenate([np.where(masked, 0, under), np.where(masked, 0, 255)[None]]), edge
    out = np.where(masked, FILL, under)
    return out, edge


D = ["-dstnodata", FILL]
# Each: the input, the options both tools get, and the rule that makes the expected pixels
# ("mask": masked pixels are nodata; "values": nothing masks; ...).
JOBS = {
    "an internal mask": ("one band, internal", D, "mask"),
    "a .msk on three bands": ("three bands, .msk", D, "mask"),
    "a .msk, -dstalpha": ("three bands, .msk", ["-dstalpha"], "mask, alpha"),
    "NODATA_VALUES, all three bands 7": ("NODATA_VALUES", D, "mask"),
    "masks of each band's own are ignored": ("three bands, per-band masks", D, "values"),
    "a source alpha masks in place of the .msk": ("rgba, .msk", D, "alpha"),
    "-nosrcalpha: the .msk masks every band": ("rgba, .msk", ["-nosrcalpha", *D], "mask"),
    # gdalwarp takes the mask beside nodata values no pixel holds, or band by band on several
    # bands (NO).
    "-srcnodata that no pixel holds": ("three bands, .msk", ["-srcnodata", 251, *D], "mask"),
    "nodata 9, -wo UNIFIED_SRC_NODATA=NO": (
        "nine, .msk", ["-srcnodata", 9, "-wo", "UNIFIED_SRC_NODATA=NO", *D], "mask or nine"),
}


def both(workdir, label, name, sources, options, method="near", extra=()):
    ours, theirs = workdir / "ours" / f"{name}.tif", workdir / "theirs" / f"{name}.tif"
    job = ["-te", *TE, "-tr", 20000, 20000, "-r", method, *options]
    _, err = run(*job, label, *sources, ours)
    gdalwarp("-q", "-et", 0, *extra, *job, *sources, theirs)
    a, b = gdal.Open(str(ours)), gdal.Open(str(theirs))
    same_grid(a, b)
    assert a.RasterCount == b.RasterCount
    return a, b, err


@needs_gdalwarp
@pytest.mark.parametrize("name", JOBS)
def test_masks_agree_with_gdalwarp_pixel_for_pixel(inputs, name):
    workdir, label, made = inputs
    which, options, rule = JOBS[name]
    a, b, _ = both(workdir, label, str(list(JOBS).index(name)), [made[which][0]], options)
    pa, pb = a.ReadAsArray(), b.ReadAsArray()
    assert np.array_equal(pa, pb), (name, np.argwhere(pa != pb)[:10])
    want, edge = expected(made, {"input": which, "rule": rule}, a)
    pa = pa.reshape(want.shape)
    assert np.array_equal(pa[:, ~edge], want[:, ~edge]), name
    if rule != "values":  # pixels masked and pixels kept are both on the map
        gone = pa[-1] == 0 if rule == "mask, alpha" else pa[0] == FILL
        assert 0 < gone.mean() < 0.9, name


@needs_gdalwarp
def test_a_mask_on_the_second_input_of_a_mosaic(inputs):
    """Its masked pixels leave the first input's values, in both tools."""
    workdir, label, made = inputs
    a, b, _ = both(workdir, label, "mosaic", [made["full"][0], made["one band, internal"][0]], D)
    pa, pb = a.ReadAsArray(), b.ReadAsArray()
    assert np.array_equal(pa, pb), np.argwhere(pa != pb)[:10]
    want, edge = expected(made, {"input": "one band, internal", "rule": "mosaic"}, a)
    assert np.array_equal(pa[None][:, ~edge], want[:, ~edge])
    assert 0 < (pa == 100).mean() < 0.9


@needs_gdalwarp
def test_bilinear_leaves_masked_pixels_out(inputs):
    """varnwarp's bilinear leaves masked pixels out of its four, as it leaves nodata out:
    nodata only where all four are masked. With the exact transformer and no widening of its
    kernel, gdalwarp's takes the same samples and gives the same values, but leaves out every
    output pixel whose centre lies on a masked pixel; compared wherever the kernel is clear of
    the seam at 180 E and of the pole (where gdalwarp takes the edge rows and columns that
    varnwarp reaches across)."""
    workdir, label, made = inputs
    _, values, mask = made["three bands, .msk"]
    a, b, _ = both(workdir, label, "bilinear", [made["three bands, .msk"][0]], D, "bilinear",
                   ["-wo", "XSCALE=1", "-wo", "YSCALE=1"])
    pa, pb = a.ReadAsArray().astype(int), b.ReadAsArray().astype(int)
    lat, lon = inverse_centres(a, reference_proj(71.0, 0.0))
    clear = (lat < 86.0) & (np.abs(((lon + 180.0) % 360.0) - 180.0) < 176.0)
    u, v = (lon + 180.0) / 2.0 - 0.5, (90.0 - lat) / 2.0 - 0.5  # from the first centres
    c0, r0 = np.floor(u).astype(int), np.floor(v).astype(int)
    four = [mask[r % 90, c % 180] for r in (r0, r0 + 1) for c in (c0, c0 + 1)]
    centre = input_at_centres(mask, a)[0]
    tie = (np.abs(u - np.round(u)) < 1e-6) | (np.abs(v - np.round(v)) < 1e-6) | input_at_centres(
        mask, a)[1]
    clear &= ~tie
    assert clear.mean() > 0.9
    ours, theirs = pa == FILL, pb == FILL
    assert np.array_equal(ours[:, clear], np.broadcast_to((np.stack(four) == 0).all(axis=0),
                                                          ours.shape)[:, clear])
    assert np.array_equal(theirs[:, clear], np.broadcast_to(centre == 0, ours.shape)[:, clear])
    assert 0 < ours[:, clear].mean() < theirs[:, clear].mean() < 0.5
    both_data = ~ours & ~theirs & clear
    assert np.abs(pa - pb)[both_data].max() <= 1  # rounding of a value on a half


METHODS = ["nearest", "bilinear", "cubic", "lanczos", "average", "mode"]


@pytest.mark.parametrize("method", METHODS)
def test_a_masked_pixel_is_what_a_nodata_pixel_is_to_every_method(inputs, method):
    """The masked input gives the pixels of the same values with the masked ones declared
    nodata (a value no pixel holds put there), through each method's kernel."""
    workdir, label, made = inputs
    path, values, mask = made["three bands, .msk"]
    declared = write_raster(workdir / "declared.tif", np.where(mask == 0, 251, values), GT,
                            mars_geographic(), nodata=251, dtype=gdal.GDT_Byte)
    job = ["-te", *TE, "-tr", 20000, 20000, "-r", method, *D]
    run(*job, label, path, workdir / "masked.tif")
    run(*job, label, declared, workdir / "declared-out.tif")
    got = gdal.Open(str(workdir / "masked.tif")).ReadAsArray()
    want = gdal.Open(str(workdir / "declared-out.tif")).ReadAsArray()
    assert np.array_equal(got, want), np.argwhere(got != want)[:10]
    assert 0 < (got == FILL).mean() < 0.9
    plain = workdir / "plain.tif"
    run(*job, "--srcnodata", "None", label, write_raster(plain, values, GT, mars_geographic(),
                                                         dtype=gdal.GDT_Byte), workdir / "p.tif")
    assert not np.array_equal(got, gdal.Open(str(workdir / "p.tif")).ReadAsArray())


def test_where_gdalwarp_would_ignore_the_mask_varnwarp_names_it(inputs):
    """Beside nodata values a pixel holds (but band by band on several bands: NO) and under a
    cutline gdalwarp 3.6 ignores the mask; varnwarp honours both and says so."""
    workdir, label, made = inputs
    path, values, mask = made["nine, .msk"]
    job = ["-te", *TE, "-tr", 20000, 20000, "-r", "near", *D]
    said = "has a mask band and nodata values: a pixel is nodata where either says so"
    _, err = run(*job, "-srcnodata", 9, "-wo", "UNIFIED_SRC_NODATA=PARTIAL", label, path,
                 workdir / "nine-out.tif")
    assert f"[{path}] {said}" in err
    ds = gdal.Open(str(workdir / "nine-out.tif"))
    want, edge = expected(made, {"input": "nine, .msk", "rule": "mask or nine"}, ds)
    assert np.array_equal(ds.ReadAsArray()[:, ~edge], want[:, ~edge])
    one = made["one band, internal"][0]
    for source, options, warned in ((path, ["-srcnodata", 9], True),
                                    (path, ["-srcnodata", 9, "-wo", "UNIFIED_SRC_NODATA=NO"],
                                     False),
                                    (one, ["-srcnodata", 9, "-wo", "UNIFIED_SRC_NODATA=NO"],
                                     True),
                                    (one, [], False)):
        _, err = run("--overwrite", *job, *options, label, source, workdir / "w.tif")
        assert (said in err) == warned, (source, options, err)
    # Under a cutline: its inside holds the pixels of the job without it, masked ones nodata.
    cut = workdir / "cut.geojson"
    ring = [[-30, 72], [60, 72], [60, 84], [-30, 84], [-30, 72]]
    feature = {"type": "Feature", "properties": {},
               "geometry": {"type": "Polygon", "coordinates": [ring]}}
    cut.write_text(json.dumps({"type": "FeatureCollection", "features": [feature]}))
    source = made["one band, internal"][0]
    run(*job, label, source, workdir / "plain.tif")
    _, err = run(*job, "-cutline", cut, label, source, workdir / "cut.tif")
    assert f"[{source}] has a mask band: its pixels where it is 0 are nodata under -cutline" \
        in err
    ds = gdal.Open(str(workdir / "cut.tif"))
    got, plain = ds.ReadAsArray(), gdal.Open(str(workdir / "plain.tif")).ReadAsArray()
    lat, lon = inverse_centres(ds, reference_proj(71.0, 0.0))
    inside = (lat > 72.1) & (lat < 83.9) & (lon > -29.9) & (lon < 59.9)
    assert np.array_equal(got[inside], plain[inside])
    assert 0 < (got[inside] == FILL).mean() < 0.9
