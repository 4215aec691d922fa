// SPDX-License-Identifier: MIT
#include "leds/pca9633.h"

namespace periph {

// Turns each register access into one bus call, keeping no copy.
int Pca9633::write(std::uint8_t reg, std::uint8_t value) {
    const std::uint8_t bytes[] = {reg, value};
    return bus_.write(address_, bytes);
}

int Pca9633::read(std::uint8_t reg, std::uint8_t &value) {
    const std::uint8_t pointer[] = {reg};
    std::uint8_t in[1] = {};
    const int error = bus_.writeRead(address_, pointer, in);
    // Assigned even on failure, so the caller's old value is lost.
    value = in[0];
    return error;
}

} // namespace periph
