// SPDX-License-Identifier: MIT
// A backpack on a PCF8574: the whole quasi-bidirectional port is the
// display's and its backlight's.
#pragma once

#include <span>

#include "backpack/backpack.h"
#include "expanders/pcf8574.h"

namespace periph {

class Pcf8574Backpack final : public Backpack, public DisplayPort {
public:
    // The chip is looked for at `addresses` in turn, the first that answers
    // a read (the span outlives the driver).
    Pcf8574Backpack(I2cBus &bus, const BackpackRow &row, std::span<const std::uint16_t> addresses)
        : Backpack(row), chip_(bus), candidates_(addresses) {}
    DisplayPort *port() override { return this; }
    int findPowerOnState(bool &poweredUp) override;
    int configure(std::uint8_t idle) override;
    int lostConfiguration(bool &lost) override;
    int scrub(std::uint8_t idle, bool &lost) override;
    int writePort(std::span<const std::uint8_t> values) override { return chip_.writePort(values); }
    bool readsDisplay() const override { return bits().rw != 0; }
    int readPins(std::uint8_t &pins) override { return chip_.readPins(pins); }
    int letEnableFall(std::uint8_t e) override;
    std::uint16_t address() const override { return chip_.address(); }

private:
    // The driver never leaves E high: pins read with E high are the chip's
    // power-on state (whatever a controller in a read cycle drives on the
    // data lines meanwhile).
    bool showsReset(std::uint8_t pins) const { return (pins & bits().e) != 0; }

    Pcf8574 chip_;
    std::span<const std::uint16_t> candidates_;
    std::uint8_t foundPort_ = 0; // the pins as findPowerOnState() read them
};

} // namespace periph
