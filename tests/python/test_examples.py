# SPDX-License-Identifier: MIT
"""The Python examples on the simulated board, the status screen against
its C twin."""

import os
import sys

from conftest import codes


def example(name: str) -> list[str]:
    return [sys.executable, os.path.join(os.environ["PERIPH_SOURCE"], "examples", "python", name)]


def test_hello_world(board):
    run = board.run(example("hello.py"), displays=("1:0x27:pcf8574:16x2",), script="10000 quit")
    assert run.status == 0, run.stderr
    last = run.last_frame()
    assert last["lines"][0] == "Hello, world!   "
    assert codes(last, 1)[:14] == [0x32, 0x33, 0x2E, 0x35, 0xDF, 0x43, 0x20, 0x47, 0x72, 0xF5, 0xE2, 0x65, 0x20, 0x7E]


def test_the_status_screen_shows_and_costs_what_the_c_one_does(board):
    display = ("1:0x27:pcf8574:20x4",)
    arguments = ["1:auto:pcf8574:20x4", "3"]
    from_c = board.run([os.path.join(os.environ["PERIPH_EXAMPLES"], "status_20x4"), *arguments], displays=display,
                       script="10000 quit")
    from_python = board.run(example("status_20x4.py") + arguments, displays=display, script="10000 quit")
    assert from_c.status == 0 and from_python.status == 0, from_python.stderr
    assert from_python.lines == from_c.lines == ["opened 1:0x27:pcf8574:20x4:a00", "done"]
    python_frame, c_frame = from_python.last_frame(), from_c.last_frame()
    assert python_frame["codes"] == c_frame["codes"] and python_frame["glyphs"] == c_frame["glyphs"]
    assert python_frame["lines"][3] == "Update 3 of 3       "
    assert from_python.bus_bytes("pcf8574") == from_c.bus_bytes("pcf8574")


def test_the_plate_menu(board):
    run = board.run(example("plate_menu.py"), displays=("1:0x20:plate:16x2",), script="""
        1500 hold down 100
        1900 hold select 100
        2300 hold down 100
        2700 hold select 100
        3100 hold left 100
        3600 quit
        """)
    assert run.status == 0, run.stderr
    assert run.lines == ["colour red", "colour green"]
    last = run.last_frame()
    assert last["lines"] == ["Backlight colour", "* green         "]
    assert last["colour"] == "green"
    assert last["cursor"] == {"line": 1, "column": 2, "mode": "blink"}
