"""varn: the polar stereographic projection for planetary bodies, on NumPy arrays.

Labels::

    label = varn.read_label("examples/mars-north.map")   # or varn.parse_label(text)
    label["Mapping"]["CenterLatitude"] = "-71"            # first value as text
    label["Mapping"].keyword("EquatorialRadius")          # all values and units

Projections::

    proj = varn.Projection(label)                         # or a path to a label file
    x, y = proj.forward(lat, lon)                         # NumPy broadcasting
    lat, lon = proj.inverse(x, y)                         # NaN where a point does not convert

Errors are :class:`Error`, :class:`LabelError` (a ValueError) and
:class:`FileError` (an OSError), each with its category and cause chain.
:func:`varn.warp` warps a raster onto a map as varnwarp does; :mod:`varn.dask`
maps the projection and the warp over Dask.
"""

from ._errors import Category, ChainEntry, Error, FileError, LabelError
from ._varn import Group, Keyword, Label, cpu_threads, parse_label
from ._labels import read_label
from ._projection import Projection
from ._warp import VarnWarpWarning, warp
from ._version import __version__  # noqa: F401 (CMake writes it into the build tree)

__all__ = [
    "Category",
    "ChainEntry",
    "Error",
    "FileError",
    "Group",
    "Keyword",
    "Label",
    "LabelError",
    "Projection",
    "cpu_threads",
    "parse_label",
    "read_label",
    "VarnWarpWarning",
    "warp",
]


# Shown as varn.X in help() and tracebacks, wherever they are defined.
for _name in __all__:
    globals()[_name].__module__ = "varn"
del _name
