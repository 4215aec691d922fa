// SPDX-License-Identifier: MIT
#include <cerrno>

#include "expanders/pcf8574.h"
#include "support/retry.h"

namespace periph {
namespace {

// At power-on every pin is high (quasi-bidirectional port). The driver never
// leaves E high, so reading this back means the chip lost power or was
// never written since it got power.
constexpr std::uint8_t kPowerOnPort = 0xFF;

} // namespace

int Pcf8574::findAddress(std::uint8_t &port) {
    if (address_ != 0) {
        return retried([&] { return readPins(port); });
    }
    int error = ENXIO;
    for (std::uint16_t candidate : candidates_) {
        error = retried([&] { return bus_.read(candidate, {&port, 1}); });
        if (error == 0) {
            address_ = candidate;
            return 0;
        }
    }
    return error;
}

int Pcf8574::writeByte(std::uint8_t value) {
    return retried([&] { return bus_.write(address_, {&value, 1}); });
}

int Pcf8574::findPowerOnState(bool &poweredUp) {
    if (const int error = findAddress(foundPort_)) {
        return error;
    }
    poweredUp = foundPort_ == kPowerOnPort;
    return 0;
}

int Pcf8574::configure(std::uint8_t idle) {
    std::uint8_t port = foundPort_;
    // Release E on its own first: from the power-on state (all pins high)
    // that ends a harmless read cycle instead of latching a write.
    if (const int error = writeByte(static_cast<std::uint8_t>(port & ~wiring_.e))) {
        return error;
    }
    // Some parts apply only the first byte of a write: write two values that
    // differ in a data line (E low, so the display ignores them) and read
    // which one the port holds.
    const std::uint8_t marker = idle ^ wiring_.data[0];
    const std::uint8_t probe[2] = {idle, marker};
    if (const int error = retried([&] { return bus_.write(address_, probe); })) {
        return error;
    }
    if (const int error = retried([&] { return readPins(port); })) {
        return error;
    }
    streams_ = port == marker;
    return writeByte(idle);
}

int Pcf8574::writePort(std::span<const std::uint8_t> values) {
    if (streams_) {
        return bus_.write(address_, values);
    }
    for (const std::uint8_t &value : values) {
        if (const int error = bus_.write(address_, {&value, 1})) {
            return error;
        }
    }
    return 0;
}

int Pcf8574::lostConfiguration(bool &lost) {
    std::uint8_t port = 0;
    const int error = readPins(port);
    lost = error == 0 && port == kPowerOnPort;
    return error;
}

} // namespace periph
