"""Reading labels from files and rebuilding pickled labels and groups."""

from __future__ import annotations

import errno
import os
import stat
from typing import Union

from . import _varn
from ._errors import FileError

PathSource = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
LabelSource = Union[_varn.Label, str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]


def _os_errno(name: Union[str, bytes], message: str) -> int:
    # The library's message says what failed; the operating system says why.
    try:
        status = os.stat(name)
    except OSError as err:
        return err.errno or errno.EIO
    if stat.S_ISDIR(status.st_mode):
        return errno.EISDIR
    try:
        # Non-blocking, so that a FIFO without a writer cannot hang the report.
        os.close(os.open(name, os.O_RDONLY | os.O_NONBLOCK))
    except OSError as err:
        return err.errno or errno.EIO
    return errno.EFBIG if "too large" in message else errno.EIO


def read_label(path: PathSource) -> _varn.Label:
    """Reads the label file at `path` (str, bytes or path-like, encoded as open() does).

    A file that cannot be read raises :class:`varn.FileError`, an OSError
    whose ``errno``, ``strerror`` and ``filename`` are set as open() sets
    them; text that is not a label raises :class:`varn.LabelError` naming the
    file and line; a path holding a NUL raises ValueError, as open() does.
    """
    name = os.fspath(path)
    try:
        return _varn.read_label(name)
    except FileError as err:
        code = _os_errno(name, err.message)
        err.errno = code
        err.strerror = os.strerror(code)
        err.filename = name
        raise


def label_of(source: LabelSource) -> _varn.Label:
    """`source` itself if it is a Label, else the label read from the file it names."""
    if isinstance(source, _varn.Label):
        return source
    return read_label(source)


def _label_from_text(text: Union[str, bytes]) -> _varn.Label:
    # Labels pickle as their text's bytes (see Label.__reduce__).
    return _varn.parse_label(text)


def _group_from_text(text: Union[str, bytes]) -> _varn.Group:
    # Groups pickle as their text's bytes, `Group = Name ... End_Group`.
    ending = b"End\n" if isinstance(text, bytes) else "End\n"
    return _varn.parse_label(text + ending).groups()[0].copy()  # type: ignore[operator]
