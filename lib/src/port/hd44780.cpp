// SPDX-License-Identifier: MIT
#include "port/hd44780.h"

namespace periph {

std::uint8_t PortStream::level(std::uint8_t nibbleValue, bool rs, bool e) const {
    std::uint8_t value = state_.steady;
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
    return value; // RW low: a write cycle
}

// RW high, RS as the read wants it (low for the status, high for data) and
// the data lines high: a quasi-bidirectional port only pulls them up, so the
// controller can drive them.
std::uint8_t PortStream::released(bool rs) const {
    return static_cast<std::uint8_t>(level(0x0F, rs, false) | wiring_.rw);
}

void PortStream::nibble(std::uint8_t value, bool rs) {
    // RS needs its set-up time before E rises, so a change of RS gets a byte
    // of its own. The data lines may change together with E rising: they are
    // latched when E falls, and held through the falling byte.
    settle(rs);
    push(level(value, rs, true));
    push(level(value, rs, false));
}

void PortStream::idle() { push(level(0, state_.rs, false)); }

void PortStream::settle(bool rs) {
    if (rs != state_.rs || !state_.rsKnown) {
        state_.rs = rs;
        state_.rsKnown = true;
        push(level(0, rs, false));
    }
}

void PortStream::beginRead(bool rs) {
    state_.rs = rs; // set up together with RW, before E rises
    state_.rsKnown = true;
    push(released(rs));
    push(static_cast<std::uint8_t>(released(rs) | wiring_.e));
}

void PortStream::endRead() {
    // RW is held past E falling, then dropped with E low.
    push(released(state_.rs));
    push(level(0, state_.rs, false));
}

} // namespace periph
