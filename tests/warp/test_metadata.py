"""varnwarp keeps the first input's metadata that stays true after the warp, as
gdalwarp does on the same job (and the category names, which gdalwarp drops),
and --nomd leaves the metadata items out."""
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
