# SPDX-License-Identifier: MIT
"""A character display, as the library's description API opens it."""

from __future__ import annotations

import ctypes
import gc
import re
import time
from collections.abc import Sequence

from . import _library as c
from ._checks import check_int
from ._library import Error, call, lib
from ._owned import Owned
from .board import ensure_identified

CURSOR_MODES = {"hide": c.LCD_CURSOR_HIDDEN, "line": c.LCD_CURSOR_LINE, "blink": c.LCD_CURSOR_BLINK}

# The names of the keys each backpack with keys has, by their bits (periph.h's
# LCD_KEY_* constants, in the library's order).
KEY_NAMES: dict[str, tuple[tuple[str, int], ...]] = {
    "plate": (("select", c.LCD_KEY_SELECT), ("right", c.LCD_KEY_RIGHT), ("down", c.LCD_KEY_DOWN),
              ("up", c.LCD_KEY_UP), ("left", c.LCD_KEY_LEFT)),
    "keys": (("f1", c.LCD_KEY_F1), ("f2", c.LCD_KEY_F2), ("f3", c.LCD_KEY_F3), ("f4", c.LCD_KEY_F4),
             ("f5", c.LCD_KEY_F5)),
}

# "\x00".."\x07" name the custom characters, as Python display code writes
# them; the library takes them as U+0008..U+000F (the same CGRAM slots), since
# a NUL cannot pass through a C string.
_CUSTOM_CHARACTERS = {code: code + 8 for code in range(8)}
_LINE_BREAK = re.compile(r"[\r\n]")
_KEY_POLL_S = 0.01
# Bound once: write_string() is the call a program makes most; its common
# path passes ints it has checked and bytes it has encoded.
_lcd_write = c.unchecked("LCDWrite")
_set_errno, _get_errno = ctypes.set_errno, ctypes.get_errno
_DESCRIPTION_BYTES = 128


def _open(description: bytes) -> int:
    """LCDOpen; when every handle is in use, once more after collecting the
    displays that only reference cycles still keep."""
    try:
        return call(lib.LCDOpen, description)
    except Error as error:
        if "display handles are in use" not in str(error):
            raise
    gc.collect()
    return call(lib.LCDOpen, description)


def _compose(bus: object, address: object, backpack: object, cols: object, rows: object) -> str:
    """A description from its parts; an absent part is left to the open."""
    if bus is None:
        raise TypeError("Display() needs a description or bus=")
    number = check_int("bus", bus)
    parts = [str(number), "", "", ""]
    if number < 0:
        raise ValueError(f"bus {bus} is negative")
    if address is not None and address != "auto":
        if isinstance(address, str):  # "0x27", "39", as the description writes it
            try:
                address = int(address, 0)
            except ValueError:
                raise ValueError(f"address {address!r} is not a number (0x27, 39) or 'auto'") from None
        at = check_int("address", address)
        if not 0x03 <= at <= 0x77:
            raise ValueError(f"address {at:#x} is not a 7-bit I2C address (0x03 to 0x77)")
        parts[1] = f"{at:#04x}"
    if backpack is not None:
        if not isinstance(backpack, str):
            raise TypeError(f"backpack is a str, not {type(backpack).__name__}")
        parts[2] = backpack
    if (cols is None) != (rows is None):
        raise TypeError("cols= and rows= go together")
    if cols is not None:
        parts[3] = f"{check_int('cols', cols)}x{check_int('rows', rows)}"
    return ":".join(parts).rstrip(":")


# The expander names other display libraries take as i2c_expander=, and
# the backpack each is here (an MCP23017 is on two: it must be named).
_EXPANDERS = {"pcf8574": "pcf8574", "pcf8574a": "pcf8574", "mcp23008": "mcp23008"}


def _backpack_of_expander(expander: object) -> str:
    if not isinstance(expander, str):
        raise TypeError(f"i2c_expander is a str, not {type(expander).__name__}")
    if expander.lower() == "mcp23017":
        raise ValueError("i2c_expander='MCP23017' is on two backpacks here: give backpack='plate' (the RGB/keypad "
                         "plate) or backpack='keys' (the display with five keys)")
    if expander.lower() not in _EXPANDERS:
        raise ValueError(f"i2c_expander {expander!r} is none of PCF8574, MCP23008 or MCP23017")
    return _EXPANDERS[expander.lower()]


