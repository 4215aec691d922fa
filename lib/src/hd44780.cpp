// SPDX-License-Identifier: MIT
#include "hd44780.h"

namespace periph {

std::uint8_t PortStream::level(std::uint8_t nibbleValue, bool rs, bool e) const {
    std::uint8_t value = state_.backlight ? wiring_.backlight : 0;
    if (rs) {
        value |= wiring_.rs;
    }
    if (e) {
        value |= wiring_.e;
    }
    for (int bit = 0; bit < 4; ++bit) {
        if (nibbleValue & (1u << bit)) {
            value |= wiring_.data[static_cast<std::size_t>(bit)];
        }
    }
    return value; // RW stays low: the display is only written
}

void PortStream::nibble(std::uint8_t value, bool rs) {
    // RS needs its set-up time before E rises, so a change of RS gets a byte
    // of its own. The data lines may change together with E rising: they are
    // latched when E falls, and held through the falling byte.
    if (rs != state_.rs) {
        state_.rs = rs;
        push(level(0, rs, false));
    }
    push(level(value, rs, true));
    push(level(value, rs, false));
}

void PortStream::idle() { push(level(0, state_.rs, false)); }

} // namespace periph
