"""The errors of the varn package.

Every failure of the library reaches Python as a :class:`varn.Error`: a
:class:`varn.LabelError` (also a :class:`ValueError`) for label text, keywords
and their values, a :class:`varn.FileError` (also an :class:`OSError`) for
files that cannot be read, and a plain :class:`varn.Error` for the rest (a
projection plug-in that cannot be loaded, a numerical method that failed).
"""

from __future__ import annotations

import enum
from typing import Any, Dict, Iterable, NamedTuple, Optional, Tuple, Type


class Category(enum.IntEnum):
    """The category of an error, by its role (the host library's numbering)."""

    UNKNOWN = 0
    """No category given."""
    INVALID_VALUE = 1
    """A label keyword holds an invalid value."""
    CONVERSION = 2
    """Projection coordinates that the projection cannot convert."""
    PARSE = 3
    """Label text that does not follow the label language."""
    IO = 4
    """A file that cannot be opened or read."""
    PLUGIN = 5
    """A projection plug-in that cannot be found or loaded."""
    MATH = 6
    """A numerical method that failed to converge."""
    INVALID_GROUP = 7
    """A label group, or a keyword it must hold, cannot be used."""
    PROGRAMMER = 8
    """An interface used outside its contract (an index out of range)."""


class ChainEntry(NamedTuple):
    """One message of an error's cause chain, with where it was raised."""

    category: Category
    message: str
    file: str
    line: int

    def __str__(self) -> str:
        where = f", {self.file}:{self.line}" if self.file else ""
        return f"{self.message} ({self.category.name}{where})"


class Error(Exception):
    """An error of the varn library.

    Attributes:
        category: the :class:`Category` of the error itself (the chain's
            first entry).
        chain: the whole cause chain, newest first, as :class:`ChainEntry`
            tuples ``(category, message, file, line)``: entry 0 is this
            error, entry 1 the error that caused it, and so on.

    ``str(err)`` gives the whole chain, one entry a line, each cause marked
    "caused by".
    """

    category: Category
    chain: Tuple[ChainEntry, ...]

    def __init__(self, message: str, chain: Iterable[ChainEntry] = ()) -> None:
        super().__init__(message)
        entries = tuple(chain) or (ChainEntry(Category.UNKNOWN, message, "", 0),)
        self.chain = entries
        self.category = entries[0].category

    @property
    def message(self) -> str:
        """The error's own message, without its causes."""
        return self.chain[0].message

    def __reduce__(self) -> Tuple[Any, ...]:
        # Pickled whole (Dask sends workers' errors back this way).
        return (type(self), (self.chain[0].message, self.chain))

    def __str__(self) -> str:
        lines = [str(self.chain[0])]
        lines.extend(f"  caused by: {entry}" for entry in self.chain[1:])
        return "\n".join(lines)


class LabelError(Error, ValueError):
    """Label text that cannot be parsed, or a keyword or group that cannot be used."""


class FileError(Error, OSError):
    """A file that cannot be opened or read.

    ``errno``, ``strerror`` and ``filename`` are set as open() sets them
    (by :func:`varn.read_label` and :class:`varn.Projection`); ``str(err)``
    is the whole chain, as for every :class:`Error`.
    """

    def __reduce__(self) -> Tuple[Any, ...]:
        fields = {"errno": self.errno, "strerror": self.strerror, "filename": self.filename}
        return (type(self), (self.chain[0].message, self.chain), fields)

    def __setstate__(self, fields: Optional[Dict[str, Any]]) -> None:
        for name, value in (fields or {}).items():
            setattr(self, name, value)


_LABEL_CATEGORIES = {Category.INVALID_VALUE, Category.PARSE, Category.INVALID_GROUP}


def _class_for(category: Category) -> Type[Error]:
    # The error's own category decides, not its causes'.
    if category == Category.IO:
        return FileError
    if category in _LABEL_CATEGORIES:
        return LabelError
    return Error


def _from_chain(entries: Iterable[Tuple[int, str, str, int]]) -> Error:
    """The Python error for a chain of (category, message, file, line), newest first."""
    found = []
    for number, message, file, line in entries:
        try:
            category = Category(number)
        except ValueError:
            category = Category.UNKNOWN
        found.append(ChainEntry(category, message, file, line))
    chain = tuple(found) or (ChainEntry(Category.UNKNOWN, "unknown error", "", 0),)
    return _class_for(chain[0].category)(chain[0].message, chain)
