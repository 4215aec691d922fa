// SPDX-License-Identifier: MIT
#include "leds/sgm31323.h"

namespace periph {

// Sends register and value in one bus write, returning its result.
int Sgm31323::write(std::uint8_t reg, std::uint8_t value) {
    const std::uint8_t bytes[] = {reg, value};
    return bus_.write(address_, bytes);
}

} // namespace periph
