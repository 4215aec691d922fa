// SPDX-License-Identifier: MIT
// A backpack on an MCP23017: one port carries the display (port B on every
// row so far), the other the keys and, on the RGB plate, two of the LEDs.
// SEQOP holds the register pointer on the display port's OLAT, so port
// values stream into it.
#pragma once

#include "backpack/backpack.h"
#include "expanders/mcp23017.h"

namespace periph {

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
    // GPIOA: the pattern then tells GPIOA from every register that could
    // show a key not pressed.
    bool bareReads;

    static Mcp23017PortA of(const BackpackRow &row);
    // Whether GPIOA, where the pointer rests after a key read, may read
    // 0xFF (keys released, LEDs off): the other registers the driver reads
    // (IOCON, IODIRB) and OLATB (E low) never do.
    static bool mayReadAllHigh(const BackpackRow &row);
};

class Mcp23017Backpack final : public Backpack, public DisplayPort, public KeyReader {
public:
    Mcp23017Backpack(I2cBus &bus, const BackpackRow &row, std::uint16_t address);
    DisplayPort *port() override { return this; }
    int findPowerOnState(bool &poweredUp) override;
    int configure(std::uint8_t idle) override;
    int lostConfiguration(bool &lost) override;
    int scrub(std::uint8_t idle, bool &lost) override;
    int writePort(std::span<const std::uint8_t> values) override {
        return chip_.stream(Mcp23017Bank1::OlatB, values);
    }
    // Reading port B would need its data pins turned into inputs and back:
    // the registers a reset changes tell a power cycle instead.
    bool readsDisplay() const override { return false; }
    int readPins(std::uint8_t &) override;
    int letEnableFall(std::uint8_t e) override;
    int showSideLeds(unsigned colour, bool send) override;
    bool readsBusyInConfigure() const override { return allInputs_ && bits().rw != 0; }
    bool busyInConfigure() const override { return busy_; }
    KeyReader *keys() override { return row().keys.count > 0 ? this : nullptr; }
    std::uint16_t address() const override { return chip_.address(); }

    int readKeys(std::uint8_t &levels, bool &unconfigured) override;

private:
    // From port B all inputs to E low and RW high with D4..D7 still inputs,
    // one status read cycle, and then every pin an output at `idle`.
    int readBusyLeavingInputs(std::uint8_t idle);
    // Port B from any state to every pin an output at `idle`; `allInputs`
    // where it was just read so.
    int portBToOutputs(std::uint8_t idle, bool allInputs);
    // Port A's keys, LEDs and spare pins.
    int configurePortA();

    // The keys' levels (0 = pressed) from GPIOA, as IPOL had them read.
    std::uint8_t keyLevels(std::uint8_t gpioA) const {
        return static_cast<std::uint8_t>((gpioA ^ portA_.ipol) & portA_.keys);
    }

    Mcp23017 chip_;
    std::uint8_t portBLeds_; // the LED pins of port B
    Mcp23017PortA portA_;
    bool allInputs_ = false; // findPowerOnState() just read port B all inputs
    bool busy_ = true;       // the busy flag configure() read
};

static_assert(PortStream::kCapacity <= Mcp23017::kMaxStream, "a whole port stream fits one transaction");

} // namespace periph
