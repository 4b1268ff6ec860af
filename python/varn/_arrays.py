"""The array side of the point calls: inputs converted to float64 and
broadcast, masked arrays' masks carried to the results, thread counts read."""

from __future__ import annotations

import operator
from typing import Any, Callable, Optional, Tuple

import numpy as np
import numpy.typing as npt

from . import _varn

Floats = npt.NDArray[np.float64]
# ProjectionCore.forward or inverse: (first, second, threads, out) -> (first, second).
Loop = Callable[[Floats, Floats, int, Optional[Tuple[Floats, Floats]]], Tuple[Floats, Floats]]


def thread_count(threads: int) -> int:
    """`threads` as the loops take it: 0 (one per core) or more, at most the library's cap."""
    count = operator.index(threads)
    if count < 0:
        raise ValueError(f"threads must be 0 (one per core) or more, not {count}")
    return min(count, _varn.max_threads)


def as_floats(values: Any, what: str) -> Floats:
    """`values` as a float64 array; what is not real numbers raises TypeError naming `what`."""
    array = np.asarray(values)
    # Integers and floats of any width; refuse what would convert silently
    # wrong (complex parts dropped, text parsed, booleans taken as 0 and 1).
    if array.dtype.kind not in "fiu":
        raise TypeError(f"{what} must be real numbers, not an array of {array.dtype}")
    return array.astype(np.float64, copy=False)


def _mask(a: Any, b: Any) -> Optional[npt.NDArray[np.bool_]]:
    # The points masked in either input, or None when neither is a masked array.
    if not isinstance(a, np.ma.MaskedArray) and not isinstance(b, np.ma.MaskedArray):
        return None
    either: npt.NDArray[np.bool_] = np.ma.getmaskarray(a) | np.ma.getmaskarray(b)  # type: ignore
    return either


def _outputs(out: Any) -> Optional[Tuple[Floats, Floats]]:
    if out is None:
        return None
    given = tuple(out)
    if any(isinstance(array, np.ma.MaskedArray) for array in given):
        raise TypeError("out arrays must be plain NumPy arrays, not masked arrays")
    return given  # type: ignore[return-value]


def run_arrays(
    loop: Loop, a: Any, b: Any, threads: int, out: Any, names: Tuple[str, str]
) -> Tuple[Floats, Floats]:
    """`loop` on two array-likes broadcast together, giving arrays of the broadcast shape.

    A masked input gives masked results, each point masked where either
    input is (the masked points are computed too, from the data under the
    mask, and their results kept under it).
    """
    count = thread_count(threads)
    first = as_floats(a, names[0])
    second = as_floats(b, names[1])
    if first.shape != second.shape:
        try:
            first, second = np.broadcast_arrays(first, second)
        except ValueError:
            raise ValueError(
                f"{names[0]} and {names[1]} do not broadcast together: "
                f"shapes {first.shape} and {second.shape}"
            ) from None
    mask = _mask(a, b)
    # Copied here, where running out of memory raises MemoryError.
    first = np.asarray(first, order="C")
    second = np.asarray(second, order="C")
    result = loop(first, second, count, _outputs(out))
    if mask is None:
        return result
    full = np.broadcast_to(mask, result[0].shape)
    return masked(result[0], full), masked(result[1], full)


def masked(values: Floats, mask: npt.NDArray[np.bool_]) -> Floats:
    """`values` as a masked array (a view of them) with a copy of `mask`."""
    view: Floats = np.ma.masked_array(values, mask=mask.copy())  # type: ignore[no-untyped-call]
    return view


def run_points(
    loop: Loop, a: Any, b: Any, threads: int, out: Any, names: Tuple[str, str]
) -> Tuple[Any, Any]:
    """As run_arrays, with floats for two scalars (np.ma.masked where one is masked)."""
    result = run_arrays(loop, a, b, threads, out, names)
    if np.ndim(a) != 0 or np.ndim(b) != 0 or out is not None:
        return result
    if isinstance(result[0], np.ma.MaskedArray):
        return result[0][()], result[1][()]
    return float(result[0]), float(result[1])
