// SPDX-License-Identifier: MIT
// The scrub's way with an expander's registers that no check reads: each is
// read back and written where it does not hold what the driver set (noise
// may have written it), each transfer retried.
#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "support/retry.h"

namespace periph {

// 0, or the errno of the transfer that kept failing.
template <typename Chip, typename Register>
int mendRegisters(Chip &chip, std::span<const std::pair<Register, std::uint8_t>> expected) {
    for (const auto &[reg, value] : expected) {
        std::uint8_t held = 0;
        if (const int error = retried([&, reg = reg] { return chip.read(reg, held); })) {
            return error;
        }
        if (held != value) {
            if (const int error = retried([&, reg = reg, value = value] { return chip.write(reg, value); })) {
                return error;
            }
        }
    }
    return 0;
}

} // namespace periph
