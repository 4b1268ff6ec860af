"""What a lazy map reads, so that a write never replaces its own source.

:func:`files_read` finds the files and stores a lazy DataArray reads, where
they can be found: the inputs of each :func:`varn.dask.warp` in its Dask
graph, xarray's ``encoding["source"]`` (rioxarray's, ``open_dataarray``'s),
and the file or Zarr store of each array xarray opened lazily; then, for
each, the files GDAL reads for it (a VRT's sources, in turn; the archive of
a ``/vsizip/`` path). :func:`refuse_own_source` raises ValueError when a
target is one of them, holds one (a store directory) or is a file inside one.
"""

from __future__ import annotations

import os
from typing import Any, Iterable, List, Optional

from . import _varn

__all__ = ["files_read", "refuse_own_source"]

# How deep xarray's wrappers of a lazily read array are unwrapped.
_MOST_LEVELS = 16


def _graph_inputs(data: Any) -> List[str]:
    # The inputs of each varn.dask.warp job and the files of xarray's lazily
    # opened arrays ("original-..." layers) in the graph of a Dask array.
    graph = getattr(data, "__dask_graph__", None)
    if graph is None:
        return []
    found: List[str] = []
    layers = getattr(graph(), "layers", {})
    for name, layer in layers.items():
        if name.startswith("varn-warp-"):
            job = layer.get(name + "-job") if hasattr(layer, "get") else None
            if isinstance(job, tuple) and len(job) > 1:
                found.extend(str(path) for path in job[1])
        elif name.startswith("original-"):
            for value in dict(layer).values():
                path = _opened_file(value)
                if path:
                    found.append(path)
    return found


def _opened_file(value: Any) -> Optional[str]:
    # The path behind one of xarray's lazily indexed arrays: a file manager's
    # first argument (rioxarray, netCDF), a Zarr store's directory.
    for _ in range(_MOST_LEVELS):
        if not hasattr(value, "array"):
            break
        value = value.array
    manager = getattr(value, "manager", None)
    arguments = getattr(manager, "_args", None)
    if arguments and isinstance(arguments[0], (str, os.PathLike)):
        return os.fspath(arguments[0])
    store = getattr(getattr(getattr(value, "datastore", None), "zarr_group", None), "store", None)
    for _ in range(_MOST_LEVELS):
        if store is None:
            break
        for attribute in ("path", "root"):
            path = getattr(store, attribute, None)
            if isinstance(path, (str, os.PathLike)) and os.fspath(path):
                return os.fspath(path)
        store = getattr(store, "store", None)
    return None


def files_read(result: Any, given: Iterable[str] = ()) -> List[str]:
    """The files `result` (a lazy DataArray) reads, as far as they can be
    found, with `given` (paths the caller knows it reads) first."""
    sources = [os.fspath(path) for path in given]
    encoding = getattr(result, "encoding", None)
    if isinstance(encoding, dict) and isinstance(encoding.get("source"), (str, os.PathLike)):
        sources.append(os.fspath(encoding["source"]))
    sources.extend(_graph_inputs(getattr(result, "data", None)))
    found: List[str] = []
    for source in sources:
        found.extend(file for file in _varn.files_read(source) if file not in found)
    return found


def _same_or_inside(target: str, file: str) -> bool:
    # Whether the local `file` is `target`, or inside the directory `target`.
    if not os.path.exists(target) or not os.path.exists(file):
        return False
    if os.path.samefile(target, file):
        return True
    if not os.path.isdir(target):
        return False
    outer = os.path.realpath(target) + os.sep
    return os.path.realpath(file).startswith(outer)


def refuse_own_source(
    target: str, sources: Iterable[str], what: str, sidecars_go: bool = True
) -> None:
    """Raises ValueError when writing `target` would replace a file of
    `sources` (as :func:`files_read` gives them), or, with `sidecars_go`
    (varnwarp's writers), remove or replace one as a sidecar of the existing
    `target` (its .ovr, .msk, world file: what overwrite=True takes away with
    it), naming both; `what` names the call ("to_file")."""
    sidecars = _varn.replaced_sidecars(target) if sidecars_go and os.path.lexists(target) else []
    for source in sources:
        local = _varn.local_file_under(source)
        through = "" if local == source else f" (through [{source}])"
        for sidecar in sidecars:
            if local is not None and _same_or_inside(sidecar, local):
                raise ValueError(
                    f"{what} would replace [{target}], whose sidecar [{sidecar}], which "
                    f"overwrite removes or replaces, the map reads{through}: a write never "
                    "replaces its own source, whatever overwrite says; give another path"
                )
        # The target is the source, holds it, or is an existing file inside it (a store's).
        if local is None or not (
            _same_or_inside(target, local)
            or (os.path.lexists(target) and _same_or_inside(local, target))
        ):
            continue
        if os.path.samefile(target, local):
            what_it_is = f"[{target}], which the map reads{through}"
        elif _same_or_inside(target, local):
            what_it_is = f"[{target}], which holds [{local}]{through} that the map reads"
        else:
            what_it_is = f"[{target}], inside [{local}]{through} that the map reads"
        raise ValueError(
            f"{what} would replace {what_it_is}: a write never replaces its own source, "
            "whatever overwrite says; give another path"
        )
