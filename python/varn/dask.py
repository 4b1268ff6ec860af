"""The projection over Dask arrays, for point clouds larger than one machine.

``varn.dask.forward(label, lat, lon)`` and ``varn.dask.inverse(label, x, y)``
return pairs of Dask arrays computed block by block with ``map_blocks``. The
label (a :class:`varn.Label`, or the path of a label file, read here) goes to
the workers as its text; each worker process makes the projection once and
keeps it for every later block of the same label. Inputs may be Dask arrays,
NumPy arrays or scalars (0-d inputs give 0-d results); blocks of the two are
aligned as Dask's broadcasting does. xarray DataArrays give DataArrays, as
:meth:`varn.Projection.forward` gives them, lazy where their data are Dask
arrays. The results are float64, NaN where a
point does not convert, as :meth:`varn.Projection.forward` and
:meth:`varn.Projection.inverse` give them; masked blocks give masked results.

``varn.dask.warp(source, projection, ...)`` is :func:`varn.warp` on Dask, a
lazy map of output tiles, with :func:`to_zarr` and :func:`zarr_to_geotiff`
to write it in parallel, and :func:`zarr_to_file` and :func:`to_file` to
write it in any format varnwarp writes (see ``docs/dask-maps.md``).

Workers need the package ``varn`` importable (installed, or on PYTHONPATH).
"""

from __future__ import annotations

import functools
from typing import Any, Tuple, Union

import dask.array as da
import numpy as np

from . import _varn, _xarray
from ._arrays import Floats, masked, thread_count
from ._labels import LabelSource, label_of
from ._projection import Projection
from ._dask_warp import WarpTaskError, to_file, to_zarr, warp, zarr_to_file, zarr_to_geotiff

__all__ = [
    "WarpTaskError",
    "forward",
    "inverse",
    "projection_for",
    "to_file",
    "to_zarr",
    "warp",
    "zarr_to_file",
    "zarr_to_geotiff",
]


def _label_text(label: LabelSource) -> bytes:
    # The label's exact text, whatever bytes it holds.
    return bytes(label_of(label))


@functools.lru_cache(maxsize=16)
def projection_for(text: Union[str, bytes], defaults: bool = False) -> Projection:
    """The projection for label text, made once per process and then reused."""
    return Projection(_varn.parse_label(text), defaults)


def _block(
    a: Floats, b: Floats, *, text: bytes, defaults: bool, direction: str, threads: int
) -> Any:
    # Both results of one block, stacked on a new first axis.
    first, second = projection_for(text, defaults)._arrays(direction, a, b, threads)
    both = np.stack([first, second])
    if isinstance(first, np.ma.MaskedArray):
        return masked(both, np.stack([np.ma.getmaskarray(first)] * 2))  # type: ignore
    return both


def _meta(a: da.Array, b: da.Array) -> Any:
    # An empty block of the results' kind: masked where an input's blocks are.
    empty = np.empty((0,) * (a.ndim + 1), dtype=np.float64)
    if isinstance(a._meta, np.ma.MaskedArray) or isinstance(b._meta, np.ma.MaskedArray):
        return masked(empty, np.zeros(empty.shape, dtype=bool))
    return empty


def _map(
    label: LabelSource, a: Any, b: Any, direction: str, defaults: bool, threads: int
) -> Tuple[da.Array, da.Array]:
    text = _label_text(label)
    # Fail here, not on every worker, for a label that cannot be used, for
    # points too (a CenterLongitude too far out): no point, no work.
    projection = projection_for(text, bool(defaults))
    projection._arrays(direction, np.empty(0), np.empty(0), 1)
    if _xarray.holds_dataarray(a, b):
        return _xarray.apply(projection, direction, a, b, threads)  # lazy where a or b is
    a = da.asarray(a)
    b = da.asarray(b)
    for array, name in ((a, "first"), (b, "second")):
        if array.dtype.kind not in "fiu":
            raise TypeError(f"the {name} coordinate array must be real numbers, not {array.dtype}")
    a, b = da.broadcast_arrays(a, b)
    b = b.rechunk(a.chunks)
    both = da.map_blocks(
        _block,
        a,
        b,
        text=text,
        defaults=bool(defaults),
        direction=direction,
        threads=thread_count(threads),
        dtype=np.float64,
        new_axis=0,
        chunks=((2,),) + a.chunks,
        meta=_meta(a, b),
    )
    return both[0], both[1]


def forward(
    label: LabelSource, lat: Any, lon: Any, *, defaults: bool = False, threads: int = 1
) -> Tuple[da.Array, da.Array]:
    """Projects Dask arrays of ground points: ``x, y = varn.dask.forward(label, lat, lon)``.

    ``lat`` and ``lon``: Dask arrays or array-likes, broadcast together.
    ``threads`` is passed to each block's :meth:`varn.Projection.forward`.
    """
    return _map(label, lat, lon, "forward", defaults, threads)


def inverse(
    label: LabelSource, x: Any, y: Any, *, defaults: bool = False, threads: int = 1
) -> Tuple[da.Array, da.Array]:
    """Inverts Dask arrays of map coordinates: ``lat, lon = varn.dask.inverse(label, x, y)``."""
    return _map(label, x, y, "inverse", defaults, threads)
