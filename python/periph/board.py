# SPDX-License-Identifier: MIT
"""The board: identified once, before the first device is reached."""

from __future__ import annotations

import threading
from dataclasses import dataclass

from ._checks import check_int
from ._library import call, lib

_lock = threading.Lock()
_identified = False

# Where the library reads the device tree, in its order.
_DEVICE_TREES = ("/sys/firmware/devicetree/base", "/proc/device-tree")


@dataclass(frozen=True)
class Board:
    """The board the library identified.

    model: the device tree's name for it ("Raspberry Pi 4 Model B Rev 1.4");
    compatible: the device tree's "compatible" list, most specific first,
    by which the library chose the board's pin map."""

    model: str
    compatible: tuple[str, ...]


def ensure_identified() -> None:
    """Runs boardInit once per process; raises Error when the board is not
    supported or cannot be identified (and tries again next time)."""
    global _identified
    with _lock:
        if not _identified:
            call(lib.boardInit)
            _identified = True


def _device_tree_property(name: str) -> bytes:
    for root in _DEVICE_TREES:
        try:
            with open(f"{root}/{name}", "rb") as node:
                return node.read()
        except OSError:
            continue
    return b""


def board() -> Board:
    """Identifies the board (as every device does first) and says what it is.

    Raises Error with the library's message on a board it does not support.
    """
    ensure_identified()
    strings = [s.decode("utf-8", "replace") for s in _device_tree_property("compatible").split(b"\0")]
    model = _device_tree_property("model").split(b"\0")[0].decode("utf-8", "replace")
    return Board(model=model, compatible=tuple(s for s in strings if s))


def gpio(pin: int) -> int:
    """The GPIO number of connector pin `pin` (physical numbering 1..40).

    Raises ValueError for a number outside 1..40, and Error with the
    library's reason for a pin that has no GPIO (power and ground pins, or a
    kernel without GPIO sysfs)."""
    check_pin(pin)
    ensure_identified()
    return call(lib.pintoGPIO, pin)


def check_pin(pin: object) -> None:
    if not 1 <= check_int("a connector pin", pin) <= 40:
        raise ValueError(f"connector pin {pin} is outside 1..40")
