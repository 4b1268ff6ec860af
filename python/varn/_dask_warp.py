"""varnwarp's warp on Dask: a map too large for one process, tile by tile.

``varn.dask.warp(source, projection, ...)`` takes :func:`varn.warp`'s
options and returns a lazy DataArray whose blocks are output tiles of
``tile`` pixels a side (2048 by default). Each task opens the source itself
through GDAL and reads only the window its tile needs, so ``source`` must be
a path or URL every worker can open (``/vsicurl/``, ``/vsis3/``, a shared
disk); the label goes to the workers as its text. Each worker process makes
the warp once and keeps it for its later tiles. The pixels are varnwarp's to
the bit on the same job, on any cluster whose machines take the same vector
path (pin it with ``VARN_SIMD`` on a cluster of mixed processors).

:func:`to_zarr` computes the map in parallel into a Zarr store, each task
writing its own chunks, and :func:`zarr_to_geotiff` assembles a GeoTIFF (or
COG) from the store a few rows of chunks at a time, never the whole map in
one process; :func:`zarr_to_file` writes the store in any format varnwarp
writes, under varnwarp's rules for each, and :func:`to_file` the lazy map
itself, computing a row of tiles at a time. All write beside the target and
move the result there only once complete; a job that fails leaves nothing at
the target. None replaces what its map reads (a source of the warp, the
store given, a file or store xarray opened), nor removes it as a sidecar of
the target: a ValueError names it.

A task's failure is raised on the client as :class:`WarpTaskError` (a
RuntimeError) naming the worker, the tile and the warp's own message.
"""

from __future__ import annotations

import functools
import hashlib
import os
import shutil
import socket
import uuid
import warnings
from typing import Any, Dict, List, Optional, Sequence, Tuple, Union

import numpy as np

from . import _varn, _warp
from ._sources import files_read, refuse_own_source

__all__ = ["WarpTaskError", "to_file", "to_zarr", "warp", "zarr_to_file", "zarr_to_geotiff"]

TILE = 2048

# The map's description kept in the Zarr store's attributes, all that the
# GeoTIFF needs besides the pixels.
GRID_ATTRIBUTE = "varn_grid"


class WarpTaskError(RuntimeError):
    """A tile's task failed on a worker: the message names the worker and the tile."""


class _Grid:
    """What a written map needs of a warp: its grid, type, nodata, CRS and label."""

    def __init__(self, values: Dict[str, Any]) -> None:
        self.width = int(values["width"])
        self.height = int(values["height"])
        self.bands = int(values["bands"])
        self.dtype = np.dtype(values["dtype"])
        self.nodata = float(values["nodata"])
        self.geotransform = tuple(float(v) for v in values["geotransform"])
        self.crs_wkt = str(values["crs_wkt"])
        self.label_text = str(values["label_text"])
        # A store written before the output could go without nodata has one.
        self.has_nodata = bool(values.get("has_nodata", True))
        self.resampling = str(values.get("resampling", "nearest"))

    @classmethod
    def of(cls, session: Any) -> "_Grid":
        return cls({name: getattr(session, name) for name in cls.names()})

    @staticmethod
    def extras() -> Tuple[str, ...]:
        # Recorded, but not read from the session: the method (a COG's overviews').
        return ("resampling",)

    @staticmethod
    def names() -> Tuple[str, ...]:
        return (
            "width",
            "height",
            "bands",
            "dtype",
            "nodata",
            "geotransform",
            "crs_wkt",
            "label_text",
            "has_nodata",
        )

    def record(self) -> Dict[str, Any]:
        values = {name: getattr(self, name) for name in self.names() + self.extras()}
        values["dtype"] = self.dtype.str
        values["geotransform"] = list(self.geotransform)
        return values


def _made_session(text: bytes, inputs: Tuple[str, ...], options: Tuple[str, ...]) -> Any:
    # The warp for a label's text: the label, read when the warp is made, is
    # a file of this process's for that moment only.
    path = os.path.join(os.environ.get("TMPDIR", "/tmp"), f"varn-label-{uuid.uuid4().hex}.map")
    with open(path, "wb") as file:
        file.write(text)
    try:
        return _warp.session_for(path, inputs, options)
    finally:
        os.unlink(path)


