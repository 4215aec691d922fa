# SPDX-License-Identifier: MIT
"""The package's prototypes and constants against periph.h, so that the two
cannot drift apart: every function of the header is declared with the
header's arguments and result, and nothing else is."""

import ctypes
import os
import re

import pytest

from periph import _library

# The C types of the header, as ctypes has them.
C_TYPES = {
    "void": None,
    "int": ctypes.c_int,
    "const char *": ctypes.c_char_p,
    "char *": ctypes.POINTER(ctypes.c_char),
    "void *": ctypes.c_void_p,
    "const void *": ctypes.c_void_p,
    "const unsigned char *": ctypes.POINTER(ctypes.c_ubyte),
    "SensorDesc *": ctypes.POINTER(_library.SensorDesc),
}
PROTOTYPE = re.compile(r"^([A-Za-z_][\w \*]*?)\s*\b(\w+)\(([^()]*)\)\s*(?:PERIPH_PRINTF_LIKE\([^)]*\))?\s*;", re.M)


def header_text() -> str:
    with open(os.environ["PERIPH_HEADER"]) as header:
        return header.read()


def code_of(header: str) -> str:
    """The header without comments and preprocessor lines."""
    header = re.sub(r"/\*.*?\*/", " ", header, flags=re.S)
    return "\n".join(line for line in header.splitlines() if not line.lstrip().startswith("#"))


def c_type(declaration: str) -> str:
    """A parameter's type without its name: "const char *text" -> "const char *",
    "const unsigned char rows[8]" -> "const unsigned char *"."""
    declaration = declaration.strip()
    pointer = declaration.endswith("]")
    declaration = re.sub(r"\[[^\]]*\]$", "", declaration).strip()
    words = re.match(r"^(.*?)(\w+)$", declaration)
    if words and words.group(1).strip(" ") and words.group(2) not in ("int", "void", "char"):
        declaration = words.group(1)
    declaration = re.sub(r"\s*\*\s*", " *", declaration).strip()
    return declaration + (" *" if pointer else "")


def differences(header: str, library: ctypes.CDLL, prototypes: dict) -> list[str]:
    found = []
    declared = {}
    for result, name, parameters in PROTOTYPE.findall(code_of(header)):
        parameters = [p for p in parameters.split(",") if p.strip() not in ("", "void")]
        declared[name] = name
        types = [c_type(p) for p in parameters if p.strip() != "..."]
        unknown = [t for t in [c_type(result)] + types if t not in C_TYPES]
        if unknown:
            found.append(f"{name}: no ctypes type for {unknown}")
            continue
        if name not in prototypes:
            found.append(f"{name}: in periph.h, not declared")
            continue
        function = getattr(library, name)
        if function.restype is not C_TYPES[c_type(result)]:
            found.append(f"{name}: returns {function.restype}, periph.h says {result.strip()}")
        if list(function.argtypes or []) != [C_TYPES[t] for t in types]:
            found.append(f"{name}: takes {function.argtypes}, periph.h says ({', '.join(types)})")
        if (bool(parameters) and parameters[-1].strip() == "...") != (... in prototypes[name][1]):
            found.append(f"{name}: variadic in one and not in the other")
    found += [f"{name}: declared, not in periph.h" for name in prototypes if name not in declared]
    return found


def test_every_prototype_is_the_headers():
    assert differences(header_text(), _library.lib, _library.PROTOTYPES) == []


CHANGES = [
    pytest.param("int LCDWrite(int handle, int column, int line, const char *text);",
                 "int LCDWrite(int handle, int column, const char *text);", "LCDWrite", id="an-argument-less"),
    pytest.param("int LCDSetColor(int handle, int red, int green, int blue);",
                 "int LCDSetColor(int handle, int red, int green, const char *blue);", "LCDSetColor",
                 id="an-argument-of-another-type"),
    pytest.param("const char *getLastError(void);", "int getLastError(void);", "getLastError", id="another-result"),
    pytest.param("int LCDClose(int handle);", "int LCDClose(int handle);\nint LCDScroll(int handle, int columns);",
                 "LCDScroll", id="a-function-more"),
    pytest.param("int sensorRead(int fd, void *buffer, int length);", "", "sensorRead", id="a-function-less"),
    pytest.param("int setLastError(const char *format, ...)", "int setLastError(const char *format)",
                 "setLastError", id="no-longer-variadic"),
]


@pytest.mark.parametrize("before, after, function", CHANGES)
def test_a_changed_prototype_is_seen(before, after, function):
    header = header_text()
    assert before in header
    found = differences(header.replace(before, after), _library.lib, _library.PROTOTYPES)
    assert found and all(line.startswith(function + ":") for line in found), found


def test_a_changed_declaration_is_seen():
    function = _library.lib.LCDDescribe
    declared = function.argtypes
    try:
        function.argtypes = [ctypes.c_int, ctypes.c_char_p, ctypes.c_int]
        assert differences(header_text(), _library.lib, _library.PROTOTYPES) == [
            f"LCDDescribe: takes {function.argtypes}, periph.h says (int, char *, int)"]
    finally:
        function.argtypes = declared


def test_the_constants_and_the_sensor_record_are_the_headers():
    header = header_text()
    defines = dict(re.findall(r"^#define (LCD_\w+) (0x[0-9A-Fa-f]+|\d+)", header, re.M))
    assert defines, "the header has its LCD_ constants"
    assert {name: getattr(_library, name, None) for name in defines} == {n: int(v, 0) for n, v in defines.items()}
    fields = re.search(r"typedef struct SensorDesc \{(.*?)\} SensorDesc;", code_of(header), re.S).group(1)
    c_fields = [tuple(f.split()) for f in fields.replace("\n", " ").split(";") if f.strip()]
    assert c_fields == [("int32_t", "pin"), ("uint32_t", "param")]
    assert _library.SensorDesc._fields_ == [("pin", ctypes.c_int32), ("param", ctypes.c_uint32)]
    assert ctypes.sizeof(_library.SensorDesc) == 8


# The driver's interface types as struct formats (the machine's byte order).
UAPI_FORMATS = {"__s32": "i", "__u32": "I"}


def uapi_struct(name):
    """The fields of `struct name` in the driver's interface header."""
    with open(os.environ["PERIPH_SENSOR_HEADER"]) as header:
        text = re.sub(r"/\*.*?\*/", "", header.read(), flags=re.S)
    fields = re.search(r"struct %s \{(.*?)\};" % name, text, re.S).group(1)
    return [tuple(f.split()) for f in fields.replace("\n", " ").split(";") if f.strip()]


def test_the_sensor_records_are_the_drivers():
    from periph import sensors
    desc = uapi_struct("periph_sensor_desc")
    assert [UAPI_FORMATS[kind] for kind, _ in desc] == ["i", "I"]
    assert [ctypes.sizeof(field_type) for _, field_type in _library.SensorDesc._fields_] == [4, 4]
    assert [_library.SensorDesc._fields_[i][1] for i in range(2)] == [ctypes.c_int32, ctypes.c_uint32]
    reading = uapi_struct("periph_sensor_reading")
    assert sensors._RECORD.format == "=" + "".join(UAPI_FORMATS[kind] for kind, _ in reading)
