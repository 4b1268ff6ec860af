"""The CRS side of varn.Projection: WKT, PROJ strings, PROJJSON, pyproj, scale factors.

Everything here is the CRS library's (libvarn_crs, on PROJ), working from the
projection's label. pyproj is optional: it is imported only by
:attr:`CrsMethods.crs` and when :meth:`CrsMethods.from_crs` is handed a
``pyproj.CRS``.
"""

from __future__ import annotations

import os
from typing import Any, NamedTuple, Optional, Type, TypeVar

import numpy as np

from . import _varn

_P = TypeVar("_P", bound="CrsMethods")


class Factors(NamedTuple):
    """A map's distortion, by pyproj's ``Proj.get_factors`` names and units.

    Scales are ratios; ``angular_distortion``, ``meridian_parallel_angle`` and
    ``meridian_convergence`` are degrees; the derivatives are of x and y in
    units of the equatorial radius by east longitude and planetographic
    latitude in radians. Arrays of the inputs' broadcast shape, or floats.
    """

    meridional_scale: Any
    parallel_scale: Any
    areal_scale: Any
    angular_distortion: Any
    meridian_parallel_angle: Any
    meridian_convergence: Any
    tissot_semimajor: Any
    tissot_semiminor: Any
    dx_dlam: Any
    dx_dphi: Any
    dy_dlam: Any
    dy_dphi: Any


def _raster_label(path: "os.PathLike[str]") -> _varn.Label:
    """The label a raster made by varnwarp carries (its VARN_LABEL or VARN_LABEL_ESCAPED
    metadata item), if any."""
    from osgeo import gdal  # type: ignore[import]  # pylint: disable=import-outside-toplevel

    dataset = gdal.OpenEx(os.fspath(path), gdal.OF_RASTER | gdal.OF_READONLY)
    if dataset is None:
        raise FileNotFoundError("cannot open %s as a raster" % os.fspath(path))
    # VARN_LABEL holds plain UTF-8 text; a label that is not goes escaped in VARN_LABEL_ESCAPED.
    text = _varn.label_text_of_items(
        dataset.GetMetadataItem("VARN_LABEL"), dataset.GetMetadataItem("VARN_LABEL_ESCAPED")
    )
    if text:
        return _varn.parse_label(text, os.fspath(path))
    wkt = dataset.GetProjection()
    if not wkt:
        raise ValueError("%s has neither a label nor a CRS" % os.fspath(path))
    label = _varn.Label()
    label.add(_varn.mapping_from_crs(wkt))
    return label


def _crs_text(crs: Any) -> str:
    """CRS text PROJ reads, from text or from a pyproj.CRS (its own input when it has one)."""
    if isinstance(crs, str):
        return crs
    if isinstance(crs, bytes):
        return crs.decode("utf-8", "surrogateescape")
    to_wkt = getattr(crs, "to_wkt", None)
    if to_wkt is None:
        raise TypeError("from_crs takes CRS text or a pyproj.CRS, not %s" % type(crs).__name__)
    source = getattr(crs, "srs", "")
    return source if isinstance(source, str) and source else str(to_wkt())


def _number(value: float) -> str:
    return repr(float(value))


