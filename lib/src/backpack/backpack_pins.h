// SPDX-License-Identifier: MIT
// A backpack's row of the shared table in the terms its driver uses: bit
// masks on the expander port that carries the display, the levels of the
// backlight's LEDs for a colour, and the key pins.
#pragma once

#include <cstdint>

#include "backpacks.h"
#include "port/hd44780.h"

namespace periph {

using periphtables::BackpackRow;
using periphtables::ExpanderPin;

constexpr std::uint8_t maskOn(ExpanderPin pin, std::uint8_t port) {
    return pin.port == port ? static_cast<std::uint8_t>(1u << pin.bit) : 0;
}

// The port that carries the display (every display pin is on it).
constexpr std::uint8_t displayPort(const BackpackRow &row) { return row.wiring.e.port; }

constexpr DisplayPortBits portBits(const BackpackRow &row) {
    const std::uint8_t port = displayPort(row);
    const periphtables::DisplayWiring &pins = row.wiring;
    return {maskOn(pins.rs, port),
            pins.rwWired ? maskOn(pins.rw, port) : std::uint8_t{0},
            maskOn(pins.e, port),
            {maskOn(pins.data[0], port), maskOn(pins.data[1], port), maskOn(pins.data[2], port),
             maskOn(pins.data[3], port)}};
}

// A colour as bits: 1 red, 2 green, 4 blue. A backpack with one LED lights
// it for any colour but off.
inline constexpr unsigned kWhite = 7;

constexpr int ledCount(const BackpackRow &row) {
    return row.backlight.kind == periphtables::Backlight::Kind::Rgb ? 3 : 1;
}

// Which pins of `port` are LEDs.
constexpr std::uint8_t ledMask(const BackpackRow &row, std::uint8_t port) {
    std::uint8_t mask = 0;
    for (int led = 0; led < ledCount(row); ++led) {
        mask |= maskOn(row.backlight.leds[static_cast<std::size_t>(led)], port);
    }
    return mask;
}

// The levels of `port`'s LED pins that show `colour` (other bits 0).
constexpr std::uint8_t ledLevels(const BackpackRow &row, std::uint8_t port, unsigned colour) {
    std::uint8_t levels = 0;
    for (int led = 0; led < ledCount(row); ++led) {
        const bool lit = ledCount(row) == 1 ? colour != 0 : ((colour >> led) & 1u) != 0;
        if (lit != row.backlight.activeLow) {
            levels |= maskOn(row.backlight.leds[static_cast<std::size_t>(led)], port);
        }
    }
    return levels;
}

// Which pins of `port` are keys.
constexpr std::uint8_t keyMask(const BackpackRow &row, std::uint8_t port) {
    std::uint8_t mask = 0;
    for (int key = 0; key < row.keys.count; ++key) {
        mask |= maskOn(row.keys.pins[static_cast<std::size_t>(key)], port);
    }
    return mask;
}

// The pins of `port` that the display's wiring uses (RW only where wired).
constexpr std::uint8_t displayMask(const BackpackRow &row, std::uint8_t port) {
    const periphtables::DisplayWiring &pins = row.wiring;
    std::uint8_t used = 0;
    for (const ExpanderPin pin : {pins.rs, pins.e, pins.data[0], pins.data[1], pins.data[2], pins.data[3]}) {
        used |= maskOn(pin, port);
    }
    return pins.rwWired ? static_cast<std::uint8_t>(used | maskOn(pins.rw, port)) : used;
}

constexpr std::uint8_t otherPort(std::uint8_t port) {
    return port == periphtables::kPortA ? periphtables::kPortB : periphtables::kPortA;
}

consteval bool everyDisplayOnOnePort() {
    for (const BackpackRow &row : periphtables::kBackpacks) {
        const periphtables::DisplayWiring &pins = row.wiring;
        const std::uint8_t port = displayPort(row);
        bool onePort = pins.rs.port == port && (!pins.rwWired || pins.rw.port == port);
        for (const ExpanderPin &pin : pins.data) {
            onePort = onePort && pin.port == port;
        }
        if (!onePort) {
            return false;
        }
    }
    return true;
}
static_assert(everyDisplayOnOnePort(), "the drivers stream a display's nibbles into one port");

} // namespace periph
