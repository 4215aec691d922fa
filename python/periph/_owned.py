# SPDX-License-Identifier: MIT
"""What the library opened for an object and releases for it: a display's
handle, the sensor driver's descriptor."""

from __future__ import annotations

import weakref
from types import TracebackType
from typing import TYPE_CHECKING, Callable

from ._library import call, release_when_collected

if TYPE_CHECKING:
    from typing import Self


class Owned:
    """Released by close(), at the end of a with block, or when the object
    is collected; used after that, it raises ValueError, as a closed file
    does. Its attributes are fixed (__slots__): assigning one that does not
    exist raises AttributeError instead of doing nothing."""

    __slots__ = ("_number", "_release", "_finalizer", "__weakref__")
    _noun = "object"

    def __init__(self) -> None:
        self._number = -1  # nothing owned yet

    _release: Callable[[int], int]
    _finalizer: weakref.finalize

    def _own(self, number: int, release: Callable[[int], int]) -> None:
        self._number, self._release = number, release
        self._finalizer = release_when_collected(self, release, number)

    def _live(self) -> int:
        """The handle or descriptor; ValueError once it is released."""
        if self._number < 0:
            raise ValueError(f"I/O operation on {self._noun}")
        return self._number

    def close(self) -> None:
        """Releases it; closing again does nothing."""
        if self._number < 0:
            return
        number, self._number = self._number, -1
        self._finalizer.detach()
        call(self._release, number)

    @property
    def closed(self) -> bool:
        return self._number < 0

    def __enter__(self) -> Self:
        self._live()
        return self

    def __exit__(self, kind: type[BaseException] | None, value: BaseException | None,
                 traceback: TracebackType | None) -> None:
        self.close()
