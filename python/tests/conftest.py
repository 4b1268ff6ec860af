"""Shared fixtures: the bundled example labels and small label builders."""

import os
import pathlib

import pytest

import varn

EXAMPLES = pathlib.Path(
    os.environ.get("VARN_EXAMPLES_DIR", pathlib.Path(__file__).parents[2] / "examples")
)


def pytest_configure(config):
    config.addinivalue_line("markers", "cluster: starts a Dask LocalCluster with worker processes")


def mapping_text(**keywords):
    """Label text of one Mapping group: a WGS 84 north polar map, with `keywords` changed.

    A keyword given as None is left out.
    """
    base = {
        "ProjectionName": "PolarStereographic",
        "EquatorialRadius": "6378137.0 <meters>",
        "PolarRadius": "6356752.314245179 <meters>",
        "LatitudeType": "Planetographic",
        "LongitudeDirection": "PositiveEast",
        "LongitudeDomain": "360",
        "MinimumLatitude": "60.0",
        "MaximumLatitude": "90.0",
        "MinimumLongitude": "0.0",
        "MaximumLongitude": "360.0",
        "CenterLongitude": "0.0",
        "CenterLatitude": "71.0",
    }
    base.update(keywords)
    lines = [f"  {name} = {value}" for name, value in base.items() if value is not None]
    return "Group = Mapping\n" + "\n".join(lines) + "\nEnd_Group\nEnd\n"


@pytest.fixture
def examples():
    return EXAMPLES


@pytest.fixture(params=["mars-north.map", "earth-south.map", "moon-south.map"])
def example_projection(request):
    return varn.Projection(EXAMPLES / request.param)
