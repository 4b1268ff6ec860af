"""varnwarp keeps the first input's metadata that stays true after the warp, as
gdalwarp does on the same job (and the category names, which gdalwarp drops),
and --nomd leaves the metadata items out."""
import shutil
import subprocess

import numpy as np
import pytest
from osgeo import gdal

from conftest import NORTH, mars_geographic, reference_proj, run, write_label

JOB = ["-te", -1e6, -1e6, 1e6, 1e6, "-ts", 20, 20]


def described_input(path):
    """Two Byte bands: a palette with categories and items, and scaled heights in metres."""
    ds = gdal.GetDriverByName("GTiff").Create(str(path), 180, 90, 2, gdal.GDT_Byte)
    ds.SetGeoTransform([-180.0, 2.0, 0.0, 90.0, 0.0, -2.0])
    ds.SetSpatialRef(mars_geographic())
    ds.SetMetadata({"MISSION": "MGS", "AREA_OR_POINT": "Point"})
    classes = ds.GetRasterBand(1)
    classes.WriteArray((np.arange(90 * 180).reshape(90, 180) % 3 + 1).astype(np.uint8))
    table = gdal.ColorTable()
    for index, colour in enumerate([(0, 0, 0, 255), (255, 0, 0, 255), (0, 255, 0, 255),
                                    (0, 0, 255, 128)]):
        table.SetColorEntry(index, colour)
    classes.SetColorTable(table)
    classes.SetCategoryNames(["none", "rock", "ice", "dust"])
    classes.SetDescription("class")
    classes.SetMetadata({"STATISTICS_MEAN": "2", "SOURCE": "hrsc"})
    heights = ds.GetRasterBand(2)
    heights.WriteArray(np.full((90, 180), 7, np.uint8))
    heights.SetScale(0.5)
    heights.SetOffset(10.0)
    heights.SetUnitType("m")
    heights.SetDescription("height")
    ds = None
    return str(path)


def described(path):
    info = gdal.Info(str(path), format="json")
    dataset = dict(info.get("metadata", {}).get("", {}))
    dataset.pop("VARN_LABEL", None)
    bands = [{key: band.get(key) for key in ("description", "colorInterpretation", "unit",
                                             "scale", "offset", "metadata")}
             for band in info["bands"]]
    tables = [band.get("colorTable", {}).get("entries", [])[:4] for band in info["bands"]]
    return dataset, bands, tables


@pytest.fixture
def job(workdir):
    label = write_label(workdir, "map.lbl", **NORTH)
    return workdir, label, described_input(workdir / "in.tif")


@pytest.mark.parametrize("nomd", [False, True])
def test_metadata_as_gdalwarp_keeps_it(job, nomd):
    workdir, label, source = job
    flag = ["-nomd"] if nomd else []
    run(*flag, *JOB, label, source, workdir / "ours.tif")
    subprocess.run(["gdalwarp", "-q", *flag, "-r", "near", "-t_srs", reference_proj(71.0, 0.0),
                    *map(str, JOB), source, str(workdir / "gdal.tif")], check=True, timeout=120)
    ours, theirs = described(workdir / "ours.tif"), described(workdir / "gdal.tif")
    # The output is pixel-is-area whatever the input says; gdalwarp copies the input's word.
    assert ours[0].pop("AREA_OR_POINT") == "Area"
    theirs[0].pop("AREA_OR_POINT")
    assert ours[0] == theirs[0] == ({} if nomd else {"MISSION": "MGS"})
    if nomd:  # gdalwarp -nomd drops the unit type too; varnwarp keeps what the values mean
        assert ours[1][1].pop("unit") == "m" and theirs[1][1].pop("unit") is None
    assert ours[1] == theirs[1]
    if not nomd:  # the statistics, which resampling makes false, are gone
        assert ours[1][0]["metadata"] == {"": {"SOURCE": "hrsc"}}
    # The palette (a TIFF holds no alpha), but for entry 0: GDAL reads the nodata entry (0)
    # of ours as transparent.
    assert ours[2][0][1:] == theirs[2][0][1:] == [[255, 0, 0, 255], [0, 255, 0, 255],
                                                  [0, 0, 255, 255]]
    categories = gdal.Info(str(workdir / "ours.tif"), format="json")["bands"][0]["categories"]
    assert categories == ["none", "rock", "ice", "dust"]


