"""varnwarp's warp in Python: a raster onto a label's map, as an xarray DataArray.

``varn.warp(source, projection, resolution=..., resampling=...)`` warps with
varnwarp's own tile warper, so that its pixels are varnwarp's to the bit on
the same job. ``source`` is

- a path or URL GDAL opens (``/vsicurl/`` included), or a list of them
  (mosaicked in that order, as varnwarp mosaics its inputs; a file's
  per-dataset mask band masks as in varnwarp);
- an xarray DataArray with regular 1-D latitude and longitude coordinates
  (``lat``/``latitude`` and ``lon``/``longitude``, degrees, pixel centres),
  and an optional ``band`` dimension; its nodata from ``_FillValue`` or
  ``nodata`` in its attributes or encoding;
- a NumPy array (rows, columns) or (bands, rows, columns) with its
  ``geotransform=`` (GDAL's six numbers), ``source_crs=`` (any CRS text GDAL
  takes; none means the label body's latitude and longitude) and
  ``source_nodata=`` (a value the array's type holds). Its type is one
  varnwarp reads: uint8, uint16, int16, uint32, int32, float32 or float64
  (int8 and 64-bit integers are refused, as varnwarp refuses such files).

The options are varnwarp's, named after its long options: ``resolution``
(metres, or degrees with ``inverse``; one number, or x and y), ``size``
(width, height), ``extent`` (xmin, ymin, xmax, ymax, varnwarp's ``-te``),
``resampling``, ``dstnodata`` (a number, a sequence of one a band, or
``"None"`` for an output without nodata), ``srcnodata`` (the same for the
inputs' nodata, ``"None"`` to drop theirs), ``unified_src_nodata`` ("YES",
"NO" or "PARTIAL": gdalwarp's ``-wo UNIFIED_SRC_NODATA``), ``srcalpha``,
``nosrcalpha`` and ``dstalpha`` (gdalwarp's alpha options: an input whose last
band is alpha masks with it and gives the result an alpha band), ``inverse`` (``-I``), ``cutline``,
``crop_to_cutline``, ``input_latitude_type``, ``input_longitude_direction``,
``defaults`` and ``strict``. Errors are varnwarp's: ValueError for an option,
RuntimeError for a source that cannot be read. Warnings are
:class:`VarnWarpWarning`.

The result is a DataArray (y, x), or (band, y, x) for several bands, in the
output's type, with pixel-centre ``x``/``y`` coordinates in metres (degrees
with ``inverse``), its nodata in ``attrs["_FillValue"]`` and a
``spatial_ref`` coordinate holding the CRS's WKT (``crs_wkt``) and the
GeoTransform, as rioxarray and odc-geo read them. With ``output=PATH`` the
map is written there instead by varnwarp's own writer, and the path is
returned: a GeoTIFF by default (varnwarp's layout: 256-pixel DEFLATE tiles,
its georeferencing, nodata and VARN_LABEL item, or VARN_LABEL_ESCAPED for a
label that is not plain UTF-8), or any format varnwarp writes, from
``output_format=`` (varnwarp's ``-of``: "COG", "PNG", "netCDF",
"JP2OpenJPEG", "Zarr", ...) or else from the path's extension, under the
same rules (docs/varnwarp.md, "Output formats"), with ``creation_options=``
(``-co``); an existing output is replaced, and a path in GDAL's /vsimem/
works.
"""

from __future__ import annotations

import os
import pathlib
import uuid
import warnings
from concurrent.futures import ThreadPoolExecutor
from typing import Any, Dict, Iterator, List, Optional, Sequence, Tuple, Union

import numpy as np

from . import _varn
from ._labels import LabelSource, label_of

__all__ = ["VarnWarpWarning", "session_for", "warp", "warp_options", "write_geotiff"]

# The tile each thread warps at a time: varnwarp's own output block size
# times four, a few MB of Float32.
TILE = 1024

LATITUDE_NAMES = ("lat", "latitude")
LONGITUDE_NAMES = ("lon", "longitude")