# Keywords of other display libraries that mean nothing else here, and what
# each value must be (or why not).
def _check_habits(charmap: object, dotsize: object, auto_linebreaks: object) -> None:
    if charmap is not None and not (isinstance(charmap, str) and charmap.upper() == "A00"):
        raise ValueError(f"charmap {charmap!r}: the library shows text as character ROM A00 has it (charmap='A00'); "
                         "for other codes give a description with the option raw")
    if dotsize is not None and dotsize != 8:
        raise ValueError(f"dotsize {dotsize!r}: the library drives 5x8 characters (dotsize=8)")
    if auto_linebreaks is not None and auto_linebreaks is not True:
        raise ValueError("auto_linebreaks: write_string() always goes on at the start of the next line when a line "
                         "is full (auto_linebreaks=True); cursor_pos places text anywhere")


def _with_options(description: str, keep: object, scrub_period: object, contrast: object) -> str:
    """The description with the keeper, the scrub's period (seconds) and the
    contrast as its options."""
    if not isinstance(keep, bool):
        raise TypeError(f"keep is a bool, not {type(keep).__name__}")
    options = []
    if contrast is not None:
        options.append(f"contrast={check_int('contrast', contrast)}")  # the library checks its range
    if scrub_period is not None:
        if not isinstance(scrub_period, (int, float)) or isinstance(scrub_period, bool):
            raise TypeError(f"scrub_period is a number of seconds, not {type(scrub_period).__name__}")
        options.append(f"scrub={round(scrub_period * 1000)}")  # the library says what it accepts
    if keep:
        options.append("keep")
    if not options:
        return description
    parts = description.split(":")
    return ":".join(parts + [""] * (4 - len(parts)) + options)


