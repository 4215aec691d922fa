// SPDX-License-Identifier: MIT
// What carries a character controller's instructions and data, and reads
// it back where it can: the seam between the sequencer, which knows what
// to send, and the way the bytes reach the controller (its pins on an
// expander's port, or a control byte of its own on I2C). Instructions and
// data are gathered and go out together at flush().
#pragma once

#include <cstdint>
#include <optional>

#include "support/status.h"

namespace periph {

class InstructionLink {
public:
    virtual ~InstructionLink() = default;

    // An instruction (RS low) or a data byte (RS high), gathered.
    virtual void command(std::uint8_t instruction) = 0;
    virtual void data(std::uint8_t value) = 0;
    // Set DDRAM address, gathered: one instruction, or what the link must
    // send instead to land the counter there.
    virtual void setAddress(std::uint8_t address) { command(static_cast<std::uint8_t>(0x80 | address)); }
    // Whether a run of text may go on from where the counter is, with no
    // set-address: the link sets the counter back to where flush() was told
    // it was before it sends again a transfer that failed.
    virtual bool continuesRuns() const { return false; }
    // Whether one more run of text (an address and kRunCells characters)
    // fits before a flush.
    virtual bool roomForRun() const = 0;
    // Sends what was gathered, tried again where the transfer fails. Where
    // the address counter was when it began (`counter`, when known) is
    // where a transfer cut short is mended back to before it is sent again.
    // What Step::Initialisation sends is not sent again: the sequence it
    // belongs to is begun again by whoever brings the display into step.
    virtual Status flush(Step step, std::optional<std::uint8_t> counter) = 0;
    // What was gathered, dropped unsent (a transfer before it failed).
    virtual void discard() = 0;
    // Whether nothing is gathered.
    virtual bool empty() const = 0;

    // The interface brought into step from any state it may be in, up to
    // the function set of the link's width and the display's lines, which
    // is left gathered. `longPowered`: the controller has not been reset
    // since it was last initialised (no power-on waits).
    virtual Status functionSets(bool longPowered) = 0;
    // That function set.
    virtual std::uint8_t functionSet() const = 0;

    // Whether the controller can be read back over the link.
    virtual bool readsController() const = 0;
    // Where it can: whether it is busy (its power-on reset, say), its
    // address counter, the byte at the counter (which moves it on).
    // `thenInitialised`: the initialisation follows, which brings the
    // interface into step from any state, so it may be left out of step;
    // and, where the flag reads clear, the end of the read may be left for
    // the initialisation's first transfer to carry.
    virtual Status readBusy(std::optional<std::uint8_t> counter, bool thenInitialised, bool &busy) = 0;
    virtual Status readCounter(std::optional<std::uint8_t> counter, std::uint8_t &value) = 0;
    virtual Status readData(std::uint8_t &value) = 0;
    // Whether a counter at `address` would read the same from a controller
    // out of step with the link, so that a check must first move it.
    virtual bool counterReadsAmbiguously(std::uint8_t address) const {
        (void)address;
        return false;
    }

    // The other pins of a port the display shares (its LEDs): their levels
    // in every value from now on, the port at rest with them (gathered),
    // and its value at rest. Nothing to do on a link of the controller's own.
    virtual void useSteady(std::uint8_t levels) { (void)levels; }
    virtual void idle() {}
    virtual std::uint8_t idleLevel() { return 0; }
};

} // namespace periph
