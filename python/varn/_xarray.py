"""xarray DataArrays in Projection.forward and inverse.

The inputs are broadcast by dimension name, as xarray does; the results are
DataArrays with the inputs' dimensions and coordinates, named after what they
hold ("x" and "y", or "lat" and "lon"), their attributes only their units.
Dask-backed inputs stay lazy: their blocks go through varn.dask. xarray is
needed only when a DataArray is given (and is then already imported).
"""

from __future__ import annotations

import sys
from typing import TYPE_CHECKING, Any, Tuple

if TYPE_CHECKING:
    from ._projection import Projection


def holds_dataarray(*values: Any) -> bool:
    """Whether any of `values` is an xarray DataArray."""
    xarray = sys.modules.get("xarray")
    return xarray is not None and any(isinstance(v, xarray.DataArray) for v in values)


def _is_dask(value: Any) -> bool:
    dask = sys.modules.get("dask")
    return dask is not None and bool(dask.is_dask_collection(value))


def apply(projection: Projection, direction: str, a: Any, b: Any, threads: int) -> Tuple[Any, Any]:
    """Projection.forward or inverse (by `direction`) with a DataArray among the inputs."""
    import xarray

    def run(first: Any, second: Any) -> Tuple[Any, Any]:
        if _is_dask(first) or _is_dask(second):
            from . import dask as varn_dask

            return varn_dask._map(
                projection.label, first, second, direction, projection.defaults, threads
            )
        return projection._arrays(direction, first, second, threads)

    one, two = xarray.apply_ufunc(
        run, a, b, dask="allowed", output_core_dims=[[], []], keep_attrs="drop"
    )
    if direction == "forward":
        names, units = ("x", "y"), projection.radius_unit
    else:
        names, units = ("lat", "lon"), "degrees"
    one = one.rename(names[0])
    two = two.rename(names[1])
    if units:
        one.attrs["units"] = units
        two.attrs["units"] = units
    return one, two
