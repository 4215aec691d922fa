// SPDX-License-Identifier: MIT
// PCF8574 / PCF8574A backpack: the whole quasi-bidirectional port is the
// display's; a one-byte write sets it, a one-byte read returns its pins.
#pragma once

#include <span>

#include "port/hd44780.h"
#include "bus/i2c_bus.h"
#include "expanders/port_expander.h"

namespace periph {

class Pcf8574 final : public PortExpander {
public:
    // The chip is looked for at `addresses` in turn, the first that answers
    // a read (the span outlives the driver).
    Pcf8574(I2cBus &bus, const DisplayWiring &wiring, std::span<const std::uint16_t> addresses)
        : bus_(bus), wiring_(wiring), candidates_(addresses) {}
    int findPowerOnState(bool &poweredUp) override;
    int configure(std::uint8_t idle) override;
    int writePort(std::span<const std::uint8_t> values) override;
    int lostConfiguration(bool &lost) override;
    bool readsDisplay() const override { return wiring_.rw != 0; }
    int readPins(std::uint8_t &pins) override { return bus_.read(address_, {&pins, 1}); }
    std::uint16_t address() const override { return address_; } // 0 until found

private:
    int findAddress(std::uint8_t &port);
    int writeByte(std::uint8_t value);

    I2cBus &bus_;
    const DisplayWiring &wiring_;
    std::span<const std::uint16_t> candidates_;
    std::uint16_t address_ = 0;
    bool streams_ = true; // some makers' parts take one byte per transaction
    std::uint8_t foundPort_ = 0; // the pins as findPowerOnState() read them
};

} // namespace periph