class Display(Owned):
    """A character display (HD44780 or a controller of its kind) on an I2C
    backpack, or a module whose controller speaks I2C itself (the RGB LCD1602
    modules, ST7032i COG glass, US2066 OLEDs); a context manager.

    Open it by its description, the one positional argument, as periph-probe
    prints it, or by its parts, as keywords:

        periph.Display("1:0x27:pcf8574:20x4")
        periph.Display("1:39:PCF8574:20X4")       # the same: any case, decimal
        periph.Display(bus=1, address=0x27, backpack="pcf8574", cols=20, rows=4)

    A part left out is found on the bus (the address, and the kind of
    backpack where the chip tells it) or is the backpack's own (the
    geometry). Opening clears the display, hides the cursor and lights the
    backlight (white).

    keep=True lets the library's own thread check the display and run its
    scrub while the program makes no call, so that a display showing a
    status comes back by itself after a power cycle or noise (the
    description's "keep"). scrub_period= sets in seconds how long the scrub
    takes to send everything again (0.5 to 3600; 2 by default), the
    description's "scrub=MS". contrast= sets the contrast of a controller that
    has one (st7032i 0..63, us2066 0..255), the description's "contrast=N".

    write_string() writes at the cursor and moves it; positions are
    (row, col), from (0, 0). Text is any Unicode: the library shows each
    character as the display's character ROM (A00) has it, and "?" where it
    has none. Only what changes is sent, and a display that lost power or
    was disturbed is brought back with what it should show, without an
    exception. Closing leaves the text on the glass, unless close(clear=True).
    Its attributes are fixed: a misspelt one (lcd.backlight = False for
    backlight_enabled) raises AttributeError.
    """

    __slots__ = ("_description", "_backpack", "_cols", "_rows", "_raw", "_row", "_col", "_cursor_mode", "_color",
                 "_lit_color", "_enabled")
    _noun = "a closed display"

    def __init__(self, description: str | None = None, *more: object, bus: int | None = None,
                 address: int | str | None = None, backpack: str | None = None,
                 cols: int | None = None, rows: int | None = None, keep: bool = False,
                 scrub_period: float | None = None, contrast: int | None = None, port: int | None = None,
                 i2c_expander: str | None = None,
                 charmap: str | None = None, dotsize: int | None = None, auto_linebreaks: bool | None = None,
                 backlight_enabled: bool | None = None, **other: object) -> None:
        super().__init__()
        if more:
            raise TypeError(f"Display() takes one description, as in Display('1:0x27:pcf8574:16x2'), or "
                            f"keywords (bus=, address=, backpack=, cols=, rows=, keep=, scrub_period=, contrast=), "
                            f"not {1 + len(more)} "
                            "positional arguments")
        if other:
            raise TypeError(f"Display() has no keyword {', '.join(sorted(other))}: it takes bus= (or port=), "
                            "address=, backpack= (or i2c_expander=), cols=, rows=, keep=, scrub_period=, contrast=, "
                            "backlight_enabled=, and charmap='A00', dotsize=8, auto_linebreaks=True as other "
                            "libraries write them")
        if port is not None:
            if bus is not None:
                raise TypeError("port= is bus=: give one of them")
            bus = port
        if i2c_expander is not None:
            if backpack is not None:
                raise TypeError("i2c_expander= names the backpack's chip: give it or backpack=, not both")
            backpack = _backpack_of_expander(i2c_expander)
        _check_habits(charmap, dotsize, auto_linebreaks)
        if backlight_enabled is not None and not isinstance(backlight_enabled, bool):
            raise TypeError(f"backlight_enabled is a bool, not {type(backlight_enabled).__name__}")
        if description is None:
            description = _compose(bus, address, backpack, cols, rows)
        elif not isinstance(description, str):
            raise TypeError(f"a description is a str, not {type(description).__name__}")
        elif any(part is not None for part in (bus, address, backpack, cols, rows)):
            raise TypeError("give a description or its parts, not both")
        description = _with_options(description, keep, scrub_period, contrast)
        if "\0" in description:
            raise ValueError("a description holds no NUL (the library would see it end there)")
        ensure_identified()
        self._own(_open(description.encode()), lib.LCDClose)
        self._description = self._describe()
        parts = self._description.split(":")
        self._backpack = parts[2]
        self._cols, self._rows = (int(n) for n in parts[3].split("x"))
        self._raw = "raw" in parts[4:]
        self._row = self._col = 0
        self._cursor_mode = "hide"
        self._color = (1, 1, 1)
        self._lit_color = (1, 1, 1)
        self._enabled = True
        if backlight_enabled is False:
            self.backlight_enabled = False

    def __repr__(self) -> str:
        return f"<periph.Display {self._description!r}{' closed' if self.closed else ''}>"

    def _describe(self) -> str:
        buffer = ctypes.create_string_buffer(_DESCRIPTION_BYTES)
        call(lib.LCDDescribe, self._live(), buffer, len(buffer))
        return buffer.value.decode()

    # -- what it is ---------------------------------------------------------

    @property
    def description(self) -> str:
        """The full description of what was opened, "1:0x27:pcf8574:20x4:a00":
        give it to Display() to open the same display without a search."""
        return self._describe()

    @property
    def backpack(self) -> str:
        """The backpack's name: "pcf8574", "mcp23008", "plate" or "keys"."""
        return self._backpack

    @property
    def cols(self) -> int:
        return self._cols

    @property
    def rows(self) -> int:
        return self._rows

    # -- text ---------------------------------------------------------------

    def write_string(self, text: str) -> None:
        """Writes `text` at the cursor and moves the cursor past it.

        A line that is full goes on at the start of the next (after the last,
        the first); "\\n" starts the next line, "\\r" goes back to the start of
        this one. "\\x00".."\\x07" show the custom characters of create_char().
        """
        if not isinstance(text, str):
            raise TypeError(f"write_string() takes a str, not {type(text).__name__}")
        handle = self._number
        if handle < 0:
            self._live()  # raises: the display is closed
        col = self._col
        end = col + len(text)
        if end <= self._cols and text.isprintable() and text and not self._raw and self._cursor_mode == "hide":
            # The common call, a text that fits the rest of this line with no
            # line break or custom character (neither is printable): one
            # write, with no cursor to place.
            row = self._row
            _set_errno(0)
            if _lcd_write(handle, col, row, text.encode("utf-8", "replace")) < 0:
                c.fail(_get_errno())
            if end == self._cols:
                self._row, self._col = (row + 1) % self._rows, 0
            else:
                self._col = end
            return
        if self._raw:
            text.encode("latin-1")  # raw codes: fails here, before anything is written
        start = 0
        for brk in _LINE_BREAK.finditer(text):
            self._write_wrapped(handle, text[start:brk.start()])
            if brk.group() == "\n":
                self._row = (self._row + 1) % self._rows
            self._col = 0
            start = brk.end()
        self._write_wrapped(handle, text[start:])
        self._place_cursor()

    def _write_wrapped(self, handle: int, text: str) -> None:
        # After the line breaks are found: slot 2 becomes U+000A, slot 5 U+000D.
        text = text.translate(_CUSTOM_CHARACTERS)
        while text:
            run, text = text[: self._cols - self._col], text[self._cols - self._col:]
            self._send(handle, self._col, self._row, run)
            self._col += len(run)
            if self._col == self._cols:
                self._row, self._col = (self._row + 1) % self._rows, 0

    def _send(self, handle: int, col: int, row: int, run: str) -> None:
        codes = run.encode("latin-1") if self._raw else run.encode("utf-8", "replace")
        call(lib.LCDWrite, handle, col, row, codes)

    def clear(self) -> None:
        """Blanks the display; the cursor goes home."""
        call(lib.LCDClear, self._live())
        self._row = self._col = 0
        self._place_cursor()

    def close(self, clear: bool = False) -> None:
        """Releases the display, its text left on the glass; with `clear`,
        blanked first. Closing again does nothing."""
        if clear and not self.closed:
            self.clear()
        super().close()

    def cr(self) -> None:
        """Moves the cursor to the start of its line."""
        self.cursor_pos = (self._row, 0)

    def lf(self) -> None:
        """Moves the cursor down a line (from the last, to the first), in its column."""
        self.cursor_pos = ((self._row + 1) % self._rows, self._col)

    def crlf(self) -> None:
        """Moves the cursor to the start of the next line."""
        self.cursor_pos = ((self._row + 1) % self._rows, 0)

    @property
    def display_enabled(self) -> bool:
        """Whether the glass shows its text: False switches the display off
        (the backlight stays as it is) while the controller keeps the text
        and takes writes; True shows the text again, as it would stand."""
        return self._enabled

    @display_enabled.setter
    def display_enabled(self, enabled: bool) -> None:
        call(lib.LCDSetDisplay, self._live(), int(bool(enabled)))
        self._enabled = bool(enabled)

    def home(self) -> None:
        """Moves the cursor to (0, 0)."""
        self.cursor_pos = (0, 0)

    @property
    def cursor_pos(self) -> tuple[int, int]:
        """Where the next write_string() starts: (row, col)."""
        return (self._row, self._col)

    @cursor_pos.setter
    def cursor_pos(self, position: tuple[int, int]) -> None:
        if type(position) is tuple and len(position) == 2 and type(position[0]) is int and type(position[1]) is int:
            row, col = position  # the common call, checked at once
        else:
            if not isinstance(position, Sequence) or isinstance(position, str) or len(position) != 2:
                raise TypeError(f"cursor_pos is a (row, col) pair, not {position!r}")
            row, col = (check_int("row", position[0]), check_int("col", position[1]))
        if not (0 <= row < self._rows and 0 <= col < self._cols):
            raise ValueError(f"cursor_pos ({row}, {col}) is outside the {self._cols}x{self._rows} display")
        self._live()
        self._row, self._col = row, col
        self._place_cursor()

    @property
    def cursor_mode(self) -> str:
        """How the cursor shows: "hide", "line" (an underline) or "blink" (a
        blinking block)."""
        return self._cursor_mode

    @cursor_mode.setter
    def cursor_mode(self, mode: str) -> None:
        if not isinstance(mode, str):
            raise TypeError(f"cursor_mode is a str, not {type(mode).__name__}")
        if mode not in CURSOR_MODES:
            raise ValueError(f"cursor_mode {mode!r} is not one of {', '.join(CURSOR_MODES)}")
        call(lib.LCDSetCursor, self._live(), self._col, self._row, CURSOR_MODES[mode])
        self._cursor_mode = mode

    def _place_cursor(self) -> None:
        # A hidden cursor needs nothing sent: the library writes by position.
        if self._cursor_mode != "hide":
            call(lib.LCDSetCursor, self._live(), self._col, self._row, CURSOR_MODES[self._cursor_mode])

    def create_char(self, slot: int, bitmap: Sequence[int]) -> None:
        """Defines custom character `slot` (0..7) from eight rows of five dots,
        the top row first, bit 4 the leftmost dot (0b10001 lights both ends).
        It shows as "\\x00".."\\x07" in write_string()."""
        if not 0 <= check_int("slot", slot) <= 7:
            raise ValueError(f"slot {slot} is outside 0..7")
        if not isinstance(bitmap, Sequence) or isinstance(bitmap, str) or len(bitmap) != 8:
            raise TypeError("a bitmap is a sequence of 8 ints, one a row")
        for row in bitmap:
            if not 0 <= check_int("a bitmap row", row) <= 0x1F:
                raise ValueError(f"bitmap row {row} is outside 0..31 (five dots)")
        rows = (ctypes.c_ubyte * 8)(*bitmap)
        call(lib.LCDDefineChar, self._live(), slot, rows)

    # -- light --------------------------------------------------------------

    @property
    def backlight_enabled(self) -> bool:
        """Whether the backlight is lit; lighting it again brings back its color."""
        return self._color != (0, 0, 0)

    @backlight_enabled.setter
    def backlight_enabled(self, on: bool) -> None:
        self._set_color(self._lit_color if on else (0, 0, 0))

    @property
    def color(self) -> tuple[int, int, int]:
        """The backlight's (red, green, blue), each 0 or 1: one of the RGB
        plate's seven colors, or (0, 0, 0) for off. A backpack with one LED
        lights it for any color but (0, 0, 0)."""
        return self._color

    @color.setter
    def color(self, color: tuple[int, int, int]) -> None:
        if not isinstance(color, Sequence) or isinstance(color, str) or len(color) != 3:
            raise TypeError(f"color is a (red, green, blue) triple, not {color!r}")
        for value in color:  # True and False are welcome here
            if not isinstance(value, int):
                raise TypeError(f"a color value is 0 or 1, not {type(value).__name__}")
        red, green, blue = (int(value) for value in color)
        if any(v not in (0, 1) for v in (red, green, blue)):
            raise ValueError(f"color {tuple(color)} has a value other than 0 or 1")
        self._set_color((red, green, blue))

    def _set_color(self, color: tuple[int, int, int]) -> None:
        call(lib.LCDSetColor, self._live(), *color)
        self._color = color
        if any(color):
            self._lit_color = color

    # -- keys ---------------------------------------------------------------

    def _key_mask(self) -> int:
        return call(lib.LCDGetKeys, self._live())

    def _names(self, mask: int) -> set[str]:
        return {name for name, bit in KEY_NAMES.get(self._backpack, ()) if mask & bit}

    def keys(self) -> set[str]:
        """The keys held down now, by name: "select", "right", "down", "up",
        "left" on the plate; "f1".."f5" on the display with keys."""
        return self._names(self._key_mask())

    def wait_key(self, timeout: float | None = None) -> str | None:
        """Waits until a key goes down and returns its name, or None when
        `timeout` seconds pass first (None: wait for ever). A key already
        held when the wait starts counts once it is let go and pressed again."""
        if timeout is not None and timeout < 0:
            raise ValueError(f"timeout {timeout} is negative")
        deadline = None if timeout is None else time.monotonic() + timeout
        before = self._key_mask()
        while True:
            now = self._key_mask()
            pressed = self._names(now & ~before)
            if pressed:
                return next(name for name, _ in KEY_NAMES[self._backpack] if name in pressed)
            before = now
            if deadline is not None and time.monotonic() >= deadline:
                return None
            time.sleep(_KEY_POLL_S)
