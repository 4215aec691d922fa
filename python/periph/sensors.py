# SPDX-License-Identifier: MIT
"""GPIO sensors behind /dev/sensor."""

from __future__ import annotations

import ctypes
import errno
import struct
from collections.abc import Iterable

from ._checks import check_int
from ._library import Error, SensorDesc, call, lib
from ._owned import Owned
from .board import check_pin, ensure_identified

# struct periph_sensor_reading of the driver's interface: a GPIO number and
# its level, two s32 in the machine's byte order.
_RECORD = struct.Struct("=ii")
_MAX_DEBOUNCE_MS = 0xFFFF
# The line's bias, in param's bits 16 and 17 (periph.h's SENSOR_PULL_UP and
# SENSOR_PULL_DOWN).
_PULLS = {None: 0, "up": 0x10000, "down": 0x20000}
# What each errno of the driver's node means, and what to do about it (the
# library's message is the contract's, and names no cause).
_CAUSES = {
    errno.ENOENT: "/dev/sensor is missing: the sensor driver is not installed (install periph-sensor-dkms) or not "
                  "built for this kernel (sudo apt install linux-headers-$(uname -r))",
    errno.ENODEV: "/dev/sensor is there but no driver answers: periph-sensor-dkms has no module for this kernel "
                  "(sudo apt install linux-headers-$(uname -r), then sudo dkms autoinstall)",
    errno.EACCES: "no permission to open /dev/sensor: add yourself to group gpio (sudo usermod -aG gpio $USER, "
                  "then log in again) or run as root",
    errno.EBUSY: "a pin's line is taken already: by another pin of these, another program's sensors or the kernel",
    errno.EINVAL: "the driver refused a pin's GPIO line or the param",
    errno.ENOSPC: "more sensors than the driver takes at once (32)",
    errno.EOPNOTSUPP: "the GPIO chip cannot set the pull",
}
_CAUSES[errno.ENXIO] = _CAUSES[errno.ENODEV]
_CAUSES[errno.EPERM] = _CAUSES[errno.EACCES]


class Sensors(Owned):
    """The sensors on connector pins `pins`, registered with the driver and
    started; a context manager.

    param is the driver's: a debounce time in milliseconds (0 to 65535, 0
    for none) for every sensor. pull sets the lines' bias: "up" for a button
    between the pin and ground (it reads 1 open, 0 pressed), "down", or None
    to leave it as it is. A chip that cannot set it raises Error with errno
    EOPNOTSUPP. The object has fileno(), so select, selectors and asyncio can
    wait on it: the driver makes it readable once a level has changed since
    the last read.

        with periph.Sensors([11, 13], param=20, pull="up") as sensors:
            for gpio, level in sensors.read():
                print(gpio, level)
    """

    __slots__ = ("_buffer", "gpios")
    _noun = "closed sensors"

    def __init__(self, pins: Iterable[int], param: int = 0, pull: str | None = None) -> None:
        super().__init__()
        pins = list(pins)
        for pin in pins:
            check_pin(pin)
        if not 0 <= check_int("param", param) <= _MAX_DEBOUNCE_MS:
            raise ValueError(f"param {param} is outside 0..{_MAX_DEBOUNCE_MS} (a debounce time in ms)")
        if pull not in _PULLS:
            raise ValueError(f"pull {pull!r} is none of 'up', 'down' or None")
        param |= _PULLS[pull]
        ensure_identified()
        records = (SensorDesc * max(len(pins), 1))()
        for record, pin in zip(records, pins):
            record.pin, record.param = pin, param
        # Closing stops the driver, removes the sensors and closes the descriptor.
        try:
            handle = call(lib.sensorInit, records, len(pins))
        except Error as error:
            cause = _CAUSES.get(error.errno) if error.errno else None
            if cause is None:
                raise
            raise Error(f"{error.message}: {cause}", error.errno) from None
        self._own(handle, lib.sensorDeinit)
        self._buffer = ctypes.create_string_buffer(_RECORD.size * max(len(pins), 1))
        #: The GPIO number of each sensor, in the order of `pins`.
        self.gpios: tuple[int, ...] = tuple(int(record.pin) for record in records[: len(pins)])

    def fileno(self) -> int:
        """The driver's descriptor, for select and friends."""
        return self._live()

    def read(self) -> list[tuple[int, int]]:
        """Each sensor's GPIO number and level (0 or 1), in registration order."""
        count = call(lib.sensorRead, self._live(), self._buffer, len(self._buffer))
        return [(gpio, level) for gpio, level in _RECORD.iter_unpack(self._buffer.raw[: count - count % _RECORD.size])]

    def __repr__(self) -> str:
        state = "closed" if self.closed else f"fd={self._live()}"
        return f"<periph.Sensors gpios={list(self.gpios)} {state}>"
