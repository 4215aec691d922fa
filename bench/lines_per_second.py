#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""How many whole lines a second reach the displays given, each written from
a thread of its own for a few seconds: every write changes all the line's
cells. Run it on the simulated board with the displays' descriptions:

    PYTHONPATH=python PERIPH_LIBRARY=build/release/lib/libperiph.so.1 \\
        build/release/sim/boardsim --headless --display 1:0x20:pcf8574:16x2 --display 2:0x20:pcf8574:16x2 -- \\
        /usr/bin/python3 bench/lines_per_second.py 1:0x20:pcf8574:16x2 2:0x20:pcf8574:16x2

It prints the lines a second of all of them together."""
import sys
import threading
import time

import periph

SECONDS = 3.0
TEXTS = ("ABCDEFGHIJKLMNOP", "abcdefghijklmnop")


def main() -> int:
    descriptions = sys.argv[1:]
    seconds = SECONDS
    displays = [periph.Display(description) for description in descriptions]
    counts = [0] * len(displays)
    until = time.monotonic() + seconds

    def write(index: int) -> None:
        lcd, n = displays[index], 0
        while time.monotonic() < until:
            lcd.cursor_pos = (n % lcd.rows, 0)
            lcd.write_string(TEXTS[(n // lcd.rows) % 2])
            n += 1
        counts[index] = n

    threads = [threading.Thread(target=write, args=(i,)) for i in range(len(displays))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for lcd in displays:
        lcd.close()
    print(f"{sum(counts) / seconds:.0f} lines/s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
