"""varn.Projection: a projection made from a label, on NumPy arrays and xarray DataArrays."""

from __future__ import annotations

import warnings
from typing import Any, Optional, Tuple

from . import _varn, _xarray
from ._arrays import Floats, run_arrays, run_points
from ._crs import CrsMethods
from ._labels import LabelSource, label_of


class Projection(CrsMethods):
    """A map projection made from a label's Mapping group.

    ``Projection(label_or_path, defaults=False)`` takes a :class:`varn.Label`
    or the path of a label file. The label names the projection in its
    ``ProjectionName`` keyword; its plug-in is loaded as the host library
    does. With ``defaults=True`` missing projection keywords (for the polar
    stereographic projection, ``CenterLongitude`` and ``CenterLatitude``)
    are given their defaults; they show in :meth:`mapping` and
    :attr:`label`, and the label passed in is left unchanged.

    Angles are degrees in the label's conventions (its latitude type,
    longitude direction and domain); x and y are in the unit of the
    equatorial radius.

    :meth:`forward` and :meth:`inverse` take array-likes of any shape,
    broadcast against each other as NumPy does, and return float64 arrays
    of the broadcast shape, or floats for scalars. A masked array gives
    masked results, masked where either input is. xarray DataArrays give
    DataArrays, broadcast by dimension name, their dimensions and
    coordinates kept, lazy where their data are Dask arrays. They release
    the GIL, and ``threads=N`` splits a large call across N threads (0: one
    per core; at most one thread per 8192 points, and at most 1024).
    One Projection may be used from several Python threads at once.

    Errors: :class:`varn.LabelError` for a label that cannot be used,
    :class:`varn.FileError` for a file that cannot be read, :class:`varn.Error`
    for a projection that cannot be loaded. Projections pickle as their label.
    A label keyword that would change the map but that the projection does
    not read (``FalseEasting``, ``FalseNorthing`` or ``ScaleFactor`` with a
    value other than 0, 0 or 1) gives a :class:`UserWarning` naming it.
    """

    __slots__ = ("_core", "_defaults")

    def __init__(self, label: LabelSource, defaults: bool = False) -> None:
        label = label_of(label)
        self._defaults = bool(defaults)
        self._core = _varn.ProjectionCore(label, self._defaults)
        unread = self._core.unread_warning
        if unread:
            warnings.warn(unread, UserWarning, stacklevel=2)

    def forward(
        self,
        lat: Any,
        lon: Any,
        *,
        threads: int = 1,
        out: Optional[Tuple[Floats, Floats]] = None,
    ) -> Tuple[Any, Any]:
        """Projects ground points: ``x, y = proj.forward(lat, lon)``.

        ``lat`` and ``lon`` are degrees in the label's latitude type and
        longitude direction (any longitude domain). A point whose latitude is
        not within [-90, 90] or whose longitude is not finite gives NaN for
        both x and y; no point raises.

        ``out=(x, y)``: writable C-contiguous float64 arrays of the broadcast
        shape to write the results into (and return), so that repeated calls
        need no new memory. Each may be one of the inputs (computed in
        place), but may not overlap one otherwise, nor each other.
        """
        return self._run("forward", lat, lon, threads, out)

    def inverse(
        self,
        x: Any,
        y: Any,
        *,
        threads: int = 1,
        out: Optional[Tuple[Floats, Floats]] = None,
    ) -> Tuple[Any, Any]:
        """Inverts projection coordinates: ``lat, lon = proj.inverse(x, y)``.

        Latitudes come in the label's latitude type, longitudes in its
        direction and domain. A point whose x or y is not finite, or that
        does not convert (beyond the pole), gives NaN for both; no point
        raises.
        ``out=(lat, lon)`` as for :meth:`forward`.
        """
        return self._run("inverse", x, y, threads, out)

    def _run(self, direction: str, a: Any, b: Any, threads: int, out: Any) -> Tuple[Any, Any]:
        names = ("lat", "lon") if direction == "forward" else ("x", "y")
        if _xarray.holds_dataarray(a, b):
            if out is not None:
                raise TypeError("out is not taken with xarray DataArray inputs")
            return _xarray.apply(self, direction, a, b, threads)
        return run_points(self._loop(direction), a, b, threads, out, names)

    def _loop(self, direction: str) -> Any:
        return self._core.forward if direction == "forward" else self._core.inverse

    def _arrays(self, direction: str, a: Any, b: Any, threads: int) -> Tuple[Floats, Floats]:
        # NumPy in, arrays of the broadcast shape out (0-d ones for scalars).
        names = ("lat", "lon") if direction == "forward" else ("x", "y")
        return run_arrays(self._loop(direction), a, b, threads, None, names)

    def range(self) -> Optional[Tuple[float, float, float, float]]:
        """The rectangle of projection coordinates covering the label's ground range.

        ``(min_x, max_x, min_y, max_y)``, or None when the projection cannot
        give one (a ground range without width or height).
        """
        return self._core.range

    def mapping(self) -> _varn.Group:
        """A new ``Mapping`` group for an output label: the keywords used, as given."""
        return self._core.mapping()

    def mapping_latitudes(self) -> _varn.Group:
        """A new ``Mapping`` group: the latitude range and the latitude keywords."""
        return self._core.mapping_latitudes()

    def mapping_longitudes(self) -> _varn.Group:
        """A new ``Mapping`` group: the longitude range and the longitude keywords."""
        return self._core.mapping_longitudes()

    @property
    def label(self) -> _varn.Label:
        """A copy of the label the projection was made from, defaults included."""
        return self._core.label

    @property
    def defaults(self) -> bool:
        """Whether missing projection keywords were given their defaults."""
        return self._defaults

    @property
    def name(self) -> str:
        """The projection's name, such as ``"PolarStereographic"``."""
        return self._core.name

    @property
    def version(self) -> str:
        """The projection plug-in's version, such as ``"1.0"``."""
        return self._core.version

    @property
    def true_scale_latitude(self) -> float:
        """The latitude of true scale, degrees (planetographic, signed)."""
        return self._core.true_scale_latitude

    @property
    def equatorial_radius(self) -> float:
        """The body's equatorial radius, in the label's unit (see :attr:`radius_unit`)."""
        return self._core.equatorial_radius

    @property
    def polar_radius(self) -> float:
        """The body's polar radius, in the unit of the equatorial radius."""
        return self._core.polar_radius

    @property
    def eccentricity(self) -> float:
        """The ellipsoid's eccentricity."""
        return self._core.eccentricity

    @property
    def radius_unit(self) -> str:
        """The unit the label gave the radii in ("" for none); x and y are in it."""
        return self._core.radius_unit

    @property
    def latitude_type(self) -> str:
        """``"Planetographic"`` or ``"Planetocentric"``."""
        return self._core.latitude_type

    @property
    def longitude_direction(self) -> str:
        """``"PositiveEast"`` or ``"PositiveWest"``."""
        return self._core.longitude_direction

    @property
    def longitude_domain(self) -> int:
        """180 or 360: the domain inverse gives longitudes in."""
        return self._core.longitude_domain

    @property
    def minimum_latitude(self) -> float:
        """The ground range's least latitude, degrees."""
        return self._core.minimum_latitude

    @property
    def maximum_latitude(self) -> float:
        """The ground range's greatest latitude, degrees."""
        return self._core.maximum_latitude

    @property
    def minimum_longitude(self) -> float:
        """The ground range's least longitude, degrees."""
        return self._core.minimum_longitude

    @property
    def maximum_longitude(self) -> float:
        """The ground range's greatest longitude, degrees."""
        return self._core.maximum_longitude

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, Projection):
            return NotImplemented
        return self._core.equals(other._core)

    __hash__ = None  # type: ignore[assignment]

    def __reduce__(self) -> Tuple[Any, ...]:
        return (_rebuild, (bytes(self._core.label), self._defaults))

    def __repr__(self) -> str:
        return (
            f"<varn.Projection {self.name} {self.version}: true scale at "
            f"{self.true_scale_latitude!r}, a = {self.equatorial_radius!r} {self.radius_unit}>"
        )


def _rebuild(text: bytes, defaults: bool) -> Projection:
    return Projection(_varn.parse_label(text), defaults)
