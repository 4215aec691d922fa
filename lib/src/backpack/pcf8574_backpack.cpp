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
    // Release E on its own first: from the power-on state (all pins high)
    // that ends a harmless read cycle instead of latching a write. Then,
    // in the same write, a value that differs from idle in a data line and
    // idle itself, E low: the display ignores both, and the pins tell
    // whether the part took the whole write. A port found with E low
    // already starts at the second value, so the first still differs from
    // the last.
    const auto fall = static_cast<std::uint8_t>(foundPort_ & ~bits().e);
    const std::uint8_t probe[] = {fall, static_cast<std::uint8_t>(idle ^ bits().data[0]), idle};
    const std::span<const std::uint8_t> values = fall == idle ? std::span(probe).subspan(1) : std::span(probe);
    if (const int error = chip_.learnStreaming(values)) {
        return error;
    }
    if (chip_.streams()) {
        return 0; // at idle
    }
    return retried([&] { return chip_.writePort({&idle, 1}); });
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
