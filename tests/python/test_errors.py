# SPDX-License-Identifier: MIT
"""Every error path of the package: bad values fail in Python before the
library is called, the library's failures raise periph.Error with its
message, and none of it loses what the display shows."""

import errno
import json
import os
import subprocess
import sys

import pytest

# Name: (statement, exception, part of its message, whether the library is
# called).
# The errno of the library's failures that a system call caused: the bus's
# NACK, and the driver's EIO as the script makes it fail; None for the rest.
ERRNO = {"nothing at the address": errno.EREMOTEIO, "sensor read failing": errno.EIO,
         "write to an unplugged display": errno.EREMOTEIO}
CASES = {
    "cursor_pos a str": ("lcd.cursor_pos = 'a'", "TypeError", "(row, col) pair", False),
    "cursor_pos past the last row": ("lcd.cursor_pos = (2, 0)", "ValueError", "outside the 16x2", False),
    "cursor_pos past the last column": ("lcd.cursor_pos = (0, 16)", "ValueError", "outside the 16x2", False),
    "cursor_pos negative": ("lcd.cursor_pos = (-1, 0)", "ValueError", "outside the 16x2", False),
    "cursor_pos a float": ("lcd.cursor_pos = (0, 1.5)", "TypeError", "col is an int", False),
    "cursor_mode unknown": ("lcd.cursor_mode = 'underline'", "ValueError", "hide, line, blink", False),
    "slot 8": ("lcd.create_char(8, [0] * 8)", "ValueError", "slot 8", False),
    "bitmap of 7 rows": ("lcd.create_char(0, [0] * 7)", "TypeError", "8 ints", False),
    "bitmap row of 6 dots": ("lcd.create_char(0, [32] + [0] * 7)", "ValueError", "row 32", False),
    "colour 2": ("lcd.color = (2, 0, 0)", "ValueError", "other than 0 or 1", False),
    "colour by name": ("lcd.color = 'red'", "TypeError", "(red, green, blue)", False),
    "text as bytes": ("lcd.write_string(b'x')", "TypeError", "takes a str", False),
    "timeout negative": ("lcd.wait_key(timeout=-1)", "ValueError", "negative", False),
    "pin 0": ("periph.gpio(0)", "ValueError", "outside 1..40", False),
    "pin 41": ("periph.gpio(41)", "ValueError", "outside 1..40", False),
    "pin a str": ("periph.gpio('11')", "TypeError", "an int", False),
    "sensor pin 41": ("periph.Sensors([11, 41])", "ValueError", "pin 41", False),
    "sensor param of 17 bits": ("periph.Sensors([11], param=0x10000)", "ValueError", "0..65535", False),
    "sensor pull unknown": ("periph.Sensors([11], pull='high')", "ValueError", "'up', 'down'", False),
    "bus negative": ("periph.Display(bus=-1)", "ValueError", "negative", False),
    "address of 8 bits": ("periph.Display(bus=1, address=0x80)", "ValueError", "7-bit", False),
    "address of 8 bits as text": ("periph.Display(bus=1, address='0x80')", "ValueError", "7-bit", False),
    "address not a number": ("periph.Display(bus=1, address='x27')", "ValueError", "not a number (0x27, 39)", False),
    "cols without rows": ("periph.Display(bus=1, cols=20)", "TypeError", "go together", False),
    "description and parts": ("periph.Display('1', bus=1)", "TypeError", "not both", False),
    "description an int": ("periph.Display(1)", "TypeError", "a str", False),
    "description with a NUL": ("periph.Display('1:0x27:pcf8574:20x4\\x00:raw')", "ValueError", "NUL", False),
    "closed: write": ("closed.write_string('x')", "ValueError", "closed display", False),
    "closed: keys": ("closed.keys()", "ValueError", "closed display", False),
    "closed: cursor": ("closed.cursor_pos = (0, 0)", "ValueError", "closed display", False),
    "closed: close again": ("closed.close()", None, "", False),
    "a misspelt attribute": ("lcd.backlight = False", "AttributeError", "backlight", False),
    "a sensors attribute": ("periph.Sensors.__new__(periph.Sensors).pin = 11", "AttributeError", "pin", False),
    "the expander first": ("periph.Display('PCF8574', 0x27)", "TypeError", "one description", False),
    "geometry 40x4": ("periph.Display('1:0x27:pcf8574:40x4')", "Error", "40x4", True),
    "backpack unknown": ("periph.Display('1:0x27:lcd')", "Error", "lcd", True),
    "nothing at the address": ("periph.Display('1:0x3f:pcf8574')", "Error", "0x3F", True),
    "keys on a backpack without": ("lcd.keys()", "Error", "has no keys", True),
    "pin without GPIO": ("periph.gpio(2)", "Error", "5 V power", True),
    "sensor read failing": ("periph.Sensors([11]).read()", "Error", "Fail to read sensor", True),
    "write to an unplugged display": ("write_until_it_fails(gone)", "Error", "Remote I/O error(121)", True),
}