class CrsMethods:
    """What varn.Projection gains from the CRS library (a mix-in; see Projection)."""

    __slots__ = ()

    @property
    def label(self) -> _varn.Label:  # pragma: no cover - Projection's own
        raise NotImplementedError

    def _mapping(self) -> _varn.Group:
        return self.label["Mapping"]

    def to_wkt(self, version: str = "WKT2_2019") -> str:
        """The map as WKT: ``"WKT2_2019"`` (default) or ``"WKT1_GDAL"``.

        An exact match of an EPSG or IAU_2015 polar stereographic CRS (radii
        and parameters to the bit) is written as that CRS, with its name,
        datum and ID; otherwise the label's own CRS, every number exact.
        """
        return _varn.crs_wkt(self._mapping(), version)

    def to_proj(self) -> str:
        """One PROJ string taking longitude, latitude in the label's conventions."""
        return _varn.crs_proj_string(self._mapping())

    def to_projjson(self) -> str:
        """The map as PROJJSON."""
        return _varn.crs_projjson(self._mapping())

    def to_authority(self) -> Optional[str]:
        """``"EPSG:3031"`` or ``"IAU_2015:49932"`` when the map is that CRS exactly, else None."""
        return _varn.crs_identifier(self._mapping()) or None

    @property
    def crs(self) -> Any:
        """The map as a ``pyproj.CRS`` (ImportError when pyproj is not installed)."""
        import pyproj  # pylint: disable=import-outside-toplevel

        return pyproj.CRS.from_wkt(self.to_wkt())

    @classmethod
    def from_crs(cls: Type[_P], crs: Any) -> _P:
        """A projection from a CRS: ``Projection.from_crs("EPSG:3031")``.

        Takes any text PROJ reads (an authority code such as ``"EPSG:3413"``
        or ``"IAU_2015:49932"``, WKT, a PROJ string, PROJJSON) or a
        ``pyproj.CRS``. Raises :class:`varn.LabelError` with the reason for a
        CRS this projection cannot express (another method, a false easting,
        a geographic CRS, text PROJ cannot read). A path (``pathlib.Path``) of
        a raster takes the label varnwarp wrote into its metadata, which holds
        the map exactly where its GeoTIFF keys cannot, else the raster's CRS
        (through GDAL, imported only then).
        """
        if isinstance(crs, os.PathLike):
            return cls(_raster_label(crs))  # type: ignore[call-arg]
        label = _varn.Label()
        label.add(_varn.mapping_from_crs(_crs_text(crs)))
        return cls(label)  # type: ignore[call-arg]

    @classmethod
    def from_parameters(
        cls: Type[_P],
        *,
        equatorial_radius: float,
        center_latitude: float,
        polar_radius: Optional[float] = None,
        center_longitude: float = 0.0,
        latitude_type: str = "Planetographic",
        longitude_direction: str = "PositiveEast",
        longitude_domain: Optional[int] = None,
        minimum_latitude: Optional[float] = None,
        maximum_latitude: Optional[float] = None,
        minimum_longitude: Optional[float] = None,
        maximum_longitude: Optional[float] = None,
        radius_unit: str = "meters",
        target: Optional[str] = None,
    ) -> _P:
        """A polar stereographic projection from its parameters, in one call.

        ``center_latitude`` is the latitude of true scale (90 or -90: scale 1
        at the pole), in ``latitude_type``; ``center_longitude`` in
        ``longitude_direction``. Unless given: the polar radius is the
        equatorial one (a sphere), the domain 180 for east longitudes and 360
        for west ones, the ground range the hemisphere of the center latitude
        and every longitude of the domain. Raises :class:`varn.LabelError`
        as the label's keywords would.
        """
        west = longitude_direction.lower() == "positivewest"
        domain = longitude_domain if longitude_domain is not None else (360 if west else 180)
        north = float(center_latitude) > 0
        group = _varn.Group("Mapping")
        group["ProjectionName"] = "PolarStereographic"
        if target is not None:
            group["Target"] = target
        polar = equatorial_radius if polar_radius is None else polar_radius
        group["EquatorialRadius"] = _varn.Keyword(
            "EquatorialRadius", _number(equatorial_radius), radius_unit
        )
        group["PolarRadius"] = _varn.Keyword("PolarRadius", _number(polar), radius_unit)
        group["LatitudeType"] = latitude_type
        group["LongitudeDirection"] = longitude_direction
        group["LongitudeDomain"] = str(domain)
        low, high = (0.0, 90.0) if north else (-90.0, 0.0)
        group["MinimumLatitude"] = _number(low if minimum_latitude is None else minimum_latitude)
        group["MaximumLatitude"] = _number(high if maximum_latitude is None else maximum_latitude)
        west_end, east_end = (0.0, 360.0) if domain == 360 else (-180.0, 180.0)
        group["MinimumLongitude"] = _number(
            west_end if minimum_longitude is None else minimum_longitude
        )
        group["MaximumLongitude"] = _number(
            east_end if maximum_longitude is None else maximum_longitude
        )
        group["CenterLongitude"] = _number(center_longitude)
        group["CenterLatitude"] = _number(center_latitude)
        label = _varn.Label()
        label.add(group)
        return cls(label)  # type: ignore[call-arg]

    def get_factors(self, lat: Any, lon: Any) -> Factors:
        """The scale factors at ground points, as pyproj's ``Proj.get_factors`` gives them.

        ``lat``, ``lon`` (this package's order) in degrees in the label's
        conventions, broadcast as NumPy does. The map is conformal: the
        meridional and parallel scales are equal, the angular distortion 0
        and the meridian-parallel angle 90; the values hold their precision
        at every point, the projection's own pole included (its limit). NaN
        at the opposite pole and for points that are not ground points.
        """
        lat_a, lon_a = np.broadcast_arrays(
            np.asarray(lat, dtype=np.float64), np.asarray(lon, dtype=np.float64)
        )
        shape = lat_a.shape
        h, k, s, omega, gamma, dxl, dxp, dyl, dyp = _varn.scale_factors(
            self._mapping(),
            np.ascontiguousarray(lat_a.ravel()),
            np.ascontiguousarray(lon_a.ravel()),
        )
        right = np.where(np.isnan(h), np.nan, 90.0)
        values = [h, k, s, omega, right, gamma, k, k, dxl, dxp, dyl, dyp]
        if shape == ():
            return Factors(*(float(v[0]) for v in values))
        return Factors(*(v.reshape(shape) for v in values))
