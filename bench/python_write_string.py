#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""What the Python package adds to a write: the time of one
Display.write_string() against the same LCDWrite() called through ctypes
directly, for a line that is already shown (the library compares it with
its copy and sends nothing, so the bus is out of the measurement) and for
one that changes a cell. Run it on the simulated board, from the top of a
build tree:

    PYTHONPATH=python PERIPH_LIBRARY=build/release/lib/libperiph.so.1 \\
        build/release/sim/boardsim --headless --bus-khz 0 --display 1:0x27:pcf8574:20x4 -- \\
        /usr/bin/python3 bench/python_write_string.py

The bar: write_string() of an unchanged line, cursor_pos set before it,
takes at most twice the bare LCDWrite through ctypes."""
import sys
import timeit

import periph
from periph._library import lib

LINE = "Outside   23.5°C    "


def best_us(statement, number: int) -> float:
    """The fastest of five runs, in microseconds a call."""
    return min(timeit.repeat(statement, number=number, repeat=5)) / number * 1e6


def main() -> int:
    number = int(sys.argv[1]) if len(sys.argv) > 1 else 2000
    with periph.Display("1:0x27:pcf8574:20x4") as lcd:
        handle, encoded = lcd._live(), LINE.encode()
        lcd.write_string(LINE)

        def package_unchanged():
            lcd.cursor_pos = (0, 0)
            lcd.write_string(LINE)

        def ctypes_unchanged():
            lib.LCDWrite(handle, 0, 0, encoded)

        changing = [LINE[:-1] + str(n % 10) for n in range(10)]
        changing_encoded = [t.encode() for t in changing]
        state = {"n": 0}

        def package_changing():
            state["n"] += 1
            lcd.cursor_pos = (0, 0)
            lcd.write_string(changing[state["n"] % 10])

        def ctypes_changing():
            state["n"] += 1
            lib.LCDWrite(handle, 0, 0, changing_encoded[state["n"] % 10])

        for name, package, direct, count in (("unchanged line", package_unchanged, ctypes_unchanged, number),
                                             ("one cell changed", package_changing, ctypes_changing, number // 10)):
            with_package, through_ctypes = best_us(package, count), best_us(direct, count)
            print(f"{name:17} write_string {with_package:7.1f} us   LCDWrite via ctypes {through_ctypes:7.1f} us"
                  f"   the package's part {with_package - through_ctypes:6.1f} us")
    return 0


if __name__ == "__main__":
    sys.exit(main())
