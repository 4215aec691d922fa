// SPDX-License-Identifier: MIT
// The I2C port expander between the bus and the display. Each chip frames
// its own transactions from plain port values. Results are 0 or an errno.
#pragma once

#include <cstdint>
#include <span>

namespace periph {

class PortExpander {
public:
    virtual ~PortExpander() = default;

    // Finds the chip and tells whether it is still in its power-on state
    // (so the display may just have had power too), changing no pin: the
    // caller can give the display its power-on time before the first edge.
    virtual int findPowerOnState(bool &poweredUp) = 0;
    // Then brings the chip into the configuration the driver uses, the
    // display's port at `idle`, each transfer retried. No step drives the
    // LEDs or RS, RW and E to other levels than `idle` holds, whatever
    // state the chip was left in.
    virtual int configure(std::uint8_t idle) = 0;

    // Puts the values on the display's port in turn, in as few transactions
    // as the chip allows (at most PortStream::kCapacity values).
    virtual int writePort(std::span<const std::uint8_t> values) = 0;

    // Tells whether the chip has been through a power cycle since
    // configure(), from state that nothing the driver writes afterwards can
    // give back by accident.
    virtual int lostConfiguration(bool &lost) = 0;

    // Whether the display's port can be read back, so the controller can be
    // read (RW wired, the data lines readable without a change of direction).
    virtual bool readsDisplay() const = 0;
    // Reads the display port's pins once.
    virtual int readPins(std::uint8_t &pins) = 0;

    // The levels of LEDs on a port that does not carry the display (a
    // two-port chip's other port): kept for configure(), and written now
    // when `send`. Nothing to do on a chip without such LEDs.
    virtual int setSideLeds(std::uint8_t levels, bool send) {
        (void)levels;
        (void)send;
        return 0;
    }

    virtual std::uint16_t address() const = 0;
};

// The first latch value for display pins that were inputs (which the
// display sees high): everything high but E, the LEDs as `idle` has them.
// As the pins become outputs E then falls alone, a harmless read cycle
// where RW is wired; RS and RW never change with E falling. Where some
// pins may be outputs already (a chip in an unknown state), `pins` are
// their levels as read, which they then keep.
constexpr std::uint8_t leavingInputs(std::uint8_t e, std::uint8_t leds, std::uint8_t idle, std::uint8_t pins = 0xFF) {
    return static_cast<std::uint8_t>((pins & ~e & ~leds) | (idle & leds));
}

// Keys to ground on the expander, read together.
class KeyInput {
public:
    virtual ~KeyInput() = default;
    // Key levels in bits 0.. in the backpack row's order, 0 = pressed.
    // `unconfigured` tells that the read found the chip not in the driver's
    // configuration (its reset state after a power cycle, say): then
    // `levels` is not set.
    virtual int readKeys(std::uint8_t &levels, bool &unconfigured) = 0;
};

} // namespace periph