def bands_of(path, settings):
    """A (bands, rows, columns) stack of small class numbers in the given type on the
    global 2-degree grid, with `settings(ds)` applied before it is closed."""
    dtype, count, settings = settings
    ds = gdal.GetDriverByName("GTiff").Create(str(path), 180, 90, count, dtype)
    ds.SetGeoTransform([-180.0, 2.0, 0.0, 90.0, 0.0, -2.0])
    ds.SetSpatialRef(mars_geographic())
    for k in range(count):
        ds.GetRasterBand(k + 1).WriteArray(np.arange(90 * 180).reshape(90, 180) % 3 + 1 + k)
    settings(ds)
    ds = None
    return str(path)


def colours(ds):
    for k, colour in enumerate([gdal.GCI_RedBand, gdal.GCI_GreenBand, gdal.GCI_BlueBand]):
        ds.GetRasterBand(k + 1).SetColorInterpretation(colour)
    ds.SetMetadata({"MISSION": "MEX", "NOTE": "two words, = and a comma"})
    ds.SetMetadata({"ELSEWHERE": "1"}, "OTHER")  # another domain: dropped by both


def physical(ds):
    for k, (scale, offset, unit, name) in enumerate([(0.25, -100.0, "K", "temperature"),
                                                     (2.0, 0.5, "m", "height")]):
        band = ds.GetRasterBand(k + 1)
        band.SetScale(scale)
        band.SetOffset(offset)
        band.SetUnitType(unit)
        band.SetDescription(name)
        band.SetNoDataValue(-9999.0)
    ds.GetRasterBand(1).SetMetadata({"INSTRUMENT": "TES"})