PROGRAM = """
import json
import sys
import time

import periph
from periph import _library

lcd = periph.Display("1:0x27:pcf8574:16x2")
lcd.write_string("keep me")
closed = periph.Display("3:0x27:pcf8574:16x2")
closed.close()
gone = periph.Display("3:0x27:pcf8574:16x2")  # unplugged by the script


def write_until_it_fails(display):
    for count in range(2000):
        display.write_string(str(count % 10))
        time.sleep(0.01)


for name, statement in json.loads(sys.argv[1]).items():
    _library.lib.setLastError(b"%s", b"untouched")
    outcome = {"raised": None}
    try:
        exec(statement)
    except Exception as error:
        outcome = {"raised": type(error).__name__, "message": str(error), "errno": getattr(error, "errno", None),
                   "oserror": isinstance(error, OSError)}
    outcome["recorded"] = _library.last_error()
    print(json.dumps({name: outcome}), flush=True)
lcd.close()
"""


@pytest.fixture(scope="module")
def outcomes(module_board):
    statements = {name: case[0] for name, case in CASES.items()}
    source = module_board.folder / "errors.py"
    source.write_text(PROGRAM)
    run = module_board.run([sys.executable, str(source), json.dumps(statements)],
                           displays=("1:0x27:pcf8574:16x2", "gone=3:0x27:pcf8574:16x2"),
                           script="0 sensorfail read on\n3000 unplug gone\n60000 quit")
    assert run.status == 0, run.stderr
    found = {}
    for line in run.lines:
        found.update(json.loads(line))
    return run, found


@pytest.mark.parametrize("name", CASES)
def test_each_error_path(outcomes, name):
    _, found = outcomes
    _, raised, part, library_called = CASES[name]
    outcome = found[name]
    assert outcome["raised"] == raised, outcome
    if raised is None:
        return
    assert part in outcome["message"]
    if library_called:
        assert outcome["oserror"], "periph.Error is an OSError"
        assert outcome["message"] == outcome["recorded"], "the message is the library's own"
        assert outcome["errno"] == ERRNO.get(name), outcome
    else:
        assert outcome["recorded"] == "untouched", "the library was not called"


def test_bad_calls_lose_nothing_on_the_glass(outcomes):
    run, _ = outcomes
    assert run.last_frame("pcf8574")["lines"] == ["keep me         ", " " * 16]


def test_a_missing_library_says_which_package_to_install(tmp_path):
    missing = tmp_path / "libperiph.so.1"
    done = subprocess.run([sys.executable, "-c", "import periph"], capture_output=True, text=True,
                          env={**os.environ, "PERIPH_LIBRARY": str(missing)})
    assert done.returncode == 1
    assert f"ImportError: periph needs libperiph.so.1: PERIPH_LIBRARY names {missing}, which cannot be loaded (" \
        in done.stderr, done.stderr
    assert "name the built library there, or unset it to use the installed one" in done.stderr
    # Without it: the package, and what a library installed by hand needs.
    environment = {name: value for name, value in os.environ.items() if name != "PERIPH_LIBRARY"}
    environment["LD_LIBRARY_PATH"] = str(tmp_path)
    script = "import ctypes.util, sys; sys.path.insert(0, sys.argv[1]); " \
             "ctypes.CDLL = lambda *a, **k: (_ for _ in ()).throw(OSError('libperiph.so.1: not found')); import periph"
    done = subprocess.run([sys.executable, "-c", script, os.environ["PYTHONPATH"].split(os.pathsep)[0]],
                          capture_output=True, text=True, env=environment)
    assert done.returncode == 1
    assert "periph needs libperiph.so.1, which cannot be loaded (libperiph.so.1: not found): install the Debian " \
        "package libperiph1; a library installed by hand (cmake --install) needs 'sudo ldconfig' once, or its " \
        "path in PERIPH_LIBRARY" in done.stderr, done.stderr


def test_another_interpreter_is_named_when_the_library_cannot_load(tmp_path):
    other = tmp_path / "python3"
    other.symlink_to("/usr/bin/python3")
    done = subprocess.run([str(other), "-c", "import periph"], capture_output=True, text=True,
                          env={**os.environ, "PERIPH_LIBRARY": str(tmp_path / "libperiph.so.1")})
    assert f"this is {other}, not Debian's python3: run /usr/bin/python3" in done.stderr, done.stderr


def test_a_missing_bus_is_enoent(board):
    run = board.run("""
        import errno
        import periph
        try:
            periph.Display("9:0x27:pcf8574:16x2")
        except periph.Error as error:
            print(error.errno == errno.ENOENT, "/dev/i2c-9 is missing" in str(error))
        """, script="10000 quit")
    assert run.status == 0, run.stderr
    assert run.lines == ["True True"], run.lines
