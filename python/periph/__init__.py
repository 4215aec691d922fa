# SPDX-License-Identifier: MIT
"""periph: character displays, GPIO sensors and the board's pin map on
Raspberry Pi-class boards, through libperiph.so.1.

    import periph

    with periph.Display("1:0x27:pcf8574:16x2") as lcd:
        lcd.write_string("Hello, world")

Every failure raises periph.Error (an OSError) with the library's message;
wrong types and out-of-range values raise TypeError and ValueError before
anything reaches the board.
"""

from ._library import Error
from .board import Board, board, gpio
from .display import Display
from .sensors import Sensors

__version__ = "1.3.0"
__all__ = ["Board", "Display", "Error", "Sensors", "board", "gpio"]
