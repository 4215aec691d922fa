// SPDX-License-Identifier: MIT
// MCP23008: one 8-bit port behind eleven registers, reached through a
// register pointer that runs on after each byte unless IOCON's SEQOP is
// set. Results are 0 or an errno.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "bus/i2c_bus.h"

namespace periph {

class Mcp23008 {
public:
    enum class Register : std::uint8_t {
        Iodir = 0x00,
        Ipol = 0x01,
        Gpinten = 0x02,
        Iocon = 0x05,
        Gppu = 0x06,
        Gpio = 0x09,
        Olat = 0x0A,
    };
    // IOCON's SEQOP bit: the pointer stays on the register it was set to.
    static constexpr std::uint8_t kIoconSeqop = 0x20;
    // IODIR at power-on: every pin an input.
    static constexpr std::uint8_t kPowerOnIodir = 0xFF;
    // The most values one stream() takes.
    static constexpr std::size_t kMaxStream = 160;

    Mcp23008(I2cBus &bus, std::uint16_t address) : bus_(bus), address_(address) {}

    int write(Register reg, std::uint8_t value);
    int read(Register reg, std::uint8_t &value);
    // The register's address, then the values, in one transaction: with
    // SEQOP set they all go to that register.
    int stream(Register reg, std::span<const std::uint8_t> values);
    std::uint16_t address() const { return address_; }

private:
    I2cBus &bus_;
    std::uint16_t address_;
    std::array<std::uint8_t, 1 + kMaxStream> frame_{};
};

} // namespace periph
