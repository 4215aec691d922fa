# SPDX-License-Identifier: MIT
"""GPIO sensors behind /dev/sensor."""

from __future__ import annotations

import ctypes
import struct
from collections.abc import Iterable
from types import TracebackType

from ._library import SensorDesc, check, lib, release_when_collected
from .board import check_pin, ensure_identified

_RECORD = struct.Struct("=iI")  # GPIO number, level: the machine's byte order
_MAX_DEBOUNCE_MS = 0xFFFF


class Sensors:
    """The sensors on connector pins `pins`, registered with the driver and
    started; a context manager.

    param is the driver's: a debounce time in milliseconds (0 to 65535, 0
    for none) for every sensor. The object has fileno(), so select,
    selectors and asyncio can wait on it: the driver makes it readable
    once a level has changed since the last read.

        with periph.Sensors([11, 13], param=20) as sensors:
            for gpio, level in sensors.read():
                print(gpio, level)
    """

    def __init__(self, pins: Iterable[int], param: int = 0) -> None:
        pins = list(pins)
        for pin in pins:
            check_pin(pin)
        if not isinstance(param, int) or isinstance(param, bool):
            raise TypeError(f"param is an int, not {type(param).__name__}")
        if not 0 <= param <= _MAX_DEBOUNCE_MS:
            raise ValueError(f"param {param} is outside 0..{_MAX_DEBOUNCE_MS} (a debounce time in ms)")
        ensure_identified()
        records = (SensorDesc * max(len(pins), 1))()
        for record, pin in zip(records, pins):
            record.pin, record.param = pin, param
        self._fd = check(lib.sensorInit(records, len(pins)))
        # A set left open is stopped and closed when it is collected.
        self._finalizer = release_when_collected(self, lib.sensorDeinit, self._fd)
        self._buffer = ctypes.create_string_buffer(_RECORD.size * max(len(pins), 1))
        #: The GPIO number of each sensor, in the order of `pins`.
        self.gpios: tuple[int, ...] = tuple(record.pin for record in records[: len(pins)])

    def _open_fd(self) -> int:
        if self._fd < 0:
            raise ValueError("I/O operation on closed sensors")
        return self._fd

    def fileno(self) -> int:
        """The driver's descriptor, for select and friends."""
        return self._open_fd()

    def read(self) -> list[tuple[int, int]]:
        """Each sensor's GPIO number and level (0 or 1), in registration order."""
        count = check(lib.sensorRead(self._open_fd(), self._buffer, len(self._buffer)))
        return [tuple(record) for record in _RECORD.iter_unpack(self._buffer.raw[: count - count % _RECORD.size])]

    def close(self) -> None:
        """Stops the driver, removes the sensors and closes the descriptor.
        Closing again does nothing."""
        if self._fd < 0:
            return
        fd, self._fd = self._fd, -1
        self._finalizer.detach()
        check(lib.sensorDeinit(fd))

    @property
    def closed(self) -> bool:
        return self._fd < 0

    def __enter__(self) -> Sensors:
        self._open_fd()
        return self

    def __exit__(self, kind: type[BaseException] | None, value: BaseException | None,
                 traceback: TracebackType | None) -> None:
        self.close()

    def __repr__(self) -> str:
        state = "closed" if self.closed else f"fd={self._fd}"
        return f"<periph.Sensors gpios={list(self.gpios)} {state}>"
