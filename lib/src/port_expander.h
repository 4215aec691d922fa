// SPDX-License-Identifier: MIT
// The I2C port expander between the bus and the display. Each frames its
// own transactions from plain port values. Results are 0 or an errno.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "display_addresses.h"
#include "hd44780.h"
#include "i2c_bus.h"

namespace periph {

class PortExpander {
public:
    virtual ~PortExpander() = default;

    // Finds the chip and brings it into the configuration the driver uses,
    // the display's port at `idle`, each transfer retried. `poweredUp`
    // tells whether the chip was still in its power-on state (so the
    // display may just have had power too). No step drives the backlight
    // or RS, RW and E to other levels than `idle` holds, whatever state
    // the chip was left in.
    virtual int configure(std::uint8_t idle, bool &poweredUp) = 0;

    // Puts the values on the display's port in turn, in as few transactions
    // as the chip allows (at most PortStream::kCapacity values).
    virtual int writePort(std::span<const std::uint8_t> values) = 0;

    // Tells whether the chip has been through a power cycle since configure().
    virtual int lostConfiguration(bool &lost) = 0;

    // Whether the display's port can be read back, so the controller can be
    // read (RW wired, the data lines readable without a change of direction).
    virtual bool readsDisplay() const = 0;
    // Reads the display port's pins once.
    virtual int readPins(std::uint8_t &pins) = 0;

    virtual std::uint16_t address() const = 0;
};

// PCF8574 / PCF8574A backpack: the whole port is the display's.
class Pcf8574 final : public PortExpander {
public:
    explicit Pcf8574(I2cBus &bus) : bus_(bus) {}
    int configure(std::uint8_t idle, bool &poweredUp) override;
    int writePort(std::span<const std::uint8_t> values) override;
    int lostConfiguration(bool &lost) override;
    bool readsDisplay() const override { return true; }
    int readPins(std::uint8_t &pins) override { return bus_.read(address_, {&pins, 1}); }
    std::uint16_t address() const override { return address_; }

private:
    int findAddress(std::uint8_t &port);
    int writeByte(std::uint8_t value);

    I2cBus &bus_;
    std::uint16_t address_ = 0;
    bool streams_ = true; // some makers' parts take one byte per transaction
};

// MCP23017 registers, typed per bank, so that an address of one bank cannot
// be used in the other.
enum class Mcp23017Bank0 : std::uint8_t { GpintenB = 0x05, IoconMirror = 0x0B };
enum class Mcp23017Bank1 : std::uint8_t {
    IodirA = 0x00,
    IpolA = 0x01,
    Iocon = 0x05,
    GppuA = 0x06,
    GpioA = 0x09,
    OlatA = 0x0A,
    IodirB = 0x10,
    OlatB = 0x1A,
};

// MCP23017: port B drives the display, port A bits 0..4 are the keys. The
// driver runs it in bank 1 with SEQOP, so the address pointer stays where
// it was set: port values stream into OLATB, and keys are read again from
// GPIOA with a bare one-byte read.
class Mcp23017 final : public PortExpander {
public:
    explicit Mcp23017(I2cBus &bus) : bus_(bus) {}
    int configure(std::uint8_t idle, bool &poweredUp) override;
    int writePort(std::span<const std::uint8_t> values) override;
    int lostConfiguration(bool &lost) override;
    // Reading port B would need its data pins turned into inputs and back:
    // the registers a reset changes tell a power cycle instead.
    bool readsDisplay() const override { return false; }
    int readPins(std::uint8_t &) override;
    std::uint16_t address() const override { return kAddress; }

    // Key levels in bits 0..4, 0 = pressed. `unconfigured` tells that the
    // read found the chip not in the driver's configuration (its reset
    // state after a power cycle, say): then `levels` is not set.
    int readKeys(std::uint8_t &levels, bool &unconfigured);

    static constexpr std::uint16_t kAddress = kKeysDisplayAddresses[0];

private:
    int intoBank1();
    int write(Mcp23017Bank0 reg, std::uint8_t value);
    int write(Mcp23017Bank1 reg, std::uint8_t value);
    int read(Mcp23017Bank1 reg, std::uint8_t &value);
    int writeRaw(std::uint8_t reg, std::uint8_t value);

    I2cBus &bus_;
    bool pointerOnGpioA_ = false; // a bare read then returns GPIOA
    std::array<std::uint8_t, 1 + PortStream::kCapacity> frame_{}; // OLATB's address, then the values
};

} // namespace periph
