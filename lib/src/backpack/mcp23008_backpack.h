// SPDX-License-Identifier: MIT
// A backpack on an MCP23008: the chip's one port carries the display and
// its backlight. SEQOP holds the register pointer on OLAT, so port values
// stream into it.
#pragma once

#include "backpack/backpack.h"
#include "expanders/mcp23008.h"

namespace periph {

class Mcp23008Backpack final : public Backpack, public DisplayPort {
public:
    Mcp23008Backpack(I2cBus &bus, const BackpackRow &row, std::uint16_t address)
        : Backpack(row), chip_(bus, address), leds_(ledMask(row, periphtables::kPortA)), iodir_(spareInput(row)) {}
    DisplayPort *port() override { return this; }
    int findPowerOnState(bool &poweredUp) override;
    int configure(std::uint8_t idle) override;
    int lostConfiguration(bool &lost) override;
    int scrub(std::uint8_t idle, bool &lost) override;
    int writePort(std::span<const std::uint8_t> values) override {
        return chip_.stream(Mcp23008::Register::Olat, values);
    }
    // Where RW is tied low (the common board) the display is driven on
    // timing alone; reading the port would need the data pins turned into
    // inputs and back, so it is never read.
    bool readsDisplay() const override { return false; }
    int readPins(std::uint8_t &pins) override;
    int letEnableFall(std::uint8_t e) override;
    std::uint16_t address() const override { return chip_.address(); }

private:
    // The direction the driver sets: the display's and LEDs' pins outputs,
    // one spare pin an input. No port value can make IODIR read this (every
    // one holds 0 at that pin), and a reset makes it 0xFF, so IODIR tells a
    // reset even after a multi-byte write that SEQOP, cleared by the reset,
    // let run on into IODIR and IOCON.
    static std::uint8_t spareInput(const BackpackRow &row);

    Mcp23008 chip_;
    std::uint8_t leds_, iodir_;
    bool allInputs_ = false; // findPowerOnState() just read the display's port all inputs
};

static_assert(PortStream::kCapacity <= Mcp23008::kMaxStream, "a whole port stream fits one transaction");

} // namespace periph
