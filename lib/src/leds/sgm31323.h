// SPDX-License-Identifier: MIT
// The SGM31323 three-channel LED driver (a KTD2026-type register map): a
// current register per output and a channel register with two bits an
// output (00 off, 01 on). Written only: no source documents its reads.
// Results are 0 or an errno.
#pragma once

#include <cstdint>

#include "bus/i2c_bus.h"
#include "leds/output_fields.h"

namespace periph {

class Sgm31323 {
public:
    static constexpr std::uint8_t kChannels = 0x04;
    static constexpr std::uint8_t kFirstCurrent = 0x06; // outputs 1..3: 0x06..0x08
    // About 10 mA, the part's usual setting (at most 0xBF, 24 mA).
    static constexpr std::uint8_t kCurrent = 0x4F;
    static constexpr std::uint8_t kOn = 0x1;

    Sgm31323(I2cBus &bus, std::uint16_t address) : bus_(bus), address_(address) {}

    int write(std::uint8_t reg, std::uint8_t value);
    // The channel register with output `n` on where bit n of `on` is set.
    static constexpr std::uint8_t channels(unsigned on) { return outputFields(on, 3, kOn); }
    std::uint16_t address() const { return address_; }

private:
    I2cBus &bus_;
    std::uint16_t address_;
};

} // namespace periph