class VarnWarpWarning(UserWarning):
    """A warning of the warp (another body's ellipsoid, unread keywords, GDAL's)."""


def _numbers(name: str, value: Any, count: Sequence[int]) -> List[str]:
    values: List[Any] = [value] if np.isscalar(value) else list(value)
    if len(values) not in count:
        raise ValueError(f"{name} takes {' or '.join(map(str, count))} numbers, not {value!r}")
    if name != "size":
        return [repr(float(v)) for v in values]
    if not all(float(v).is_integer() for v in values):
        raise ValueError(f"size takes whole numbers of pixels, not {value!r}")
    return [str(int(v)) for v in values]


def _nodata_option(value: Any, name: str = "dstnodata") -> str:
    # varnwarp's -dstnodata or -srcnodata: a number, a number a band, or "None" (no nodata).
    def number(v: Any) -> str:
        try:
            return repr(float(v))
        except (TypeError, ValueError):
            raise ValueError(
                f"{name} takes a number, a number a band or 'None', not {value!r}"
            ) from None

    if isinstance(value, str):
        if value.strip().lower() == "none":
            return "None"
        return number(value)
    if isinstance(value, (int, float, np.number)):
        return number(value)
    values = list(value)
    if not values:
        raise ValueError(f"{name} takes a number, a number a band or 'None', not an empty list")
    return " ".join(number(v) for v in values)


def _switches(**switches: Any) -> None:
    # A switch is True or False: a string such as "no" would otherwise read as True.
    for name, value in switches.items():
        if not isinstance(value, (bool, np.bool_)):
            raise TypeError(f"{name} takes True or False, not {value!r}")


def warp_options(
    *,
    resolution: Any = None,
    size: Optional[Tuple[int, int]] = None,
    extent: Optional[Tuple[float, float, float, float]] = None,
    resampling: str = "nearest",
    dstnodata: Any = None,
    srcnodata: Any = None,
    unified_src_nodata: Optional[str] = None,
    srcalpha: bool = False,
    nosrcalpha: bool = False,
    dstalpha: bool = False,
    inverse: bool = False,
    cutline: Optional[Union[str, "os.PathLike[str]"]] = None,
    crop_to_cutline: bool = False,
    input_latitude_type: Optional[str] = None,
    input_longitude_direction: Optional[str] = None,
    defaults: bool = False,
    strict: bool = False,
) -> List[str]:
    """varnwarp's command-line options for these keyword arguments."""
    _switches(
        srcalpha=srcalpha,
        nosrcalpha=nosrcalpha,
        dstalpha=dstalpha,
        inverse=inverse,
        crop_to_cutline=crop_to_cutline,
        defaults=defaults,
        strict=strict,
    )
    options = ["-r", str(resampling)]
    if resolution is not None:
        values = _numbers("resolution", resolution, (1, 2))
        options += ["--resolution", *values] if len(values) == 1 else ["-tr", *values]
    if size is not None:
        options += ["-ts", *_numbers("size", size, (2,))]
    if extent is not None:
        options += ["-te", *_numbers("extent", extent, (4,))]
    if dstnodata is not None:
        options += ["--dstnodata", _nodata_option(dstnodata)]
    if srcnodata is not None:
        options += ["--srcnodata", _nodata_option(srcnodata, "srcnodata")]
    if unified_src_nodata is not None:
        options += ["-wo", f"UNIFIED_SRC_NODATA={unified_src_nodata}"]
    options += [
        flag
        for flag, on in (
            ("-srcalpha", srcalpha),
            ("-nosrcalpha", nosrcalpha),
            ("-dstalpha", dstalpha),
        )
        if on
    ]
    if inverse:
        options.append("-I")
    if cutline is not None:
        options += ["-cutline", os.fspath(cutline)]
    if crop_to_cutline:
        options.append("-crop_to_cutline")
    if input_latitude_type is not None:
        options += ["--input-latitude-type", input_latitude_type]
    if input_longitude_direction is not None:
        options += ["--input-longitude-direction", input_longitude_direction]
    if defaults:
        options.append("--defaults")
    if strict:
        options.append("--strict")
    return options


