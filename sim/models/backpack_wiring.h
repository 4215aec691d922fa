// SPDX-License-Identifier: MIT
// How a backpack's expander pins meet the display, its backlight and its
// keys, from the backpack's row of the shared table: the models of the
// expanders are wired by it, and know nothing of the library.
#pragma once

#include <array>
#include <cstdint>

#include "backpacks.h"
#include "hd44780_model.h"

namespace periphsim {

using periphtables::BackpackRow;
using periphtables::ExpanderPin;

// The levels of an expander's pins: port A (or a one-port chip's port), port B.
using PortLevels = std::array<std::uint8_t, 2>;

inline bool pinLevel(const PortLevels &ports, ExpanderPin pin) { return ((ports[pin.port] >> pin.bit) & 1u) != 0; }
inline std::uint8_t pinMask(ExpanderPin pin, int port) {
    return pin.port == port ? static_cast<std::uint8_t>(1u << pin.bit) : 0;
}

// The display's pins as the expander drives them; RW tied low reads low.
inline Hd44780Pins displayPins(const BackpackRow &row, const PortLevels &ports) {
    const periphtables::DisplayWiring &wiring = row.wiring;
    Hd44780Pins pins{pinLevel(ports, wiring.rs), wiring.rwWired && pinLevel(ports, wiring.rw), pinLevel(ports, wiring.e),
                     0};
    for (std::size_t i = 0; i < wiring.data.size(); ++i) {
        if (pinLevel(ports, wiring.data[i])) {
            pins.data = static_cast<std::uint8_t>(pins.data | 1u << i);
        }
    }
    return pins;
}

// The pins of `port` that reach the display or its backlight: as inputs
// they read high (the display's inputs and the LED circuit pull them up),
// unless the display drives a data line low in a read cycle.
inline std::uint8_t displaySidePins(const BackpackRow &row, int port) {
    const periphtables::DisplayWiring &wiring = row.wiring;
    std::uint8_t mask = static_cast<std::uint8_t>(pinMask(wiring.rs, port) | pinMask(wiring.e, port));
    if (wiring.rwWired) {
        mask |= pinMask(wiring.rw, port);
    }
    for (const ExpanderPin &pin : wiring.data) {
        mask |= pinMask(pin, port);
    }
    for (const ExpanderPin &pin : row.backlight.leds) {
        mask |= pinMask(pin, port);
    }
    return mask;
}

// What the outside puts on `port`'s display-side pins: high, except the
// data lines the display drives low during a read cycle.
inline std::uint8_t displayDrives(const BackpackRow &row, const Hd44780Model &lcd, int port) {
    std::uint8_t levels = 0xFF;
    if (!lcd.drivingData()) {
        return levels;
    }
    for (std::size_t i = 0; i < row.wiring.data.size(); ++i) {
        if (((lcd.drivenData() >> i) & 1u) == 0) {
            levels = static_cast<std::uint8_t>(levels & ~pinMask(row.wiring.data[i], port));
        }
    }
    return levels;
}

// LED `led` (0 red or the single LED, 1 green, 2 blue) lit.
inline bool ledLit(const BackpackRow &row, const PortLevels &ports, std::size_t led) {
    return pinLevel(ports, row.backlight.leds[led]) != row.backlight.activeLow;
}

} // namespace periphsim
