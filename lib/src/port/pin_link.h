// SPDX-License-Identifier: MIT
// The expander-pin link: an HD44780 in 4-bit mode on a display port, each
// instruction two nibbles clocked in by E. What 4-bit mode asks of a link
// lives here: the function-set sequence that brings the controller into
// nibble step from any state, mending a stream cut short, never a nibble 2
// that a reset controller would take as "4-bit", and the nibble reads.
#pragma once

#include <cstdint>
#include <optional>

#include "port/display_port.h"
#include "port/hd44780.h"
#include "port/instruction_link.h"
#include "support/clock.h"

namespace periph {

class PinLink final : public InstructionLink {
public:
    // `twoLines`: the function set's N, the geometry's number of DDRAM lines.
    PinLink(DisplayPort &port, const DisplayPortBits &wiring, bool twoLines, const Clock &clock)
        : port_(port), wiring_(wiring), twoLines_(twoLines), clock_(clock), stream_(wiring, state_) {}

    void command(std::uint8_t instruction) override { stream_.command(instruction); }
    void data(std::uint8_t value) override { stream_.data(value); }
    // A reset controller is in 8-bit mode, where each nibble is a whole
    // instruction and a nibble 2 is "function set, 4-bit": that would put it
    // back in nibble step behind the driver's back, so no instruction but
    // the function sets has a nibble 2. An address with a low nibble 2 is
    // set one lower and the cursor moved right.
    void setAddress(std::uint8_t address) override;
    bool roomForRun() const override { return stream_.room() >= PortStream::kLongestRun; }
    // A stream that fails may have gone out in part, with E left high and
    // the controller half-way through an instruction: before it is sent
    // again, E falls alone and the controller is brought back into nibble
    // step (see recoverFromCut). One of Step::Initialisation is not sent
    // again: E falls alone, and it fails.
    Status flush(Step step, std::optional<std::uint8_t> counter) override;
    // What RS holds is then not known: the discarded nibbles set it up.
    void discard() override {
        stream_.reset();
        state_.rsKnown = false;
    }
    bool empty() const override { return stream_.empty(); }
    // Three 8-bit function sets bring the controller into step from any
    // state (8-bit, or 4-bit at either nibble), then the switch to 4-bit.
    // A controller long powered takes each in an instruction's time, less
    // than a nibble's bus time; out of nibble step, though, the first
    // nibble ends an instruction half sent, which may be return home.
    Status functionSets(bool longPowered) override;
    std::uint8_t functionSet() const override {
        return twoLines_ ? hd44780::kFunctionSet4Bit2Lines : hd44780::kFunctionSet4Bit1Line;
    }

    bool readsController() const override { return port_.readsDisplay(); }
    // In 8-bit mode, in 4-bit mode and out of nibble step alike, either
    // nibble read shows the busy flag. Before an initialisation one read
    // cycle does: a controller in its power-on reset is in 8-bit mode,
    // where every cycle shows the flag, and one out of nibble step (which
    // may show another bit) is not in its reset, so at worst it is given
    // a power-on time it did not need.
    Status readBusy(std::optional<std::uint8_t> counter, bool thenInitialised, bool &busy) override;
    // After a power cycle the controller is in 8-bit mode, where both nibble
    // reads return the upper half of the counter; out of nibble step it
    // reads its halves swapped. Either reads as another counter.
    Status readCounter(std::optional<std::uint8_t> counter, std::uint8_t &value) override;
    Status readData(std::uint8_t &value) override;
    // AC6..AC4 equal to AC2..AC0 (AC3 then being the busy flag): an 8-bit
    // controller's two identical nibble reads would give it too.
    bool counterReadsAmbiguously(std::uint8_t address) const override {
        return (address >> 4) == (address & 0x07);
    }

    void useSteady(std::uint8_t levels) override { state_.steady = levels; }
    void idle() override { stream_.idle(); }
    std::uint8_t idleLevel() override;

private:
    // What a stream cut short leaves is mended: E falls alone, on the
    // levels the port holds; the function-set sequence, with the waits of
    // an initialisation, puts the controller in nibble step again, its
    // first nibble completing any instruction half sent into one that only
    // moves the address counter (or returns home, whose time it is given);
    // the counter is set back where the stream found it. 0 or the errno of
    // the transfer that failed. (Read cycles cut short are mended so too:
    // the sequence also ends a read, and undoes the nibble it may have
    // taken.) RS is left as `rs`, where the stream to send again starts.
    int recoverFromCut(std::optional<std::uint8_t> counter, bool rs);
    // Two nibble reads of the status (`data` false) or of the byte at the
    // counter, high nibble first; and one of them, E left high.
    Status readCycles(bool data, std::optional<std::uint8_t> counter, std::uint8_t &high, std::uint8_t &low);
    Status readCycle(bool data, std::optional<std::uint8_t> counter, std::uint8_t &nibble);

    DisplayPort &port_;
    const DisplayPortBits &wiring_;
    bool twoLines_;
    const Clock &clock_;
    PortState state_;
    PortStream stream_;
};

} // namespace periph
