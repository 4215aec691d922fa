#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""A menu of backlight colours on the RGB/keypad plate. Up and down move
through the colours, select lights the one shown, left and right switch the
cursor between hidden and blinking. It runs until it is stopped (Ctrl-C, or
a SIGTERM such as boardsim's quit), leaving the plate as it is.

    usage: plate_menu.py [DESCRIPTION]      (default: "1:auto:plate")
"""
import signal
import sys

import periph

COLOURS = [("white", (1, 1, 1)), ("red", (1, 0, 0)), ("green", (0, 1, 0)), ("blue", (0, 0, 1)),
           ("yellow", (1, 1, 0)), ("cyan", (0, 1, 1)), ("magenta", (1, 0, 1)), ("off", (0, 0, 0))]


def show(lcd: periph.Display, shown: int, lit: int) -> None:
    lcd.home()
    lcd.write_string("Backlight colour")
    lcd.write_string(f"{'*' if shown == lit else ' '} {COLOURS[shown][0]:<14}")


def main() -> int:
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    description = sys.argv[1] if len(sys.argv) > 1 else "1:auto:plate"
    try:
        lcd = periph.Display(description)
    except periph.Error as error:
        print(f"plate_menu: {error}", file=sys.stderr)
        return 1
    shown = lit = 0
    with lcd:
        show(lcd, shown, lit)
        try:
            while True:
                key = lcd.wait_key()
                if key in ("up", "down"):
                    shown = (shown + (-1 if key == "up" else 1)) % len(COLOURS)
                elif key == "select":
                    lit = shown
                    lcd.color = COLOURS[lit][1]
                    print(f"colour {COLOURS[lit][0]}", flush=True)
                elif key in ("left", "right"):
                    lcd.cursor_mode = "hide" if lcd.cursor_mode == "blink" else "blink"
                show(lcd, shown, lit)
                # The cursor, when it shows, sits on the colour's name.
                lcd.cursor_pos = (1, 2)
        except KeyboardInterrupt:
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
