// SPDX-License-Identifier: MIT
// A backpack: an expander chip wired as its row of the backpack table says,
// or the module around a controller that speaks I2C itself. It gives the
// display what it needs and no more: the port that carries the display's
// pins (on an expander), the backlight's colour, the keys, and a way to
// tell that the chip lost its configuration. Results are 0 or an errno.
#pragma once

#include <cstdint>
#include <span>

#include "backpack/backpack_pins.h"
#include "port/display_port.h"
#include "port/hd44780.h"

namespace periph {

// Keys to ground on the expander, read together.
class KeyReader {
public:
    virtual ~KeyReader() = default;
    // Key levels in bits 0.. in the backpack row's order, 0 = pressed.
    // `unconfigured` tells that the read found the chip not in the driver's
    // configuration (its reset state after a power cycle, say): then
    // `levels` is not set.
    virtual int readKeys(std::uint8_t &levels, bool &unconfigured) = 0;
};

class Backpack {
public:
    explicit Backpack(const BackpackRow &row) : row_(row), bits_(portBits(row)) {}
    virtual ~Backpack() = default;

    const BackpackRow &row() const { return row_; }
    // The port that carries the display's pins, on an expander; none on a
    // module whose controller speaks I2C itself.
    virtual DisplayPort *port() { return nullptr; }
    // The display's pins as bits of its port.
    const DisplayPortBits &bits() const { return bits_; }

    // Finds the chip and tells whether it is still in its power-on state
    // (so the display may just have had power too), changing no pin: the
    // caller can give the display its power-on time before the first edge.
    virtual int findPowerOnState(bool &poweredUp) = 0;
    // Then brings the chip into the configuration the driver uses, the
    // display's port at `idle`, each transfer retried. No step drives the
    // LEDs or RS, RW and E to other levels than `idle` holds, whatever
    // state the chip was left in.
    virtual int configure(std::uint8_t idle) = 0;
    // Tells whether the chip has been through a power cycle since
    // configure(), from state that nothing the driver writes afterwards can
    // give back by accident.
    virtual int lostConfiguration(bool &lost) = 0;
    // The scrub's slice of the chip: every register the driver set read
    // back, and any that noise changed written again (the display's port
    // at `idle` where its LEDs read otherwise). `lost`: what the chip holds
    // tells a reset (the registers the check reads at their power-on
    // values), or E high at rest; then nothing is written.
    virtual int scrub(std::uint8_t idle, bool &lost) = 0;

    // The levels of the LED pins on the display's port that show `colour`
    // (bits 1 red, 2 green, 4 blue; one LED is lit by any colour but 0).
    std::uint8_t displayLeds(unsigned colour) const { return ledLevels(row_, displayPort(row_), colour); }
    // The colour on LEDs of the other port (a two-port chip's): kept for
    // configure(), and written now when `send`. Nothing to do where no LED
    // is there.
    virtual int showSideLeds(unsigned colour, bool send) {
        (void)colour;
        (void)send;
        return 0;
    }

    // Whether findPowerOnState() can tell that the display just had power
    // (an expander's power-on state, a backlight chip's); where it cannot,
    // and the controller cannot be read either, every bring-back gives the
    // controller its power-on time.
    virtual bool tellsPowerUp() const { return true; }

    // Whether the next configure() reads the controller's busy flag on the
    // way, so that only a controller still in its power-on reset waits for
    // it to end (valid after findPowerOnState()); and, once it has, whether
    // the flag read busy.
    virtual bool readsBusyInConfigure() const { return false; }
    virtual bool busyInConfigure() const { return true; }

    // The keys, on a backpack that has them.
    virtual KeyReader *keys() { return nullptr; }
    // The address the chip answers at (0 until found).
    virtual std::uint16_t address() const = 0;

private:
    const BackpackRow &row_;
    DisplayPortBits bits_;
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

// The levels an MCP port's pins drive the display with: outputs their latch,
// inputs high (the display's side pulls them up). From the latch and the
// direction, not from GPIO, which IPOL would invert where noise or a stream
// run on after a reset set it.
constexpr std::uint8_t driven(std::uint8_t latch, std::uint8_t iodir) {
    return static_cast<std::uint8_t>((latch & ~iodir) | iodir);
}

} // namespace periph
