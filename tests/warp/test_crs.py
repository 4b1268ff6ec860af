"""The CRS varnwarp writes: EPSG:3031 at full confidence for the Earth south map (from its
label and from --crs EPSG:3031), IAU's base for a Mars label, the label itself in the
metadata, and -I taking the label back from a map that carries it."""
import json
import pathlib
import subprocess

import numpy as np
import pytest
from osgeo import gdal, osr

from conftest import MARS_A, MARS_B, label_text, mars_geographic, run, write_raster

EXAMPLES = pathlib.Path(__file__).parents[2] / "examples"


def earth_input(tmp_path):
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    values = np.arange(36 * 18, dtype=np.float64).reshape(18, 36)
    return write_raster(tmp_path / "earth.tif", values, [-180, 10, 0, 90, 0, -10], srs)


def best_match(path):
    srs = osr.SpatialReference()
    srs.ImportFromWkt(gdal.Open(str(path)).GetProjection())
    matches = srs.FindMatches()
    assert matches
    found, confidence = matches[0]
    return found.GetAuthorityName(None), found.GetAuthorityCode(None), confidence


@pytest.mark.parametrize("how", ["label", "crs"])
def test_the_earth_south_map_is_epsg_3031_at_full_confidence(tmp_path, how):
    source = earth_input(tmp_path)
    out = tmp_path / "out.tif"
    target = [EXAMPLES / "earth-south.map"] if how == "label" else ["--crs", "EPSG:3031"]
    run(*target, source, out, "--size", 16, 16)
    assert best_match(out) == ("EPSG", "3031", 100)
    listed = subprocess.run(["gdalsrsinfo", "-e", str(out)], capture_output=True, text=True,
                            check=True).stdout
    assert "EPSG:3031\n" in listed
    rasterio = pytest.importorskip("rasterio")
    with rasterio.open(out) as dataset:
        assert dataset.crs.to_epsg() == 3031
    label = gdal.Open(str(out)).GetMetadataItem("VARN_LABEL")
    assert "CenterLatitude = -71" in label


def test_a_mars_map_names_iau_s_base_and_carries_its_label(tmp_path):
    values = np.ones((18, 36))
    source = write_raster(tmp_path / "mars.tif", values, [-180, 10, 0, 90, 0, -10],
                          mars_geographic())
    text = label_text(75, 0, 60, 90).replace("  ProjectionName", "  Target = Mars\n  ProjectionName")
    label = tmp_path / "mars.map"
    label.write_text(text)
    out = tmp_path / "out.tif"
    run(label, source, out, "--size", 16, 16)
    dataset = gdal.Open(str(out))
    wkt = dataset.GetProjection()
    assert 'BASEGEOGCRS["Mars (2015) / Ocentric"' in wkt or 'GEOGCS["Mars (2015) / Ocentric"' in wkt
    assert "Target = Mars" in dataset.GetMetadataItem("VARN_LABEL")
    dataset = None
    # -I without a LABEL: the map's own label; the same as with the label given.
    run("-I", out, tmp_path / "back.tif")
    run("-I", label, out, tmp_path / "with-label.tif")
    a = gdal.Open(str(tmp_path / "back.tif"))
    b = gdal.Open(str(tmp_path / "with-label.tif"))
    assert a.GetGeoTransform() == b.GetGeoTransform()
    np.testing.assert_array_equal(a.ReadAsArray(), b.ReadAsArray())


def test_a_crs_that_is_no_label_is_refused(tmp_path):
    source = earth_input(tmp_path)
    status, err = run("--crs", "EPSG:32661", source, tmp_path / "out.tif", check=False)
    assert status == 2 or status == 1
    assert "false easting" in err
    assert not (tmp_path / "out.tif").exists()


@pytest.mark.parametrize("bad", ["\\xZ1", "\\x4", "\\q", "\\"])
def test_a_bad_escaped_label_names_the_fault_in_plain_words(tmp_path, bad):
    # The message is printed with its backslashes escaped: one written with backslashes of
    # its own ("neither \\ nor \xHH") came out doubled; it names the fault in words.
    source = write_raster(tmp_path / "mars.tif", np.ones((18, 36)), [-180, 10, 0, 90, 0, -10],
                          mars_geographic())
    label = tmp_path / "map.lbl"
    label.write_text(label_text(75, 0, 60, 90))
    run(label, source, tmp_path / "map.tif", "--size", 16, 16)
    dataset = gdal.Open(str(tmp_path / "map.tif"), gdal.GA_Update)
    dataset.SetMetadata({"VARN_LABEL_ESCAPED": label_text(75, 0, 60, 90) + "/* " + bad + " */"})
    dataset = None
    status, err = run("-I", tmp_path / "map.tif", tmp_path / "back.tif", check=False)
    assert status == 2 and "VARN_LABEL_ESCAPED holds a backslash followed by neither a " \
        "backslash nor x and two hexadecimal digits" in err, err
    assert not (tmp_path / "back.tif").exists()


def test_a_label_that_is_not_utf8_is_stored_escaped_and_read_back(tmp_path):
    # A Latin-1 byte (0xE9), a tab and a backslash in a value: GDAL's JSON and rasterio take
    # only well-formed UTF-8, so the label goes escaped into VARN_LABEL_ESCAPED.
    values = np.ones((18, 36))
    source = write_raster(tmp_path / "mars.tif", values, [-180, 10, 0, 90, 0, -10],
                          mars_geographic(), dtype=gdal.GDT_Byte)  # a type PNG holds
    text = label_text(75, 0, 60, 90).encode().replace(
        b"  ProjectionName", b'  Note = "caf\xe9\tau \\ lait"\n  ProjectionName')
    label = tmp_path / "latin1.map"
    label.write_bytes(text)
    out = tmp_path / "out.tif"
    run(label, source, out, "--size", 16, 16)
    shown = subprocess.run(["gdalinfo", "-json", str(out)], capture_output=True, check=True).stdout
    items = json.loads(shown.decode("utf-8", "strict"))["metadata"][""]
    assert "VARN_LABEL" not in items
    assert '\n  Note = "caf\\xE9\\x09au \\\\ lait"\n' in items["VARN_LABEL_ESCAPED"]
    rasterio = pytest.importorskip("rasterio")
    with rasterio.open(out) as dataset:
        assert dataset.tags()["VARN_LABEL_ESCAPED"] == items["VARN_LABEL_ESCAPED"]
    # -I takes the label back whole: the same as with the label given (its range, not the
    # CRS's hemisphere), and the body's name from its bytes; from the formats copied from the
    # GeoTIFF too, netCDF's global attribute included, with no warning of a label lost.
    for name in ("out.tif", "out.nc", "out.png"):
        made = tmp_path / name
        if name != "out.tif":
            status, err = run(label, source, made, "--size", 16, 16)
            assert "label" not in err, name
        run("-I", made, tmp_path / "back.tif", "--overwrite")
        run("-I", label, made, tmp_path / "with-label.tif", "--overwrite")
        a = gdal.Open(str(tmp_path / "back.tif"))
        b = gdal.Open(str(tmp_path / "with-label.tif"))
        assert a.GetGeoTransform() == b.GetGeoTransform(), name
        assert a.GetProjection() == b.GetProjection(), name
        np.testing.assert_array_equal(a.ReadAsArray(), b.ReadAsArray())
        a = b = None