def session_for(label: str, inputs: Sequence[str], options: Sequence[str]) -> Any:
    """A WarpSession, its warnings given as :class:`VarnWarpWarning`."""
    session = _varn.WarpSession(label, list(inputs), list(options))
    for message in session.warnings:
        warnings.warn(message, VarnWarpWarning, stacklevel=3)
    return session


def tiles(width: int, height: int, size: int) -> Iterator[Tuple[int, int, int, int]]:
    """The tiles (x0, y0, width, height) of a width x height grid, row by row."""
    for y in range(0, height, size):
        for x in range(0, width, size):
            yield x, y, min(size, width - x), min(size, height - y)


def coordinates(session: Any) -> Tuple[Any, Any]:
    """The pixel centres (x, y) of the session's output."""
    x0, dx, _, y0, _, dy = session.geotransform
    return (
        x0 + (np.arange(session.width) + 0.5) * dx,
        y0 + (np.arange(session.height) + 0.5) * dy,
    )


def as_dataarray(session: Any, data: Any) -> Any:
    """The session's output `data` (bands, rows, columns) as a georeferenced DataArray."""
    import xarray as xr

    x, y = coordinates(session)
    spatial_ref = xr.DataArray(
        0,
        attrs={
            "crs_wkt": session.crs_wkt,
            "spatial_ref": session.crs_wkt,
            "GeoTransform": " ".join(repr(float(v)) for v in session.geotransform),
        },
    )
    coords = {"y": y, "x": x, "spatial_ref": spatial_ref}
    if session.bands == 1:
        dims: Tuple[str, ...] = ("y", "x")
        data = data[0] if data.ndim == 3 else data
    else:
        dims = ("band", "y", "x")
        coords["band"] = np.arange(1, session.bands + 1)
    attrs: Dict[str, Any] = {"grid_mapping": "spatial_ref"}
    if getattr(session, "has_nodata", True):
        attrs["_FillValue"] = session.dtype.type(session.nodata)
    return xr.DataArray(data, dims=dims, coords=coords, attrs=attrs)


def write_geotiff(
    session: Any,
    path: Union[str, "os.PathLike[str]"],
    blocks: Any,
    options: Optional[Sequence[str]] = None,
) -> None:
    """Writes the output as varnwarp lays it out, from `blocks`: an iterable of
    ((x0, y0, width, height), tile (bands, height, width)) that covers it;
    `options`, GDAL's GTiff creation options, in place of varnwarp's layout.

    The file is written beside `path` and moved there once complete (in
    GDAL's /vsimem/, written there directly).
    """
    from osgeo import gdal, gdal_array, osr  # type: ignore[import]

    gdal.UseExceptions()
    path = os.fspath(path)
    virtual = path.startswith("/vsi")
    partial = path if virtual else f"{path}.partial-{uuid.uuid4().hex}"
    if options is None:
        options = [
            "TILED=YES",
            "BLOCKXSIZE=256",
            "BLOCKYSIZE=256",
            "COMPRESS=DEFLATE",
            "BIGTIFF=IF_SAFER",
            "NUM_THREADS=ALL_CPUS",
        ]
    options = list(options)
    if session.bands > 1 and not any(o.upper().startswith("INTERLEAVE=") for o in options):
        options.append("INTERLEAVE=BAND")
    kind = gdal_array.NumericTypeCodeToGDALTypeCode(session.dtype)
    driver = gdal.GetDriverByName("GTiff")
    try:
        ds = driver.Create(partial, session.width, session.height, session.bands, kind, options)
        ds.SetGeoTransform(session.geotransform)
        srs = osr.SpatialReference()
        srs.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
        srs.ImportFromWkt(session.crs_wkt)
        ds.SetSpatialRef(srs)
        ds.SetMetadataItem(*_varn.label_metadata_item(session.label_text))
        for b in range(1, session.bands + 1 if getattr(session, "has_nodata", True) else 1):
            ds.GetRasterBand(b).SetNoDataValue(session.nodata)
        for (x, y, _, _), tile in blocks:
            tile = np.asarray(tile)
            ds.WriteArray(tile.reshape((-1,) + tile.shape[-2:]), x, y)
        ds.FlushCache()
        ds = None
        if not virtual:
            os.replace(partial, path)
    except BaseException:
        ds = None
        if virtual:
            gdal.Unlink(partial)
        elif os.path.exists(partial):
            os.unlink(partial)
        raise


