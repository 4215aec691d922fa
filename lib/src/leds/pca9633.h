// SPDX-License-Identifier: MIT
// The PCA9633 (and PCA9632) LED driver: four outputs, each off, fully on,
// or on its PWM, in LEDOUT. The first byte of a write is the register
// pointer. Results are 0 or an errno.
#pragma once

#include <cstdint>

#include "bus/i2c_bus.h"
#include "leds/output_fields.h"

namespace periph {

class Pca9633 {
public:
    static constexpr std::uint8_t kMode1 = 0x00;
    static constexpr std::uint8_t kLedOut = 0x08;
    // MODE1 as the chip powers up: SLEEP (its oscillator stopped) and
    // ALLCALL set; the driver leaves it 0 (awake, not on the All-Call
    // address), which nothing but a reset turns back.
    static constexpr std::uint8_t kSleep = 0x10;
    static constexpr std::uint8_t kAwake = 0x00;
    // LEDOUT's two bits of an output: fully on.
    static constexpr std::uint8_t kFullyOn = 0x1;

    Pca9633(I2cBus &bus, std::uint16_t address) : bus_(bus), address_(address) {}

    int write(std::uint8_t reg, std::uint8_t value);
    int read(std::uint8_t reg, std::uint8_t &value);
    // LEDOUT with output `n` fully on where bit n of `on` is set, else off.
    static constexpr std::uint8_t ledOut(unsigned on) { return outputFields(on, 4, kFullyOn); }
    std::uint16_t address() const { return address_; }

private:
    I2cBus &bus_;
    std::uint16_t address_;
};

} // namespace periph
