"""Errors: classes by category, the whole cause chain, str(err), pickling."""

import errno
import os
import pickle

import pytest

import varn
from conftest import mapping_text

C = varn.Category


def parse(text):
    return varn.parse_label(text, "test.map")


CASES = [
    # what fails, the class, the chain's categories, a text in str(err)
    (
        "missing file",
        lambda d: varn.read_label(d / "no-such.map"),
        varn.FileError,
        [C.IO],
        "no-such.map",
    ),
    ("directory", lambda d: varn.Projection(d), varn.FileError, [C.IO], "is a directory"),
    (
        "bad syntax",
        lambda d: parse("Group = Mapping\n  A = (1, 2\nEnd_Group\nEnd\n"),
        varn.LabelError,
        [C.PARSE],
        "test.map",
    ),
    (
        "no Mapping group",
        lambda d: varn.Projection(parse("Group = Other\nEnd_Group\nEnd\n")),
        varn.LabelError,
        [C.INVALID_GROUP],
        "[Mapping]",
    ),
    (
        "bad base keyword",
        lambda d: varn.Projection(parse(mapping_text(PolarRadius="-1"))),
        varn.LabelError,
        None,
        "PolarRadius",
    ),
    (
        "center latitude 0",
        lambda d: varn.Projection(parse(mapping_text(CenterLatitude="0.0"))),
        varn.LabelError,
        [C.INVALID_GROUP, C.INVALID_VALUE],
        "CenterLatitude cannot equal 0.0",
    ),
    (
        "center latitude text",
        lambda d: varn.Projection(parse(mapping_text(CenterLatitude="north"))),
        varn.LabelError,
        [C.INVALID_GROUP, C.INVALID_VALUE],
        "[north]",
    ),
    (
        "unknown projection",
        lambda d: varn.Projection(parse(mapping_text(ProjectionName="NoSuchProjection"))),
        varn.Error,
        None,
        "NoSuchProjection",
    ),
]


@pytest.mark.parametrize("name, make, cls, categories, text", CASES, ids=[c[0] for c in CASES])
def test_error_classes_categories_and_chains(tmp_path, name, make, cls, categories, text):
    with pytest.raises(varn.Error) as caught:
        make(tmp_path)
    err = caught.value
    assert type(err) is cls
    assert isinstance(err, ValueError) == (cls is varn.LabelError)
    assert isinstance(err, OSError) == (cls is varn.FileError)
    if categories is not None:
        assert [entry.category for entry in err.chain] == categories
    assert err.category == err.chain[0].category
    assert err.message == err.chain[0].message
    for entry in err.chain:
        category, message, file, line = entry
        assert isinstance(category, varn.Category) and message and file and line > 0
    # str(err) holds the whole chain, the error first, one entry a line.
    lines = str(err).splitlines()
    assert len(lines) == len(err.chain)
    for line, entry in zip(lines, err.chain):
        assert entry.message in line and entry.file in line
    assert text in str(err)


@pytest.mark.skipif(
    not os.environ.get("VARN_BUILD_DIR"), reason="needs VARN_BUILD_DIR, for the test plug-ins"
)
def test_a_plugin_whose_factory_returns_null_is_a_plugin_error(monkeypatch):
    fixtures = os.path.join(os.path.abspath(os.environ["VARN_BUILD_DIR"]), "tests", "fixtures")
    monkeypatch.setenv("VARN_PLUGIN_PATH", fixtures)
    with pytest.raises(varn.Error) as caught:
        varn.Projection(parse(mapping_text(ProjectionName="NullFactory")))
    assert caught.value.category == C.PLUGIN
    assert caught.value.message == (
        f"The plug-in [{fixtures}/libNullFactory.so] of projection [NullFactory] "
        "made no projection: its entry point [NullFactoryPlugin] returned null"
    )


@pytest.mark.parametrize(
    "path",
    [
        lambda e: f"{e}\0garbage",
        lambda e: f"{e}\0garbage".encode(),
        lambda e: f"\0{e}",
    ],
    ids=["str", "bytes", "leading"],
)
@pytest.mark.parametrize(
    "call", [varn.read_label, varn.Projection], ids=["read_label", "Projection"]
)
def test_a_path_with_a_nul_is_refused_as_open_does(examples, path, call):
    """The C file name would end at the NUL and name another, existing file."""
    name = path(examples / "mars-north.map")
    with pytest.raises(ValueError, match="embedded null byte") as caught:
        call(name)
    assert not isinstance(caught.value, varn.Error)
    with pytest.raises(ValueError, match="embedded null byte"):
        open(name)


def test_a_plug_in_error_keeps_its_cause():
    with pytest.raises(varn.LabelError) as caught:
        varn.Projection(parse(mapping_text(CenterLatitude="0.0")))
    first, cause = caught.value.chain
    assert first.message == "Invalid label group [Mapping]"
    assert "caused by: Invalid value for keyword [CenterLatitude]" in str(caught.value)
    assert cause.file.startswith("PolarStereographic")


def test_errors_pickle_whole():
    with pytest.raises(varn.LabelError) as caught:
        varn.Projection(parse(mapping_text(CenterLatitude="0.0")))
    again = pickle.loads(pickle.dumps(caught.value))
    assert type(again) is varn.LabelError and again.chain == caught.value.chain
    assert str(again) == str(caught.value)


def test_python_side_errors_are_errors_too():
    err = varn.Error("plain")
    assert (
        err.category == C.UNKNOWN
        and err.chain[0].message == "plain"
        and str(err).startswith("plain")
    )
    assert issubclass(varn.LabelError, ValueError) and issubclass(varn.FileError, OSError)


def test_file_errors_carry_errno_strerror_and_filename_as_open_does(tmp_path):
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    cases = [
        tmp_path / "missing.map",
        tmp_path,
        str(tmp_path / "missing" / "x.map"),
        os.fsencode(tmp_path / "missing.map"),
    ]
    for path in cases:
        with pytest.raises(OSError) as want:
            open(path, "rb")
        with pytest.raises(varn.FileError) as caught:
            varn.read_label(path)
        err = caught.value
        assert (err.errno, err.strerror, err.filename) == (
            want.value.errno,
            want.value.strerror,
            want.value.filename,
        ), path
        again = pickle.loads(pickle.dumps(err))
        assert (again.errno, again.filename, again.chain) == (err.errno, err.filename, err.chain)
    with pytest.raises(varn.FileError) as caught:
        varn.Projection(tmp_path)
    assert caught.value.errno == errno.EISDIR and caught.value.filename == str(tmp_path)
