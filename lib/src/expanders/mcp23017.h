// SPDX-License-Identifier: MIT
// MCP23017: port B carries the display, port A the keys (and, on the RGB
// plate, two of the LEDs). The driver runs it in bank 1 with SEQOP, so the
// address pointer stays where it was set: port values stream into OLATB.
#pragma once

#include <array>

#include "port/backpack.h"
#include "port/hd44780.h"
#include "bus/i2c_bus.h"
#include "expanders/port_expander.h"

namespace periph {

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

// How port A is set up: the keys as inputs pulled up, LEDs as outputs, and
// the spare pins in a pattern that a read of GPIOA must show (so a read
// that lands on another register, or on a chip reset meanwhile, is seen).
struct Mcp23017PortA {
    std::uint8_t iodir, ipol, gppu, olat;
    std::uint8_t keys;     // the key pins
    std::uint8_t leds;     // the LED pins
    std::uint8_t checked;  // the pins whose levels GPIOA must read as `pattern`
    std::uint8_t pattern;
    // Keys read again with a bare one-byte read while the pointer rests on
    // GPIOA: the pattern then tells GPIOA from every other register.
    bool bareReads;

    static Mcp23017PortA of(const BackpackRow &row);
};

class Mcp23017 final : public PortExpander, public KeyInput {
public:
    Mcp23017(I2cBus &bus, const BackpackRow &row, std::uint16_t address);
    int findPowerOnState(bool &poweredUp) override;
    int configure(std::uint8_t idle) override;
    int writePort(std::span<const std::uint8_t> values) override;
    int lostConfiguration(bool &lost) override;
    // Reading port B would need its data pins turned into inputs and back:
    // the registers a reset changes tell a power cycle instead.
    bool readsDisplay() const override { return false; }
    int readPins(std::uint8_t &) override;
    int setSideLeds(std::uint8_t levels, bool send) override;
    std::uint16_t address() const override { return address_; }

    int readKeys(std::uint8_t &levels, bool &unconfigured) override;

private:
    int intoBank1();
    int write(Mcp23017Bank0 reg, std::uint8_t value);
    int write(Mcp23017Bank1 reg, std::uint8_t value);
    int read(Mcp23017Bank1 reg, std::uint8_t &value);
    int writeRaw(std::uint8_t reg, std::uint8_t value);

    I2cBus &bus_;
    std::uint16_t address_;
    DisplayWiring wiring_;
    std::uint8_t portBLeds_; // the LED pins of port B
    Mcp23017PortA portA_;
    bool pointerOnGpioA_ = false; // a bare read then returns GPIOA
    std::array<std::uint8_t, 1 + PortStream::kCapacity> frame_{}; // OLATB's address, then the values
};

} // namespace periph
