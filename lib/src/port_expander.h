// SPDX-License-Identifier: MIT
// The I2C port expander between the bus and the display: it puts streams of
// port values on the display's pins and, where it has them, reads keys.
// Results are 0 or an errno.
#pragma once

#include <cstdint>

#include "display_addresses.h"
#include "hd44780.h"
#include "i2c_bus.h"

namespace periph {

class PortExpander {
public:
    virtual ~PortExpander() = default;

    // Finds the chip and brings it into the configuration the driver uses.
    // `poweredUp` tells whether it was still in its power-on state.
    virtual int configure(std::uint8_t idleLevel, bool &poweredUp) = 0;

    // Sends the stream in as few transactions as the chip allows.
    virtual int writePort(PortStream &stream) = 0;

    // Tells whether the chip has been through a power cycle since configure().
    virtual int lostConfiguration(bool &lost) = 0;

    // Key levels in bits 0..4, 0 = pressed; ENOTSUP on chips without keys.
    virtual int readKeys(std::uint8_t &levels) = 0;

    virtual std::uint16_t address() const = 0;
};

// PCF8574 / PCF8574A backpack: the whole port is the display's.
class Pcf8574 final : public PortExpander {
public:
    explicit Pcf8574(I2cBus &bus) : bus_(bus) {}
    int configure(std::uint8_t idleLevel, bool &poweredUp) override;
    int writePort(PortStream &stream) override;
    int lostConfiguration(bool &lost) override;
    int readKeys(std::uint8_t &) override;
    std::uint16_t address() const override { return address_; }
    bool streams() const { return streams_; }

private:
    int findAddress(std::uint8_t &port);

    I2cBus &bus_;
    std::uint16_t address_ = 0;
    bool streams_ = true; // some makers' parts take one byte per transaction
};

// MCP23017: port B drives the display, port A bits 0..4 are the keys.
class Mcp23017 final : public PortExpander {
public:
    explicit Mcp23017(I2cBus &bus) : bus_(bus) {}
    int configure(std::uint8_t idleLevel, bool &poweredUp) override;
    int writePort(PortStream &stream) override;
    int lostConfiguration(bool &lost) override;
    int readKeys(std::uint8_t &levels) override;
    std::uint16_t address() const override { return kAddress; }

    static constexpr std::uint16_t kAddress = kKeysDisplayAddresses[0];

private:
    int writeRegister(std::uint8_t reg, std::uint8_t value);
    int readRegister(std::uint8_t reg, std::uint8_t &value);

    I2cBus &bus_;
};

} // namespace periph
