#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Two lines of text on a 16x2 HD44780 display behind a PCF8574 backpack,
written the way the tutorials do and from the datasheets alone: the common
backpack wiring, one SMBus send-byte per port change, the datasheet's
initialisation by instruction, and a busy-flag poll in place of the fixed
wait after the clear. The tests run it under boardsim, whose models must
take it as the hardware would."""
import argparse
import time

from smbus2 import SMBus

# The backpack: P0 RS, P1 RW, P2 E, P3 backlight, P4..P7 D4..D7.
RS, RW, E, BACKLIGHT = 0x01, 0x02, 0x04, 0x08


class Display:
    def __init__(self, bus, address):
        self.bus = bus
        self.address = address

    def port(self, value):
        self.bus.write_byte(self.address, value)

    def nibble(self, value, rs=False):
        # RS set up before E rises; the data latched as E falls.
        control = BACKLIGHT | (RS if rs else 0)
        self.port(control)
        self.port(value << 4 | control | E)
        self.port(value << 4 | control)

    def send(self, value, rs=False):
        self.nibble(value >> 4, rs)
        self.nibble(value & 0x0F, rs)

    def read_nibble(self):
        # A read cycle: RW high before E, D4..D7 written high so that the
        # controller can drive them, read while E is high.
        control = 0xF0 | BACKLIGHT | RW
        self.port(control)
        self.port(control | E)
        value = self.bus.read_byte(self.address) >> 4
        self.port(control)
        return value

    def wait_until_ready(self):
        # Busy flag: D7 of the first nibble; the second holds AC3..AC0.
        # Returns how many reads found it set.
        busy = 0
        while True:
            high = self.read_nibble()
            self.read_nibble()
            if not high & 0x8:
                break
            busy += 1
        self.port(BACKLIGHT)
        return busy

    def initialise(self, first_gap, second_gap):
        time.sleep(0.05)  # more than 40 ms after power-on (15 ms at 4.5 V)
        self.port(BACKLIGHT)  # E falls: ends the read the power-on port holds
        self.nibble(0x3)
        time.sleep(first_gap)  # more than 4.1 ms
        self.nibble(0x3)
        time.sleep(second_gap)  # more than 100 us
        self.nibble(0x3)
        self.nibble(0x2)  # 4-bit from here on
        self.send(0x28)  # function set: 4-bit, two lines, 5x8 dots
        self.send(0x08)  # display off
        self.send(0x01)  # clear
        busy = self.wait_until_ready()
        self.send(0x06)  # entry mode: increment, no shift
        self.send(0x0C)  # display on
        return busy

    def line(self, row, text):
        self.send(0x80 | (0x40 if row else 0x00))
        for character in text[:16]:
            self.send(ord(character), rs=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--bus", type=int, default=3)
    parser.add_argument("--address", type=lambda text: int(text, 0), default=0x27)
    parser.add_argument("--first-gap-ms", type=float, default=4.5)
    parser.add_argument("--second-gap-us", type=float, default=150)
    parser.add_argument("lines", nargs="*", default=["hello from", "python3-smbus2"])
    options = parser.parse_args()
    with SMBus(options.bus) as bus:
        display = Display(bus, options.address)
        busy = display.initialise(options.first_gap_ms / 1000, options.second_gap_us / 1e6)
        for row, text in enumerate(options.lines[:2]):
            display.line(row, text)
    print(f"written; the busy flag was set {busy} times")


if __name__ == "__main__":
    main()