# The array types an in-memory source may hold: those GDAL stores in a GeoTIFF
# that varnwarp reads (no signed bytes, 16-bit floats or 64-bit integers).
ARRAY_TYPES = tuple(
    np.dtype(t) for t in ("uint8", "uint16", "int16", "uint32", "int32", "float32", "float64")
)
ARRAY_TYPE_HINTS = {
    "int8": "; give it as int16 (GDAL would store int8 as unsigned bytes)",
    "float16": "; give it as float32",
    "int64": "; give it as int32 or float64 where its values fit",
    "uint64": "; give it as uint32 or float64 where its values fit",
    "bool": "; give it as uint8",
}


class _MemorySource:
    """An in-memory raster as a GeoTIFF in GDAL's /vsimem/, for the warp to open."""

    def __init__(
        self,
        data: Any,
        geotransform: Sequence[float],
        crs: Optional[str],
        nodata: Optional[float],
    ) -> None:
        from osgeo import gdal, gdal_array, osr

        gdal.UseExceptions()
        data = np.asarray(data)
        if data.ndim == 2:
            data = data[None]
        if data.ndim != 3 or 0 in data.shape:
            raise ValueError(
                f"an array source must be (rows, columns) or (bands, rows, columns), "
                f"not of shape {data.shape}"
            )
        if data.dtype not in ARRAY_TYPES:
            hint = ARRAY_TYPE_HINTS.get(data.dtype.name, "")
            raise TypeError(
                f"an array source must hold real numbers varnwarp reads ("
                f"{', '.join(t.name for t in ARRAY_TYPES)}), not {data.dtype}{hint}"
            )
        if len(geotransform) != 6 or not np.all(np.isfinite(np.asarray(geotransform, float))):
            raise ValueError(f"geotransform takes GDAL's six finite numbers, not {geotransform!r}")
        if geotransform[1] == 0 or geotransform[5] == 0:
            raise ValueError(
                f"geotransform's pixel width (its 2nd number) and height (its 6th) must not be 0, "
                f"not {list(geotransform)!r}"
            )
        if nodata is not None and data.dtype.kind in "ui":
            limits = np.iinfo(data.dtype)
            value = float(nodata)
            if not (value.is_integer() and limits.min <= value <= limits.max):
                raise ValueError(
                    f"source_nodata {nodata!r} does not fit the array's type {data.dtype} "
                    f"(a whole number from {limits.min} to {limits.max})"
                )
        self.path = f"/vsimem/varn-warp-{uuid.uuid4().hex}.tif"
        kind = gdal_array.NumericTypeCodeToGDALTypeCode(data.dtype)
        bands, rows, columns = data.shape
        ds = gdal.GetDriverByName("GTiff").Create(self.path, columns, rows, bands, kind)
        try:
            ds.SetGeoTransform([float(v) for v in geotransform])
            if crs is not None:
                srs = osr.SpatialReference()
                srs.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
                srs.SetFromUserInput(str(crs))
                ds.SetSpatialRef(srs)
            for b in range(bands):
                band = ds.GetRasterBand(b + 1)
                if nodata is not None:
                    band.SetNoDataValue(float(nodata))
                band.WriteArray(data[b])
        finally:
            ds = None

    def close(self) -> None:
        from osgeo import gdal

        gdal.Unlink(self.path)


def _name_of(array: Any, names: Sequence[str]) -> Optional[str]:
    for name in array.dims:
        if str(name).lower() in names:
            return str(name)
    return None


