// SPDX-License-Identifier: MIT
// The LED chips' output registers: two bits an output, output 0 in bits 1..0.
#pragma once

#include <cstdint>

namespace periph {

// `code` in the field of each of the first `outputs` outputs whose bit is set
// in `on`; 00 (off) in the others.
constexpr std::uint8_t outputFields(unsigned on, unsigned outputs, std::uint8_t code) {
    std::uint8_t value = 0;
    for (unsigned output = 0; output < outputs; ++output) {
        if (on & (1u << output)) {
            value = static_cast<std::uint8_t>(value | code << (2 * output));
        }
    }
    return value;
}

} // namespace periph