@functools.lru_cache(maxsize=8)
def _session(text: bytes, inputs: Tuple[str, ...], options: Tuple[str, ...]) -> Any:
    # The warp, made once per process for a job and kept for its later tiles.
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # the client gave them when it made the job
        return _made_session(text, inputs, options)


def _where() -> str:
    try:
        from distributed import get_worker

        return f"worker {get_worker().address}"
    except (ImportError, ValueError):
        return f"process {os.getpid()} on {socket.gethostname()}"


def _tile(job: Tuple[Any, ...], x: int, y: int, width: int, height: int) -> Any:
    text, inputs, options, single = job
    try:
        out = _session(text, inputs, options).tile(x, y, width, height)
    except Exception as error:
        raise WarpTaskError(
            f"{_where()}: the tile of {width} x {height} pixels at ({x}, {y}) failed: {error}"
        ) from error
    return out[0] if single else out


def warp(
    source: Any,
    projection: Any,
    *,
    tile: int = TILE,
    **options: Any,
) -> Any:
    """A lazy DataArray of the warp of `source` (a path or URL, or a list of
    them) onto `projection`'s map, with :func:`varn.warp`'s options; its Dask
    blocks are the output's tiles of `tile` pixels a side."""
    import dask.array as da
    from dask.highlevelgraph import HighLevelGraph

    if isinstance(tile, bool) or not isinstance(tile, int) or tile < 16:
        raise ValueError(f"tile must be a whole number of pixels, at least 16, not {tile!r}")
    if isinstance(source, np.ndarray) or _warp._is_dataarray(source):
        raise TypeError(
            "varn.dask.warp reads its source on the workers: give a path or URL that each "
            "of them opens (varn.warp warps an array in this process)"
        )
    unknown = set(options) - set(_warp.warp_options.__kwdefaults__ or {})
    if unknown:
        raise TypeError(f"varn.dask.warp takes no option {', '.join(sorted(unknown))}")
    inputs = tuple(_warp._paths(source))
    arguments = tuple(_warp.warp_options(**options))
    label, made = _warp.label_path(projection)
    try:
        with open(label, "rb") as file:
            text = file.read()
    finally:
        if made is not None:
            os.unlink(made)
    # Made here first, so that a job that cannot run fails on the client, and
    # gives its warnings here, once.
    session = _made_session(text, inputs, arguments)
    grid = _Grid.of(session)
    grid.resampling = str(options.get("resampling", "nearest"))

    name = "varn-warp-" + hashlib.sha256(repr((text, inputs, arguments, tile)).encode()).hexdigest()
    job_key = name + "-job"
    single = grid.bands == 1
    graph: Dict[Any, Any] = {job_key: (text, inputs, arguments, single)}
    rows = _chunks(grid.height, tile)
    columns = _chunks(grid.width, tile)
    y = 0
    for i, h in enumerate(rows):
        x = 0
        for j, w in enumerate(columns):
            key = (name, i, j) if single else (name, 0, i, j)
            graph[key] = (_tile, job_key, x, y, w, h)
            x += w
        y += h
    chunks = (rows, columns) if single else ((grid.bands,), rows, columns)
    layers = HighLevelGraph.from_collections(name, graph, dependencies=())
    data = da.Array(layers, name, chunks, dtype=grid.dtype)
    result = _warp.as_dataarray(session, data)
    result.attrs[GRID_ATTRIBUTE] = grid.record()
    return result


def _chunks(length: int, size: int) -> Tuple[int, ...]:
    return tuple(min(size, length - start) for start in range(0, length, size))


def _remove(path: str) -> None:
    if os.path.isdir(path):
        shutil.rmtree(path, ignore_errors=True)
    elif os.path.exists(path):
        os.unlink(path)


def _replaceable_store(path: str) -> bool:
    # What overwrite=True may remove: a Zarr store or an empty directory (a
    # link to one is not followed), never a file such as the job's own source.
    if os.path.islink(path) or not os.path.isdir(path):
        return False
    names = os.listdir(path)
    return not names or any(n in names for n in (".zgroup", ".zarray", "zarr.json"))


