// SPDX-License-Identifier: MIT
// PCF8574 / PCF8574A: one quasi-bidirectional 8-bit port and no registers.
// A write sets the port to each byte in turn, a read returns the pins.
// Results are 0 or an errno.
#pragma once

#include <cstdint>
#include <span>

#include "bus/i2c_bus.h"

namespace periph {

class Pcf8574 {
public:
    // Every pin is high at power-on.
    static constexpr std::uint8_t kPowerOnPort = 0xFF;

    explicit Pcf8574(I2cBus &bus) : bus_(bus) {}

    // Settles on the first of `candidates` that answers a read (each tried
    // a few times), and gives the pins that read showed.
    int find(std::span<const std::uint16_t> candidates, std::uint8_t &pins);
    std::uint16_t address() const { return address_; } // 0 until found

    int readPins(std::uint8_t &pins) { return bus_.read(address_, {&pins, 1}); }
    // The values in turn: in one transaction where the part takes more
    // than one byte, else one transaction each.
    int writePort(std::span<const std::uint8_t> values);
    // Some makers' parts apply only the first byte of a write: writes
    // `values` in one transaction and learns from the pins whether the part
    // holds the last or only the first, which must differ. Each must be a
    // harmless level for whatever the port drives.
    int learnStreaming(std::span<const std::uint8_t> values);
    bool streams() const { return streams_; }

private:
    I2cBus &bus_;
    std::uint16_t address_ = 0;
    bool streams_ = true;
};

} // namespace periph