def _regular(name: str, values: Any) -> Tuple[float, float]:
    # First centre and step of a regular 1-D coordinate.
    values = np.asarray(values, dtype=np.float64)
    if values.ndim != 1 or values.size < 2:
        raise ValueError(f"coordinate {name!r} must be 1-D with at least two values")
    steps = np.diff(values)
    step = (values[-1] - values[0]) / (values.size - 1)
    if step == 0 or not np.allclose(steps, step, rtol=1e-9, atol=0):
        raise ValueError(f"coordinate {name!r} must be regularly spaced")
    return float(values[0]), float(step)


def _dataarray_source(array: Any) -> _MemorySource:
    lat = _name_of(array, LATITUDE_NAMES)
    lon = _name_of(array, LONGITUDE_NAMES)
    if lat is None or lon is None:
        raise ValueError(
            f"a DataArray source needs latitude and longitude dimensions "
            f"({'/'.join(LATITUDE_NAMES)}, {'/'.join(LONGITUDE_NAMES)}), not {array.dims}"
        )
    others = [d for d in array.dims if d not in (lat, lon)]
    if len(others) > 1:
        raise ValueError(f"a DataArray source has at most one dimension besides {lat}, {lon}")
    missing = [name for name in (lat, lon) if name not in array.coords]
    if missing:
        what = (
            f"{missing[0]} dimension has"
            if len(missing) == 1
            else f"{lat} and {lon} dimensions have"
        )
        raise ValueError(
            f"the DataArray's {what} no coordinates (pixel centres in degrees): give them, "
            "or pass the NumPy array with geotransform="
        )
    array = array.transpose(*others, lat, lon)
    lat0, dlat = _regular(lat, array[lat].values)
    lon0, dlon = _regular(lon, array[lon].values)
    geotransform = (lon0 - dlon / 2, dlon, 0.0, lat0 - dlat / 2, 0.0, dlat)
    nodata = None
    for where in (array.encoding, array.attrs):
        for key in ("_FillValue", "nodata", "missing_value"):
            if nodata is None and where.get(key) is not None:
                nodata = float(where[key])
    crs = None
    if "spatial_ref" in array.coords:
        crs = array.coords["spatial_ref"].attrs.get("crs_wkt")
    return _MemorySource(array.values, geotransform, crs, nodata)


def _paths(source: Any) -> List[str]:
    if isinstance(source, (str, bytes, os.PathLike)):
        return [os.fsdecode(source)]
    if isinstance(source, (list, tuple)) and not source:
        raise ValueError("source is an empty list: give at least one path or URL")
    if isinstance(source, (list, tuple)):
        if all(isinstance(s, (str, bytes, os.PathLike)) for s in source):
            return [os.fsdecode(s) for s in source]
    raise TypeError(
        "source must be a path or URL, a list of them, an xarray DataArray "
        f"or a NumPy array with its geotransform, not {type(source).__name__}"
    )


def _is_dataarray(value: Any) -> bool:
    return type(value).__name__ == "DataArray" and hasattr(value, "dims")


def label_path(projection: LabelSource) -> Tuple[str, Optional[str]]:
    """The label file for `projection` (a path, or a Label written to a temporary
    file), and that temporary file's path if one was made."""
    if isinstance(projection, _varn.Label):
        made = os.path.join(os.environ.get("TMPDIR", "/tmp"), f"varn-warp-{uuid.uuid4().hex}.map")
        pathlib.Path(made).write_bytes(bytes(label_of(projection)))
        return made, made
    if isinstance(projection, (str, bytes, os.PathLike)):
        return os.fsdecode(projection), None
    raise TypeError(
        f"projection must be a label file's path or a varn.Label, not {type(projection).__name__}"
    )


def _write(
    label: str,
    inputs: Sequence[str],
    options: Sequence[str],
    output: Union[str, "os.PathLike[str]"],
    output_format: Optional[str],
    creation_options: Sequence[str],
    threads: int,
) -> pathlib.Path:
    """varnwarp's whole run into `output`, its warnings as :class:`VarnWarpWarning`."""
    args = ["-q", "--overwrite", *options]
    if output_format is not None:
        args += ["-of", str(output_format)]
    for option in creation_options:
        args += ["-co", str(option)]
    if threads > 0:
        args += ["-j", str(threads)]
    for message in _varn.write_warp(label, list(inputs), args, os.fspath(output)):
        warnings.warn(message, VarnWarpWarning, stacklevel=4)
    return pathlib.Path(output)