def wide_palette(ds):
    table = gdal.ColorTable()
    for k in range(300):
        table.SetColorEntry(k, (k % 256, 255 - k % 256, k // 256, 255))
    band = ds.GetRasterBand(1)
    band.SetColorTable(table)
    band.SetNoDataValue(299)


def negative_scale(ds):
    band = ds.GetRasterBand(1)
    band.SetScale(-0.5)
    band.SetOffset(1000.0)
    band.SetUnitType("metre")
    band.SetNoDataValue(-32768)


# Each input's bands: type, count and what is set on them.
DESCRIBED = {
    "RGB, dataset items and another domain": (gdal.GDT_Byte, 3, colours),
    "Float32 scale, offset, unit, description, nodata, items": (gdal.GDT_Float32, 2, physical),
    "UInt16 palette of 300 entries, nodata": (gdal.GDT_UInt16, 1, wide_palette),
    "Int16 negative scale, offset, unit, nodata": (gdal.GDT_Int16, 1, negative_scale),
}


def comparable(path):
    """What gdalinfo -json says of the file's metadata and bands, without what varnwarp
    documents it adds (its label item VARN_LABEL, the pixel-is-area AREA_OR_POINT, a
    nodata value where the input has none, with the mask that follows) and what is not
    the input's (the blocks, the compression)."""
    info = gdal.Info(str(path), format="json")
    metadata = info.get("metadata", {})
    metadata.get("", {}).pop("VARN_LABEL", None)
    metadata.get("", {}).pop("AREA_OR_POINT", None)
    metadata.get("IMAGE_STRUCTURE", {}).pop("COMPRESSION", None)
    bands = [{key: value for key, value in band.items() if key not in ("block", "mask")}
             for band in info["bands"]]
    return metadata, bands


@pytest.mark.skipif(shutil.which("gdalwarp") is None, reason="gdalwarp (gdal-bin) is absent")
@pytest.mark.parametrize("name", DESCRIBED)
def test_gdalinfo_says_what_it_says_of_gdalwarps_output(workdir, name):
    """gdalinfo -json of varnwarp's output and of gdalwarp's on the same job, each input
    of the table: the same metadata of every domain and the same bands (type, colour
    interpretation and table, description, unit, scale, offset, nodata, items)."""
    label = write_label(workdir, "map.lbl", **NORTH)
    source = bands_of(workdir / "in.tif", DESCRIBED[name])
    run(*JOB, label, source, workdir / "ours.tif")
    subprocess.run(["gdalwarp", "-q", "-t_srs", reference_proj(71.0, 0.0), *map(str, JOB), source,
                    str(workdir / "gdal.tif")], check=True, timeout=120)
    ours, theirs = comparable(workdir / "ours.tif"), comparable(workdir / "gdal.tif")
    given = gdal.Open(source)
    had_nodata = given.GetRasterBand(1).GetNoDataValue() is not None
    if not had_nodata:  # varnwarp states one, 0 for integers
        for band in ours[1]:
            assert band.pop("noDataValue") == 0
    assert ours == theirs
    # Not vacuous: what each row sets is there.
    text = str(theirs)
    for word in {"colours": ["Red", "Blue", "MEX", "two words"],
                 "physical": ["temperature", "'K'", "-9999", "TES", "-100"],
                 "wide_palette": ["[42, 213, 1, 255]", "299"],
                 "negative_scale": ["-0.5", "metre", "-32768"]}[DESCRIBED[name][2].__name__]:
        assert word in text, word
    assert "ELSEWHERE" not in str(ours)


def meaning_input(path, scale, offset, unit, palette):
    """Two UInt16 bands: a two-entry palette with entry 1 of colour `palette`
    (a GeoTIFF gives only band 1 a table), and raw 100 with its scale, offset and unit."""
    ds = gdal.GetDriverByName("GTiff").Create(str(path), 180, 90, 2, gdal.GDT_UInt16)
    ds.SetGeoTransform([-180.0, 2.0, 0.0, 90.0, 0.0, -2.0])
    ds.SetSpatialRef(mars_geographic())
    classes = ds.GetRasterBand(1)
    classes.WriteArray(np.ones((90, 180), np.uint16))
    table = gdal.ColorTable()
    table.SetColorEntry(0, (0, 0, 0, 255))
    table.SetColorEntry(1, palette)
    classes.SetColorTable(table)
    values = ds.GetRasterBand(2)
    values.WriteArray(np.full((90, 180), 100, np.uint16))
    values.SetScale(scale)
    values.SetOffset(offset)
    values.SetUnitType(unit)
    ds = None
    return str(path)


def meanings(path):
    info = gdal.Info(str(path), format="json")["bands"]
    return [(band.get("scale"), band.get("offset"), band.get("unit"),
             "colorTable" in band) for band in info]


@pytest.mark.skipif(shutil.which("gdalwarp") is None, reason="gdalwarp (gdal-bin) is absent")
def test_a_mosaic_whose_inputs_mean_other_things_states_none_of_it_and_says_so(workdir):
    label = write_label(workdir, "map.lbl", **NORTH)
    kelvin = meaning_input(workdir / "k.tif", 0.5, 10.0, "K", (255, 0, 0, 255))
    celsius = meaning_input(workdir / "c.tif", 2.0, 0.0, "degC", (0, 255, 0, 255))
    twin = meaning_input(workdir / "k2.tif", 0.5, 10.0, "K", (255, 0, 0, 255))
    # Inputs that agree keep what they say.
    _, said = run(*JOB, label, kelvin, twin, workdir / "same.tif")
    assert meanings(workdir / "same.tif") == [(None, None, None, True), (0.5, 10.0, "K", False)]
    assert said == ""
    # Inputs that disagree: gdalwarp states none of it on the same job; varnwarp
    # neither, and names each item with both inputs' values.
    _, said = run(*JOB, label, kelvin, celsius, workdir / "ours.tif")
    subprocess.run(["gdalwarp", "-q", "-r", "near", "-t_srs", reference_proj(71.0, 0.0),
                    *map(str, JOB), kelvin, celsius, str(workdir / "gdal.tif")],
                   check=True, timeout=120)
    ours, theirs = meanings(workdir / "ours.tif"), meanings(workdir / "gdal.tif")
    assert ours[1] == theirs[1] == (None, None, None, False)
    assert not ours[0][3]
    for item, first, second in [("band 2 scales and offsets", "scale 0.5, offset 10",
                                 "scale 2, offset 0"),
                                ("band 2 units", 'unit "K"', 'unit "degC"'),
                                ("band 1 colour tables", "a colour table of", "k.tif")]:
        assert item + " differ" in said and first in said and second in said, said
    assert said.count("differ") == 3  # band 1's table; band 2's scale and offset, its unit


def test_a_palette_blended_by_the_method_is_named(workdir):
    label = write_label(workdir, "map.lbl", **NORTH)
    source = described_input(workdir / "in.tif")
    for method, warned in [("nearest", False), ("mode", False), ("bilinear", True),
                           ("average", True)]:
        _, said = run(*JOB, "-r", method, "--overwrite", label, source, workdir / "o.tif")
        assert ("band 1 has a colour table: -r " + method in said) == warned, (method, said)
