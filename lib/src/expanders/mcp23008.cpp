// SPDX-License-Identifier: MIT
#include "expanders/mcp23008.h"

#include <algorithm>
#include <cerrno>

namespace periph {

// Frames register accesses for the bus, the register's address always going first, and passes the
// bus's error back without retrying.
int Mcp23008::write(Register reg, std::uint8_t value) {
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(reg), value};
    return bus_.write(address_, bytes);
}

int Mcp23008::read(Register reg, std::uint8_t &value) {
    const auto address = static_cast<std::uint8_t>(reg);
    return bus_.writeRead(address_, {&address, 1}, {&value, 1});
}

int Mcp23008::stream(Register reg, std::span<const std::uint8_t> values) {
    if (values.size() > kMaxStream) {
        return EMSGSIZE;
    }
    // The address takes the first byte, so 160 values fill all 161 of frame_. The buffer is a
    // member, so calls on one object must not overlap.
    frame_[0] = static_cast<std::uint8_t>(reg);
    std::copy(values.begin(), values.end(), frame_.begin() + 1);
    return bus_.write(address_, {frame_.data(), values.size() + 1});
}

} // namespace periph