def warp(
    source: Any,
    projection: LabelSource,
    *,
    resolution: Any = None,
    size: Optional[Tuple[int, int]] = None,
    extent: Optional[Tuple[float, float, float, float]] = None,
    resampling: str = "nearest",
    dstnodata: Any = None,
    srcnodata: Any = None,
    unified_src_nodata: Optional[str] = None,
    srcalpha: bool = False,
    nosrcalpha: bool = False,
    dstalpha: bool = False,
    inverse: bool = False,
    cutline: Optional[Union[str, "os.PathLike[str]"]] = None,
    crop_to_cutline: bool = False,
    input_latitude_type: Optional[str] = None,
    input_longitude_direction: Optional[str] = None,
    defaults: bool = False,
    strict: bool = False,
    geotransform: Optional[Sequence[float]] = None,
    source_crs: Optional[str] = None,
    source_nodata: Optional[float] = None,
    output: Optional[Union[str, "os.PathLike[str]"]] = None,
    output_format: Optional[str] = None,
    creation_options: Sequence[str] = (),
    threads: int = 0,
) -> Any:
    """Warps `source` onto `projection`'s map (a label file or a varn.Label)
    as varnwarp does; see the module's documentation.

    ``threads``: the tiles warped at once (0: every core).
    """
    if isinstance(threads, bool) or not isinstance(threads, (int, np.integer)):
        raise TypeError(f"threads must be a whole number, not {threads!r}")
    if not 0 <= threads <= 1024:
        raise ValueError(f"threads takes 0 (every core) or 1 to 1024, not {threads}")
    if output is not None and not os.fspath(output):
        raise ValueError("output is an empty path: give the file to write, or leave output out")
    if output is None and (output_format is not None or creation_options):
        raise ValueError("output_format and creation_options need output=")
    options = warp_options(
        resolution=resolution,
        size=size,
        extent=extent,
        resampling=resampling,
        dstnodata=dstnodata,
        srcnodata=srcnodata,
        unified_src_nodata=unified_src_nodata,
        srcalpha=srcalpha,
        nosrcalpha=nosrcalpha,
        dstalpha=dstalpha,
        inverse=inverse,
        cutline=cutline,
        crop_to_cutline=crop_to_cutline,
        input_latitude_type=input_latitude_type,
        input_longitude_direction=input_longitude_direction,
        defaults=defaults,
        strict=strict,
    )
    memory: Optional[_MemorySource] = None
    if _is_dataarray(source):
        memory = _dataarray_source(source)
    elif isinstance(source, np.ndarray):
        if geotransform is None:
            raise ValueError("a NumPy array source needs its geotransform=")
        memory = _MemorySource(source, geotransform, source_crs, source_nodata)
    inputs = [memory.path] if memory is not None else _paths(source)
    label, made = label_path(projection)
    session: Any = None
    try:
        with warnings.catch_warnings():
            if memory is not None and source_crs is None:
                # Latitude-longitude coordinates without a CRS are the body's own.
                warnings.filterwarnings("ignore", ".*has no CRS", VarnWarpWarning)
            if output is not None:
                return _write(
                    label, inputs, options, output, output_format, creation_options, threads
                )
            session = session_for(label, inputs, options)
        cuts = list(tiles(session.width, session.height, TILE))
        workers = min(len(cuts), threads if threads > 0 else _varn.cpu_threads())
        with ThreadPoolExecutor(max(1, workers)) as pool:
            data = np.empty((session.bands, session.height, session.width), session.dtype)

            def fill(cut: Tuple[int, int, int, int]) -> None:
                x, y, w, h = cut
                data[:, y : y + h, x : x + w] = session.tile(*cut)

            list(pool.map(fill, cuts))
        return as_dataarray(session, data)
    finally:
        session = None
        if memory is not None:
            memory.close()
        if made is not None:
            os.unlink(made)
