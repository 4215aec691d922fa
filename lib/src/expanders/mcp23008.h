// SPDX-License-Identifier: MIT
// MCP23008 backpack: the chip's one port carries the display and its
// backlight. The driver turns SEQOP on, so the address pointer stays where
// it was set and port values stream into OLAT.
#pragma once

#include <array>

#include "port/backpack.h"
#include "port/hd44780.h"
#include "bus/i2c_bus.h"
#include "expanders/port_expander.h"

namespace periph {

class Mcp23008 final : public PortExpander {
public:
    Mcp23008(I2cBus &bus, const BackpackRow &row, std::uint16_t address)
        : bus_(bus), address_(address), e_(portWiring(row).e), leds_(ledMask(row, periphtables::kPortA)),
          iodir_(spareInput(row)) {}
    int findPowerOnState(bool &poweredUp) override;
    int configure(std::uint8_t idle) override;
    int writePort(std::span<const std::uint8_t> values) override;
    int lostConfiguration(bool &lost) override;
    // RW is tied low on the backpack: the display is driven on timing alone.
    bool readsDisplay() const override { return false; }
    int readPins(std::uint8_t &pins) override;
    std::uint16_t address() const override { return address_; }

private:
    // The direction the driver sets: the display's and LEDs' pins outputs,
    // one spare pin an input. No port value can make IODIR read this (every
    // one holds 0 at that pin), and a reset makes it 0xFF, so IODIR tells a
    // reset even after a multi-byte write that SEQOP, cleared by the reset,
    // let run on into IODIR and IOCON.
    static std::uint8_t spareInput(const BackpackRow &row);
    int write(std::uint8_t reg, std::uint8_t value);
    int readIodir(std::uint8_t &iodir);

    I2cBus &bus_;
    std::uint16_t address_;
    std::uint8_t e_, leds_, iodir_;
    std::array<std::uint8_t, 1 + PortStream::kCapacity> frame_{}; // OLAT's address, then the values
};

} // namespace periph
