"""Label text that is not UTF-8, and file names and values that Python holds
as lone surrogates: kept byte for byte, shown escaped, never an error."""

import io
import os
import pickle

import pytest

import varn
from conftest import mapping_text

# A Latin-1 "é" (0xE9), which does not start a UTF-8 sequence, in a value and a unit.
LATIN1 = mapping_text(
    Target='"Caf\xe9"',
    EquatorialRadius="6378137.0 <m\xe8tres>",
    PolarRadius="6356752.314245179 <m\xe8tres>",
).encode("latin-1")


@pytest.fixture
def latin1_label(tmp_path):
    path = tmp_path / "latin1.map"
    path.write_bytes(LATIN1)
    return varn.read_label(path)


def test_text_that_is_not_utf8_is_kept_and_shown_escaped(latin1_label):
    label = latin1_label
    group = label["Mapping"]
    # Values come as os.fsdecode gives undecodable bytes, and go back to them.
    assert group["Target"] == os.fsdecode(b"Caf\xe9") == "Caf\udce9"
    assert os.fsencode(group["Target"]) == b"Caf\xe9"
    assert group.keyword("EquatorialRadius").units == ("m\udce8tres",)
    assert varn.parse_label(bytes(label)) == label and b'"Caf\xe9"' in bytes(label)
    # Shown with the byte escaped: printable on a strict UTF-8 stream.
    for shown in (str(label), str(group), str(group.keyword("Target"))):
        assert "Caf\\xE9" in shown
        print(shown, file=io.TextIOWrapper(io.BytesIO(), encoding="utf-8", errors="strict"))
    assert "\\udce9" in repr(group.keyword("Target"))
    # Written back unchanged.
    group["Target"] = group["Target"]
    assert bytes(label) == bytes(varn.parse_label(LATIN1))


def test_text_that_is_not_utf8_pickles_and_projects(latin1_label):
    label = latin1_label
    for value in (label, label["Mapping"], label["Mapping"].keyword("Target")):
        again = pickle.loads(pickle.dumps(value))
        assert again == value and type(again) is type(value)
    proj = varn.Projection(label)
    again = pickle.loads(pickle.dumps(proj))
    assert again == proj and again.radius_unit == "m\udce8tres"
    assert again.forward(80.0, 10.0) == proj.forward(80.0, 10.0)


def test_a_file_name_with_undecodable_bytes_opens_as_open_does(tmp_path):
    # What os.listdir gives for a name that is not UTF-8.
    name = os.path.join(os.fsdecode(bytes(tmp_path)), os.fsdecode(b"caf\xe9.map"))
    with open(name, "w") as out:
        out.write(mapping_text())
    assert os.fsencode(name).endswith(b"caf\xe9.map")
    want = varn.parse_label(mapping_text())
    assert varn.read_label(name) == want and varn.read_label(os.fsencode(name)) == want
    assert varn.Projection(name).label == want


def test_values_and_names_with_lone_surrogates():
    group = varn.Group("Extra")
    group["Note"] = "a\udcffb"  # the byte 0xFF, as os.fsdecode holds it
    assert b"a\xffb" in bytes(group) and group["Note"] == "a\udcffb"
    group.add(varn.Keyword("Unit", ["1"], ["\udcb5m"]))
    assert group.keyword("Unit").units == ("\udcb5m",)
    # A surrogate that stands for no byte cannot be written, as for open().
    with pytest.raises(UnicodeEncodeError):
        group["Bad"] = "a\ud800"
    with pytest.raises(UnicodeEncodeError):
        open("a\ud800")
    with pytest.raises(UnicodeEncodeError):
        varn.read_label("a\ud800")
    assert "Bad" not in group


def test_text_that_is_not_utf8_goes_to_dask(latin1_label):
    da = pytest.importorskip("dask.array")
    import varn.dask as vd

    x, y = vd.forward(latin1_label, da.from_array([80.0, 70.0], chunks=1), 10.0)
    got = da.compute(x, y, scheduler="processes", num_workers=1)  # the label pickled to a worker
    want = varn.Projection(latin1_label).forward([80.0, 70.0], 10.0)
    assert got[0].tolist() == want[0].tolist() and got[1].tolist() == want[1].tolist()
