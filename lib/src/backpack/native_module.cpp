// SPDX-License-Identifier: MIT
#include "backpack/native_module.h"

#include <algorithm>
#include <cerrno>

#include "support/retry.h"

namespace periph {
namespace {

using periphtables::LedDriver;

// Runs a display module that answers on the I2C bus itself, with its backlight on a separate LED
// chip where the row names one. findPowerOnState() settles which candidate address is in use, then
// configure() sets up the LED chip and ends by sending the colour. The colour is kept in colour_,
// so configure() and scrub() can restore it after a reset.
constexpr unsigned kRed = 1, kGreen = 2, kBlue = 4;

} // namespace

NativeModule::NativeModule(I2cBus &bus, const BackpackRow &row, std::span<const std::uint16_t> addresses)
    : Backpack(row), bus_(bus), candidates_(addresses), pca9633_(bus, row.native.ledAddress),
      sgm31323_(bus, row.native.ledAddress) {}

// Reorders colour bits into LED chip outputs: red and green (3) become 2 | 4 = 6 on the PCA9633,
// but stay 3 on the other chip.
unsigned NativeModule::outputsFor(unsigned colour) const {
    if (row().native.leds == LedDriver::Pca9633) {
        // PWM0 blue, PWM1 green, PWM2 red on every module seen.
        return ((colour & kBlue) ? 1u : 0u) | ((colour & kGreen) ? 2u : 0u) | ((colour & kRed) ? 4u : 0u);
    }
    return colour & 7; // outputs 1..3 red, green, blue
}

int NativeModule::findPowerOnState(bool &poweredUp) {
    poweredUp = false;
    // Returned as it stands when there are no candidates; otherwise the last candidate's error is.
    int error = ENXIO;
    for (const std::uint16_t candidate : candidates_) {
        // A write without data bytes only asks for an acknowledge; the first address that gives
        // one wins.
        error = retried([&] { return bus_.write(candidate, {}); });
        if (error == 0) {
            address_ = candidate;
            break;
        }
    }
    if (error != 0) {
        return error;
    }
    switch (row().native.leds) {
    case LedDriver::None:
        return 0;
    case LedDriver::Pca9633: {
        std::uint8_t mode1 = 0;
        error = retried([&] { return pca9633_.read(Pca9633::kMode1, mode1); });
        // Only the PCA9633's sleep bit can report a power-up; with other LED chips, or none,
        // poweredUp stays false.
        poweredUp = error == 0 && (mode1 & Pca9633::kSleep) != 0;
        return error;
    }
    case LedDriver::Sgm31323:
        return retried([&] { return bus_.write(sgm31323_.address(), {}); });
    }
    return 0;
}

int NativeModule::showColour() {
    const unsigned outputs = outputsFor(colour_);
    switch (row().native.leds) {
    case LedDriver::None:
        return 0;
    case LedDriver::Pca9633:
        return retried([&] { return pca9633_.write(Pca9633::kLedOut, Pca9633::ledOut(outputs)); });
    case LedDriver::Sgm31323:
        return retried([&] { return sgm31323_.write(Sgm31323::kChannels, Sgm31323::channels(outputs)); });
    }
    return 0;
}

int NativeModule::configure(std::uint8_t) {
    switch (row().native.leds) {
    case LedDriver::None:
        return 0;
    case LedDriver::Pca9633:
        if (const int error = retried([&] { return pca9633_.write(Pca9633::kMode1, Pca9633::kAwake); })) {
            return error;
        }
        break;
    case LedDriver::Sgm31323:
        // The three current registers are written before showColour() switches channels on.
        for (std::uint8_t output = 0; output < 3; ++output) {
            const auto reg = static_cast<std::uint8_t>(Sgm31323::kFirstCurrent + output);
            if (const int error = retried([&] { return sgm31323_.write(reg, Sgm31323::kCurrent); })) {
                return error;
            }
        }
        break;
    }
    return showColour();
}

int NativeModule::lostConfiguration(bool &lost) {
    lost = false;
    if (row().native.leds != LedDriver::Pca9633) {
        return 0; // nothing to read: a NACK or the scrub tells
    }
    std::uint8_t mode1 = 0;
    if (const int error = pca9633_.read(Pca9633::kMode1, mode1)) {
        return error;
    }
    // Stricter than scrub(): here any difference in MODE1 counts as lost, while scrub() takes only
    // the sleep bit so and rewrites the rest.
    lost = mode1 != Pca9633::kAwake;
    return 0;
}

int NativeModule::scrub(std::uint8_t idle, bool &lost) {
    lost = false;
    if (row().native.leds != LedDriver::Pca9633) {
        return configure(idle); // nothing to read back: all written again
    }
    // Read back, and only what differs written: a reset that falls between
    // the read and a write must still show to the next check.
    std::uint8_t mode1 = 0, ledOut = 0;
    if (const int error = retried([&] { return pca9633_.read(Pca9633::kMode1, mode1); })) {
        return error;
    }
    if ((mode1 & Pca9633::kSleep) != 0) {
        lost = true; // its power-on state: the module was power-cycled
        return 0;
    }
    if (mode1 != Pca9633::kAwake) {
        if (const int error = retried([&] { return pca9633_.write(Pca9633::kMode1, Pca9633::kAwake); })) {
            return error;
        }
    }
    if (const int error = retried([&] { return pca9633_.read(Pca9633::kLedOut, ledOut); })) {
        return error;
    }
    // Compared with what colour_ calls for, so a matching register causes no write.
    return ledOut == Pca9633::ledOut(outputsFor(colour_)) ? 0 : showColour();
}

const BackpackRow *nativeModuleAt(I2cBus &bus, std::uint16_t address) {
    for (const BackpackRow &row : periphtables::kBackpacks) {
        if (!row.isNative() || row.native.leds == LedDriver::None ||
            std::find(row.addresses.begin(), row.addresses.end(), address) == row.addresses.end()) {
            continue;
        }
        // Both the LED chip and the display must acknowledge, which is why rows without an LED
        // chip are skipped. Any bus error counts as absent, and the first matching row wins.
        if (bus.write(row.native.ledAddress, {}) == 0 && bus.write(address, {}) == 0) {
            return &row;
        }
    }
    return nullptr;
}

int NativeModule::showSideLeds(unsigned colour, bool send) {
    // Stored even when nothing is sent or the write fails, so the next configure() uses the new
    // colour.
    colour_ = colour;
    return send ? showColour() : 0;
}

} // namespace periph
