// SPDX-License-Identifier: MIT
// The board's wiring of an 8-bit expander port to the display (PCF8574
// backpacks and the MCP23017's port B alike): P0 RS, P1 RW, P2 E,
// P3 backlight (1 = on), P4..P7 D4..D7.
#pragma once

#include <cstdint>

#include "hd44780_model.h"

namespace periphsim {

inline constexpr std::uint8_t kBacklightBit = 0x08;

inline Hd44780Pins backpackPins(std::uint8_t port) {
    return {(port & 0x01) != 0, (port & 0x02) != 0, (port & 0x04) != 0, static_cast<std::uint8_t>(port >> 4)};
}

} // namespace periphsim
