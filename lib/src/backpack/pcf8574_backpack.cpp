// SPDX-License-Identifier: MIT
#include "backpack/pcf8574_backpack.h"

#include "support/retry.h"

namespace periph {

// The driver never leaves E high, so a port that reads all high (the
// chip's power-on state) lost power or was never written since.
int Pcf8574Backpack::findPowerOnState(bool &poweredUp) {
    if (const int error = chip_.find(candidates_, foundPort_)) {
        return error;
    }
    poweredUp = foundPort_ == Pcf8574::kPowerOnPort;
    return 0;
}

int Pcf8574Backpack::configure(std::uint8_t idle) {
    const auto writeByte = [&](std::uint8_t value) {
        return retried([&] { return chip_.writePort({&value, 1}); });
    };
    // Release E on its own first: from the power-on state (all pins high)
    // that ends a harmless read cycle instead of latching a write.
    if (const int error = writeByte(static_cast<std::uint8_t>(foundPort_ & ~bits().e))) {
        return error;
    }
    // Two values that differ in a data line, E low: the display ignores both.
    if (const int error = chip_.learnStreaming(idle, static_cast<std::uint8_t>(idle ^ bits().data[0]))) {
        return error;
    }
    return writeByte(idle);
}

int Pcf8574Backpack::letEnableFall(std::uint8_t e) {
    // A quasi-bidirectional port reads what it drives (and, in a read
    // cycle, what the controller drives, which it goes on driving).
    std::uint8_t pins = 0;
    if (const int error = retried([&] { return chip_.readPins(pins); })) {
        return error;
    }
    const auto fallen = static_cast<std::uint8_t>(pins & ~e);
    return retried([&] { return chip_.writePort({&fallen, 1}); });
}

int Pcf8574Backpack::scrub(std::uint8_t idle, bool &lost) {
    // The port is the chip's only state: the display's pins and the LEDs.
    std::uint8_t pins = 0;
    if (const int error = retried([&] { return chip_.readPins(pins); })) {
        return error;
    }
    lost = showsReset(pins);
    const std::uint8_t leds = ledMask(row(), periphtables::kPortA);
    if (lost || (pins & leds) == (idle & leds)) {
        return 0;
    }
    return retried([&] { return chip_.writePort({&idle, 1}); });
}

int Pcf8574Backpack::lostConfiguration(bool &lost) {
    std::uint8_t pins = 0;
    const int error = chip_.readPins(pins);
    lost = error == 0 && showsReset(pins);
    return error;
}

} // namespace periph
