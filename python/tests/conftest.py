"""Shared fixtures: the bundled example labels and small label builders."""

import os
import pathlib
import re

import pytest

import varn

EXAMPLES = pathlib.Path(
    os.environ.get("VARN_EXAMPLES_DIR", pathlib.Path(__file__).parents[2] / "examples")
)


def pytest_configure(config):
    config.addinivalue_line("markers", "cluster: starts a Dask LocalCluster with worker processes")


# The tests' base label, shared with the C++ tests (tests/TestLabels.h).
BASE_LABEL = pathlib.Path(__file__).parents[2] / "tests" / "data" / "earth-north.map"


def label_settings(path):
    """The keywords of a label file's Mapping group, {name: value text with its unit}."""
    text = pathlib.Path(path).read_text()
    group = text[text.index("Group = Mapping") : text.index("End_Group")]
    return dict(re.findall(r"^\s*(\w+)\s*=\s*(.*?)\s*$", group, re.M)[1:])


def mapping_text(**keywords):
    """Label text of one Mapping group: the tests' base label (a WGS 84 north
    polar map, true scale at 71), with `keywords` changed.

    A keyword given as None is left out.
    """
    base = label_settings(BASE_LABEL)
    base.update(keywords)
    lines = [f"  {name} = {value}" for name, value in base.items() if value is not None]
    return "Group = Mapping\n" + "\n".join(lines) + "\nEnd_Group\nEnd\n"


def mapping_projection(**keywords):
    """The projection of mapping_text(**keywords)'s label."""
    return varn.Projection(varn.parse_label(mapping_text(**keywords)))


@pytest.fixture
def examples():
    return EXAMPLES


@pytest.fixture(params=["mars-north.map", "earth-south.map", "moon-south.map"])
def example_projection(request):
    return varn.Projection(EXAMPLES / request.param)