def to_zarr(
    result: Any,
    store: Union[str, "os.PathLike[str]"],
    *,
    name: str = "map",
    overwrite: bool = False,
) -> str:
    """Computes `result` (from :func:`warp`) into a Zarr store at `store`, a
    chunk per tile, each task writing its own; returns the store's path.

    The store is read back with ``xarray.open_zarr(store, mask_and_scale=False)``
    for the output's values as they are (nodata included)."""
    import dask

    store = os.fspath(store)
    if os.path.exists(store) and not overwrite:
        raise FileExistsError(f"[{store}] exists; give overwrite=True to replace it")
    if os.path.lexists(store) and not _replaceable_store(store):
        raise FileExistsError(
            f"[{store}] is not a Zarr store (no .zgroup, .zarray or zarr.json at its top): "
            "overwrite=True replaces only a Zarr store or an empty directory; remove it "
            "yourself or choose another name"
        )
    if os.path.lexists(store):
        refuse_own_source(store, files_read(result), "to_zarr", sidecars_go=False)
    partial = f"{store}.partial-{uuid.uuid4().hex}"
    dataset = result.to_dataset(name=name)
    fill = dataset[name].attrs.pop("_FillValue", None)
    dataset[name].encoding["_FillValue"] = fill
    try:
        delayed = dataset.to_zarr(partial, mode="w-", compute=False, consolidated=True)
        dask.compute(delayed)
        if os.path.exists(store):
            _remove(store)
        os.replace(partial, store)
    except BaseException:
        _remove(partial)
        raise
    return store


def _stored(store: Union[str, "os.PathLike[str]"], name: str) -> Tuple[Any, _Grid]:
    # The array `name` of a store written by to_zarr, and its grid.
    import zarr  # type: ignore[import]

    try:
        group = zarr.open_group(os.fspath(store), mode="r")
    except (zarr.errors.GroupNotFoundError, FileNotFoundError, NotADirectoryError) as error:
        raise FileNotFoundError(
            f"[{os.fspath(store)}] is not a Zarr store written by varn.dask.to_zarr"
        ) from error
    if name not in group:
        raise KeyError(
            f"[{os.fspath(store)}] holds no array {name!r} (it holds: "
            f"{', '.join(sorted(group.array_keys())) or 'none'}); give name= as to_zarr's"
        )
    array = group[name]
    if GRID_ATTRIBUTE not in array.attrs:
        raise ValueError(
            f"[{os.fspath(store)}]'s array {name!r} has no {GRID_ATTRIBUTE} attribute: "
            "it was not written by varn.dask.to_zarr"
        )
    grid = _Grid(dict(array.attrs[GRID_ATTRIBUTE]))
    return array, grid


def zarr_to_geotiff(
    store: Union[str, "os.PathLike[str]"],
    path: Union[str, "os.PathLike[str]"],
    *,
    name: str = "map",
    cog: bool = False,
    overwrite: bool = False,
) -> str:
    """Assembles the GeoTIFF of a map in a Zarr store written by :func:`to_zarr`
    at `path`, laid out as varnwarp writes it (``cog=True``: a Cloud Optimized
    GeoTIFF), reading one row of chunks at a time; returns `path`. An existing
    `path` is replaced only with ``overwrite=True``, as :func:`to_zarr` and
    varnwarp's ``--overwrite`` do."""
    if os.path.lexists(os.fspath(path)) and not overwrite:
        raise FileExistsError(f"[{os.fspath(path)}] exists; give overwrite=True to replace it")
    if os.path.lexists(os.fspath(path)):
        refuse_own_source(os.fspath(path), files_read(None, [os.fspath(store)]), "zarr_to_geotiff")
    if os.path.isdir(os.fspath(path)):
        raise IsADirectoryError(
            f"[{os.fspath(path)}] is a directory, which a GeoTIFF does not replace"
        )
    array, grid = _stored(store, name)
    rows = array.chunks[-2]

    def blocks() -> Any:
        for y in range(0, grid.height, rows):
            h = min(rows, grid.height - y)
            band_rows = array[..., y : y + h, :]
            yield (0, y, grid.width, h), band_rows

    path = os.fspath(path)
    if not cog:
        _warp.write_geotiff(grid, path, blocks())
        return path
    from osgeo import gdal  # type: ignore[import]

    plain = f"{path}.tiles-{uuid.uuid4().hex}.tif"
    try:
        _warp.write_geotiff(grid, plain, blocks())
        partial = f"{path}.partial-{uuid.uuid4().hex}"
        try:
            gdal.UseExceptions()
            gdal.Translate(partial, plain, format="COG", creationOptions=["COMPRESS=DEFLATE"])
            os.replace(partial, path)
        except BaseException:
            _remove(partial)
            raise
    finally:
        _remove(plain)
    return path


