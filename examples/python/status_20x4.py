#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""A status screen on a 20x4 display: two temperatures with their degree
sign, a load bar drawn with five custom characters (a column of dots at a
time) and a count of updates; on standard output the full description of
the display it opened. The same screen as examples/status_20x4.c, with the
same calls to the library, so the same bytes on the bus.

    usage: status_20x4.py [DESCRIPTION [UPDATES]]
           (default: "1:auto:pcf8574:20x4", 20 updates 100 ms apart)
"""
import sys
import time

import periph

BAR_CELLS, DOTS = 15, 5
LEVELS = BAR_CELLS * DOTS


def define_bars(lcd: periph.Display) -> None:
    """Slot k - 1 lights the k leftmost columns of a cell."""
    for lit in range(1, DOTS + 1):
        row = (0x1F << (DOTS - lit)) & 0x1F
        lcd.create_char(lit - 1, [row] * 7 + [0])  # the cursor's row stays dark


def show_load(lcd: periph.Display, level: int) -> None:
    """Writes "CPU " and the bar: each full cell slot 4, the last one part-lit."""
    cells = ""
    for cell in range(BAR_CELLS):
        lit = level - cell * DOTS
        cells += " " if lit <= 0 else chr(min(lit, DOTS) - 1)
    lcd.cursor_pos = (2, 0)
    lcd.write_string("CPU " + cells)


def show_temperature(lcd: periph.Display, row: int, name: str, tenths: int) -> None:
    lcd.cursor_pos = (row, 0)
    lcd.write_string(f"{name:<9}{tenths // 10:3}.{tenths % 10}°C")


def main() -> int:
    description = sys.argv[1] if len(sys.argv) > 1 else "1:auto:pcf8574:20x4"
    updates = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    try:
        lcd = periph.Display(description)
        define_bars(lcd)
    except periph.Error as error:
        print(f"status_20x4: {error}", file=sys.stderr)
        return 1
    with lcd:
        print(f"opened {lcd.description}", flush=True)
        for update in range(updates):
            # Values that move, as measured ones would.
            outside, inside = 235 - update % 7, 210 + update % 3
            try:
                show_temperature(lcd, 0, "Outside", outside)
                show_temperature(lcd, 1, "Inside", inside)
                show_load(lcd, (update * 13) % (LEVELS + 1))
                lcd.cursor_pos = (3, 0)
                lcd.write_string(f"Update {update + 1} of {updates}")
            except periph.Error as error:
                print(f"status_20x4: {error}", file=sys.stderr)
            time.sleep(0.1)
        print("done")
    return 0


if __name__ == "__main__":
    sys.exit(main())
