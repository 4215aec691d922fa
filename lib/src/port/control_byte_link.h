// SPDX-License-Identifier: MIT
// The control-byte link: a controller that speaks I2C itself takes a
// control byte (Co in bit 7, RS in bit 6) before its bytes. Co = 1: one
// byte follows, then another control byte; Co = 0: every byte up to the
// stop is of that RS. What was gathered goes out as runs of instructions
// each followed by its data, one transaction a run: the instructions with
// a control byte each and the data in one stream, or, for instructions
// alone, one stream of them. Nothing is read: these controllers are
// write-only, and a read of one may hold the bus.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "bus/i2c_bus.h"
#include "port/instruction_link.h"

namespace periph {

class ControlByteLink final : public InstructionLink {
public:
    static constexpr std::uint8_t kContinues = 0x80; // Co
    static constexpr std::uint8_t kData = 0x40;      // RS
    // Bytes gathered before a flush, at most (a transaction of about 16 ms
    // at 100 kHz).
    static constexpr std::size_t kCapacity = 160;

    // `functionSet`: the controller's, whole bytes with the display's lines.
    // `address`: where its module found it (it may be found again elsewhere).
    ControlByteLink(I2cBus &bus, const std::uint16_t &address, std::uint8_t functionSet)
        : bus_(bus), address_(address), functionSet_(functionSet) {}

    void command(std::uint8_t instruction) override { gather(false, instruction); }
    void data(std::uint8_t value) override { gather(true, value); }
    bool continuesRuns() const override { return true; }
    bool roomForRun() const override;
    // Each run is sent again as it is where it fails: every run the
    // sequencer gathers begins with an instruction that sets where its data
    // lands (an address), or is whole instructions alone, but for a first
    // run of data alone, which goes on where the counter was (`counter`):
    // sent again, it sets the counter there first.
    Status flush(Step step, std::optional<std::uint8_t> counter) override;
    void discard() override { size_ = 0; }
    bool empty() const override { return size_ == 0; }
    // Whole bytes: one function set puts it in step.
    Status functionSets(bool longPowered) override;
    std::uint8_t functionSet() const override { return functionSet_; }

    bool readsController() const override { return false; }
    Status readBusy(std::optional<std::uint8_t> counter, bool thenInitialised, bool &busy) override;
    Status readCounter(std::optional<std::uint8_t> counter, std::uint8_t &value) override;
    Status readData(std::uint8_t &value) override;

private:
    struct Gathered {
        bool rs;
        std::uint8_t value;
    };
    void gather(bool rs, std::uint8_t value);
    // The transaction of the run `items[first, end)`: its bytes in `out`.
    std::size_t frame(std::size_t first, std::size_t end, std::array<std::uint8_t, 2 * kCapacity + 1> &out) const;

    I2cBus &bus_;
    const std::uint16_t &address_;
    std::uint8_t functionSet_;
    std::array<Gathered, kCapacity> items_{};
    std::size_t size_ = 0;
};

} // namespace periph
