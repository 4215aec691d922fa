// SPDX-License-Identifier: MIT
// MCP23017: two 8-bit ports, A and B, behind 22 registers in one of two
// banks (IOCON's BANK bit picks the register addresses), reached through a
// pointer that SEQOP can hold on one register. The driver runs the chip in
// bank 1 with SEQOP. Results are 0 or an errno.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "bus/i2c_bus.h"

namespace periph {

// The registers, typed per bank, so that an address of one bank cannot be
// used in the other.
enum class Mcp23017Bank0 : std::uint8_t { GpintenB = 0x05, IoconMirror = 0x0B };
enum class Mcp23017Bank1 : std::uint8_t {
    IodirA = 0x00,
    IpolA = 0x01,
    Iocon = 0x05,
    GppuA = 0x06,
    GpioA = 0x09,
    OlatA = 0x0A,
    IodirB = 0x10,
    GpioB = 0x19,
    OlatB = 0x1A,
};

class Mcp23017 {
public:
    // IOCON as the driver sets it: bank 1, SEQOP.
    static constexpr std::uint8_t kIoconInUse = 0x80 | 0x20;
    // IODIR at power-on: every pin an input.
    static constexpr std::uint8_t kPowerOnIodir = 0xFF;
    // The most values one stream() takes.
    static constexpr std::size_t kMaxStream = 160;

    Mcp23017(I2cBus &bus, std::uint16_t address) : bus_(bus), address_(address) {}

    // Into bank 1 with SEQOP from either bank, writing no output latch.
    int intoBank1();
    int write(Mcp23017Bank1 reg, std::uint8_t value);
    int read(Mcp23017Bank1 reg, std::uint8_t &value);
    // The register's address, then the values, in one transaction.
    int stream(Mcp23017Bank1 reg, std::span<const std::uint8_t> values);
    // A one-byte read with no register address: SEQOP leaves the pointer
    // on the register last read, so this costs 2 bytes on the bus. A read
    // that fails moves no pointer.
    int readAgain(std::uint8_t &value) { return bus_.read(address_, {&value, 1}); }
    // Whether the pointer is known to rest on `reg` (it was read or
    // streamed into last).
    bool pointerOn(Mcp23017Bank1 reg) const { return pointerKnown_ && pointer_ == reg; }
    // Another client, or a reset, may have moved it.
    void forgetPointer() { pointerKnown_ = false; }
    std::uint16_t address() const { return address_; }

private:
    int write(Mcp23017Bank0 reg, std::uint8_t value);
    int writeRaw(std::uint8_t reg, std::uint8_t value);

    I2cBus &bus_;
    std::uint16_t address_;
    Mcp23017Bank1 pointer_ = Mcp23017Bank1::IodirA;
    bool pointerKnown_ = false;
    std::array<std::uint8_t, 1 + kMaxStream> frame_{};
};

} // namespace periph
