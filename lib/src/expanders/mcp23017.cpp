// SPDX-License-Identifier: MIT
#include "expanders/mcp23017.h"

#include <algorithm>
#include <cerrno>

#include "support/retry.h"

namespace periph {

int Mcp23017::writeRaw(std::uint8_t reg, std::uint8_t value) {
    pointerKnown_ = false;
    const std::uint8_t bytes[2] = {reg, value};
    return bus_.write(address_, bytes);
}

int Mcp23017::write(Mcp23017Bank0 reg, std::uint8_t value) { return writeRaw(static_cast<std::uint8_t>(reg), value); }

int Mcp23017::write(Mcp23017Bank1 reg, std::uint8_t value) { return writeRaw(static_cast<std::uint8_t>(reg), value); }

int Mcp23017::read(Mcp23017Bank1 reg, std::uint8_t &value) {
    const auto address = static_cast<std::uint8_t>(reg);
    const int error = bus_.writeRead(address_, {&address, 1}, {&value, 1});
    pointer_ = reg;
    pointerKnown_ = error == 0;
    return error;
}

int Mcp23017::stream(Mcp23017Bank1 reg, std::span<const std::uint8_t> values) {
    if (values.size() > kMaxStream) {
        return EMSGSIZE;
    }
    frame_[0] = static_cast<std::uint8_t>(reg);
    std::copy(values.begin(), values.end(), frame_.begin() + 1);
    const int error = bus_.write(address_, {frame_.data(), values.size() + 1});
    pointer_ = reg;
    pointerKnown_ = error == 0;
    return error;
}

// A warm restart or a recovery cut short may have left either bank, and in
// bank 0 the addresses of bank 1's IOCON are OLATB and OLATA. 0x05 is IOCON
// in bank 1 and GPINTENB in bank 0: writing 0 there leaves the chip in bank
// 0 either way (GPINTENB at its reset value, no interrupts). 0x0B is then
// IOCON's second address. The pair is repeated as a whole, so a repeat
// after a half-done attempt starts from a known bank too.
int Mcp23017::intoBank1() {
    return retried([&] {
        if (const int error = write(Mcp23017Bank0::GpintenB, 0)) {
            return error;
        }
        return write(Mcp23017Bank0::IoconMirror, kIoconInUse);
    });
}

} // namespace periph
