// SPDX-License-Identifier: MIT
#include "expanders/pcf8574.h"

#include <cerrno>

#include "support/retry.h"

namespace periph {

int Pcf8574::find(std::span<const std::uint16_t> candidates, std::uint8_t &pins) {
    // Once an address is settled, later calls only reread that chip and never move to another
    // candidate.
    if (address_ != 0) {
        return retried([&] { return readPins(pins); });
    }
    // Returned as it is for an empty list; otherwise the last candidate's error replaces it.
    int error = ENXIO;
    for (const std::uint16_t candidate : candidates) {
        error = retried([&] { return bus_.read(candidate, {&pins, 1}); });
        if (error == 0) {
            address_ = candidate;
            return 0;
        }
    }
    return error;
}

int Pcf8574::writePort(std::span<const std::uint8_t> values) {
    if (streams_) {
        return bus_.write(address_, values);
    }
    for (const std::uint8_t &value : values) {
        // A failure here leaves the earlier values already applied to the port.
        if (const int error = bus_.write(address_, {&value, 1})) {
            return error;
        }
    }
    return 0;
}

int Pcf8574::learnStreaming(std::span<const std::uint8_t> values) {
    if (const int error = retried([&] { return bus_.write(address_, values); })) {
        return error;
    }
    std::uint8_t pins = 0;
    if (const int error = retried([&] { return readPins(pins); })) {
        return error;
    }
    // With values 0x08, 0x00, pins reading 0x00 keep streaming on and 0x08 turns it off; `values`
    // must not be empty for back().
    streams_ = pins == values.back();
    return 0;
}

} // namespace periph
