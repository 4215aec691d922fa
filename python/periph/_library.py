# SPDX-License-Identifier: MIT
"""libperiph.so.1 through ctypes: every function of periph.h with its
prototype, the header's constants, and the one way a failure becomes an
exception."""

from __future__ import annotations

import ctypes
import os
import sys
import weakref
from typing import Any, Callable, NoReturn

SONAME = "libperiph.so.1"
# Tests in the build tree point this at the library they built; an
# installed package always loads the library by its SONAME.
LIBRARY_OVERRIDE = "PERIPH_LIBRARY"


class SensorDesc(ctypes.Structure):
    """One sensor as the driver takes it: a connector pin (replaced by its
    GPIO number) and the driver's param."""

    _fields_ = [("pin", ctypes.c_int32), ("param", ctypes.c_uint32)]


_int = ctypes.c_int
_text = ctypes.c_char_p
_buffer = ctypes.POINTER(ctypes.c_char)

# Name: (result, arguments). Ellipsis marks a variadic function's "...".
PROTOTYPES: dict[str, tuple[object, tuple[object, ...]]] = {
    "clearLastError": (None, ()),
    "setLastError": (_int, (_text, ...)),
    "getLastError": (_text, ()),
    "boardInit": (_int, ()),
    "pintoGPIO": (_int, (_int,)),
    "LCD1602Init": (_int, (_int,)),
    "LCD1602Clear": (_int, (_int,)),
    "LCD1602DispLines": (_int, (_int, _text, _text)),
    "LCD1602DeInit": (_int, (_int,)),
    "LCD1602KeyInit": (_int, (_int,)),
    "LCD1602KeyClear": (_int, (_int,)),
    "LCD1602KeyDispStr": (_int, (_int, _int, _int, _text)),
    "LCD1602GetKey": (_int, (_int,)),
    "LCD1602SetBacklight": (_int, (_int, _int)),
    "LCD1602DefineChar": (_int, (_int, _int, ctypes.POINTER(ctypes.c_ubyte))),
    "LCDOpen": (_int, (_text,)),
    "LCDWrite": (_int, (_int, _int, _int, _text)),
    "LCDClear": (_int, (_int,)),
    "LCDClose": (_int, (_int,)),
    "LCDSetCursor": (_int, (_int, _int, _int, _int)),
    "LCDSetColor": (_int, (_int, _int, _int, _int)),
    "LCDGetKeys": (_int, (_int,)),
    "LCDDescribe": (_int, (_int, _buffer, _int)),
    "LCDSetBacklight": (_int, (_int, _int)),
    "LCDDefineChar": (_int, (_int, _int, ctypes.POINTER(ctypes.c_ubyte))),
    "LCDSetDisplay": (_int, (_int, _int)),
    "openHW": (_int, (_text, _int)),
    "writeHW": (_int, (_int, ctypes.c_void_p, _int)),
    "readHW": (_int, (_int, ctypes.c_void_p, _int)),
    "selectHW": (_int, (_int, _int, _int)),
    "closeHW": (_int, (_int,)),
    "ioctlWithIntValue": (_int, (_int, _int, _int)),
    "sensorInit": (_int, (ctypes.POINTER(SensorDesc), _int)),
    "sensorRead": (_int, (_int, ctypes.c_void_p, _int)),
    "sensorDeinit": (_int, (_int,)),
}

# The header's constants.
LCD_CURSOR_HIDDEN = 0
LCD_CURSOR_LINE = 1
LCD_CURSOR_BLINK = 2
LCD_KEY_SELECT = 0x01
LCD_KEY_RIGHT = 0x02
LCD_KEY_DOWN = 0x04
LCD_KEY_UP = 0x08
LCD_KEY_LEFT = 0x10
LCD_KEY_F1 = 0x01
LCD_KEY_F2 = 0x02
LCD_KEY_F3 = 0x04
LCD_KEY_F4 = 0x08
LCD_KEY_F5 = 0x10


def _not_debians_python() -> str:
    """A hint when this interpreter is not Debian's, which is the one that
    python3-periph and libperiph1 are installed for."""
    if sys.executable == "/usr/bin/python3" or sys.executable.startswith("/usr/bin/python3."):
        return ""
    return (f"; this is {sys.executable}, not Debian's python3: run /usr/bin/python3, which finds "
            "the packages, or give this one their paths")


def _load() -> ctypes.CDLL:
    override = os.environ.get(LIBRARY_OVERRIDE)
    path = override or SONAME
    try:
        library = ctypes.CDLL(path, use_errno=True)
    except OSError as error:
        where = (f"{LIBRARY_OVERRIDE} names {override}, which cannot be loaded ({error}): name the built "
                 "library there, or unset it to use the installed one" if override else
                 f"install the Debian package libperiph1; a library installed by hand (cmake --install) needs "
                 f"'sudo ldconfig' once, or its path in {LIBRARY_OVERRIDE}")
        raise ImportError(
            f"periph needs {SONAME}, which cannot be loaded ({error}): {where}{_not_debians_python()}"
            if not override else f"periph needs {SONAME}: {where}{_not_debians_python()}"
        ) from None
    for name, (result, arguments) in PROTOTYPES.items():
        try:
            function = getattr(library, name)
        except AttributeError:
            raise ImportError(
                f"{path} has no {name}: periph needs libperiph1 1.3 or later"
            ) from None
        function.restype = result
        function.argtypes = [a for a in arguments if a is not ...]
    return library


lib = _load()


def unchecked(name: str) -> Callable[..., int]:
    """`name` without its prototype's argument checks, which cost as much
    as the call: for a hot path whose caller passes exactly the ints and
    bytes the prototype takes (an int is passed as a C int)."""
    function = lib._FuncPtr((name, lib))
    function.restype = ctypes.c_int
    return function

class Error(OSError):
    """A failure the library reported; str() is its message. errno is the
    system's error number as the failed call left errno (ENOENT for a
    missing bus, EACCES for one you may not open, EREMOTEIO where no display
    answers, the driver's for the sensors), or None where no system call
    failed (the message then says why)."""

    def __init__(self, message: str, number: int | None = None) -> None:
        if number:
            super().__init__(number, message)
        else:
            super().__init__(message)
        self.message = message

    def __str__(self) -> str:
        return self.message


Error.__module__ = "periph"  # where users meet it


def last_error() -> str:
    """The calling thread's last recorded message ("" when there is none)."""
    message: bytes = lib.getLastError()
    return message.decode("utf-8", "replace")


def fail(number: int = 0) -> NoReturn:
    """Raises the library's last recorded failure, with `number` as its errno;
    for one it records no message of (a failed close), the system's error
    as the library words one."""
    message = last_error()
    if not message:
        message = f"{os.strerror(number)}({number})"
    raise Error(message, number or None)


def release_when_collected(owner: object, release: Callable[[int], int], handle: int) -> weakref.finalize:
    """A finalizer that releases `handle` once `owner` is collected (or at
    exit). Collection comes at any moment, between a failed call and the
    reading of its message too, so the release keeps the thread's
    last-error record and errno as it found them."""

    def release_keeping_the_record(handle: int) -> None:
        kept, number = lib.getLastError(), ctypes.get_errno()
        release(handle)
        lib.setLastError(b"%s", kept)
        ctypes.set_errno(number)

    return weakref.finalize(owner, release_keeping_the_record, handle)


def call(function: Callable[..., Any], *arguments: Any) -> int:
    """`function(*arguments)`, a library call; its result, or Error with its
    message and the errno the failed call left."""
    ctypes.set_errno(0)
    result: int = function(*arguments)
    if result < 0:
        fail(ctypes.get_errno())
    return result