def _write_file(
    grid: _Grid,
    path: Union[str, "os.PathLike[str]"],
    blocks: Any,
    output_format: Optional[str],
    creation_options: Sequence[str],
    overviews: bool,
    overwrite: bool,
    sources: Any,
    what: str,
) -> str:
    # varnwarp's own writer for the format: the full-resolution GeoTIFF from
    # `blocks` in its private directory beside `path`, then GDAL's copy,
    # checked against it and moved into place; never over a file of
    # `sources()`, the files the map reads.
    from osgeo import gdal_array

    if isinstance(creation_options, str):
        raise TypeError("creation_options takes a list of KEY=VALUE texts, not one text")

    def fill(tiff: str, options: List[str]) -> None:
        _warp.write_geotiff(grid, tiff, blocks(), options)

    path = os.fspath(path)
    if not overwrite and not path.startswith("/vsi") and os.path.lexists(path):
        raise FileExistsError(f"[{path}] exists; give overwrite=True to replace it")
    if os.path.lexists(path):
        refuse_own_source(path, sources(), what)
    for message in _varn.write_map(
        path,
        grid.width,
        grid.height,
        list(grid.geotransform),
        grid.bands,
        gdal_array.NumericTypeCodeToGDALTypeCode(grid.dtype),
        grid.nodata,
        grid.has_nodata,
        grid.crs_wkt,
        grid.label_text,
        output_format or "",
        [str(option) for option in creation_options],
        bool(overviews),
        grid.resampling,
        bool(overwrite),
        0,
        fill,
    ):
        warnings.warn(message, _warp.VarnWarpWarning, stacklevel=3)
    return path


def zarr_to_file(
    store: Union[str, "os.PathLike[str]"],
    path: Union[str, "os.PathLike[str]"],
    *,
    name: str = "map",
    output_format: Optional[str] = None,
    creation_options: Sequence[str] = (),
    overviews: bool = False,
    overwrite: bool = False,
) -> str:
    """Writes the map in a Zarr store written by :func:`to_zarr` to `path` in
    any format varnwarp writes, as varnwarp writes it: the format from
    `output_format` (varnwarp's ``-of``) or the path's extension, its
    `creation_options` (``-co``), ``overviews=True`` varnwarp's
    ``--overviews``, and the same rules (docs/varnwarp.md, "Output formats":
    a format that would change the values or lose the georeferencing is
    refused, the copy is read back against the map, sidecars move with it).
    Reads one row of chunks at a time; an existing `path` is replaced only
    with ``overwrite=True``. Returns `path`."""
    array, grid = _stored(store, name)
    rows = array.chunks[-2]

    def blocks() -> Any:
        for y in range(0, grid.height, rows):
            h = min(rows, grid.height - y)
            yield (0, y, grid.width, h), array[..., y : y + h, :]

    def sources() -> List[str]:
        return files_read(None, [os.fspath(store)])

    return _write_file(
        grid,
        path,
        blocks,
        output_format,
        creation_options,
        overviews,
        overwrite,
        sources,
        "zarr_to_file",
    )


def to_file(
    result: Any,
    path: Union[str, "os.PathLike[str]"],
    *,
    output_format: Optional[str] = None,
    creation_options: Sequence[str] = (),
    overviews: bool = False,
    overwrite: bool = False,
) -> str:
    """Computes `result` (from :func:`warp`) a row of tiles at a time and
    writes it to `path` as :func:`zarr_to_file` does, without a store in
    between: each row's tiles in parallel on the cluster, the file in this
    process. Returns `path`."""
    grid = _Grid(dict(result.attrs[GRID_ATTRIBUTE]))
    data = result.data
    rows = data.chunks[-2]

    def blocks() -> Any:
        y = 0
        for h in rows:
            yield (0, y, grid.width, h), data[..., y : y + h, :].compute()
            y += h

    return _write_file(
        grid,
        path,
        blocks,
        output_format,
        creation_options,
        overviews,
        overwrite,
        lambda: files_read(result),
        "to_file",
    )
