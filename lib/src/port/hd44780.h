// SPDX-License-Identifier: MIT
// HD44780 instruction encoding for a controller wired in 4-bit mode behind
// an 8-bit port expander: the port values that clock nibbles in.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>


namespace periph {

// Which bit of the port drives which display pin, as a mask (rw 0: RW is
// tied low, the display cannot be read).
struct DisplayPortBits {
    std::uint8_t rs, rw, e;
    std::array<std::uint8_t, 4> data; // D4..D7

    // D4..D7 as the port read them, in bits 0..3.
    constexpr std::uint8_t nibbleOf(std::uint8_t port) const {
        std::uint8_t nibble = 0;
        for (int bit = 0; bit < 4; ++bit) {
            if (port & data[static_cast<std::size_t>(bit)]) {
                nibble |= static_cast<std::uint8_t>(1u << bit);
            }
        }
        return nibble;
    }
};

namespace hd44780 {

inline constexpr std::uint8_t kClearDisplay = 0x01;
inline constexpr std::uint8_t kEntryModeIncrement = 0x06;    // entry mode set, I/D = 1, S = 0
inline constexpr std::uint8_t kDisplayOff = 0x08;            // display control, D = C = B = 0
inline constexpr std::uint8_t kDisplayOn = 0x0C;             // display control, D = 1
inline constexpr std::uint8_t kCursorOn = 0x02;              // display control C: the underline cursor
inline constexpr std::uint8_t kCursorBlink = 0x01;           // display control B: the blinking block
inline constexpr std::uint8_t kFunctionSet8Bit = 0x3;        // high nibble of 0x30
inline constexpr std::uint8_t kFunctionSet4Bit = 0x2;        // high nibble of 0x20
inline constexpr std::uint8_t kFunctionSet4Bit2Lines = 0x28; // DL = 0, N = 1, F = 0 (5x8)
inline constexpr std::uint8_t kFunctionSet4Bit1Line = 0x20;  // DL = 0, N = 0, F = 0
inline constexpr std::uint8_t kSetDdramAddress = 0x80;
inline constexpr std::uint8_t kSetCgramAddress = 0x40;
inline constexpr std::uint8_t kReturnHome = 0x02;
inline constexpr std::uint8_t kCursorRight = 0x14; // cursor or display shift: S/C = 0, R/L = 1

} // namespace hd44780

// The levels the port holds between transfers, carried from one stream to
// the next: RS must be settled before E rises whenever it changes. The
// port's other pins (LEDs) hold `steady` in every value.
struct PortState {
    bool rs = false;
    std::uint8_t steady = 0;
    // False after a transfer that failed part-way: what RS holds is not
    // known, so the next nibble sets it up with a byte of its own.
    bool rsKnown = true;
};

// Port values for one bus transaction, in a fixed buffer.
class PortStream {
public:
    static constexpr std::size_t kCapacity = 160;
    // The most characters a run of text sends after one address command.
    static constexpr std::size_t kRunCells = 20;
    // Worst case of one run: settle, address command (two instructions at
    // most), settle, the characters.
    static constexpr std::size_t kLongestRun = 1 + 8 + 1 + 4 * kRunCells;

    PortStream(const DisplayPortBits &wiring, PortState &state)
        : wiring_(wiring), state_(state), startRs_(state.rs) {}

    // A whole instruction or character: two nibbles, high first.
    void command(std::uint8_t instruction) { byte(instruction, false); }
    void data(std::uint8_t character) { byte(character, true); }
    // A single nibble, for the initialisation sequence.
    void nibble(std::uint8_t value, bool rs);
    // The port at rest (E low) with the current RS and backlight.
    void idle();
    // A read cycle of the busy flag and address counter: RW high with E low
    // (which also ends a read cycle in progress), then E high, with the
    // data lines released so the controller can drive them.
    void beginStatusRead() { beginRead(false); }
    // The same for a read of the DDRAM or CGRAM byte at the counter (RS high).
    void beginDataRead() { beginRead(true); }
    // Ends a read cycle: E falls with RW still high, then the port at rest.
    void endRead();
    // The port at rest with RS at `rs`, set up now (where it was not known,
    // or was otherwise).
    void settle(bool rs);
    // RS as the stream found it: its first value sets it up only where it
    // changes.
    bool startRs() const { return startRs_; }

    std::size_t size() const { return size_; }
    std::size_t room() const { return kCapacity - size_; }
    bool empty() const { return size_ == 0; }
    // Empty again, to be filled from the port's levels now.
    void reset() {
        size_ = 0;
        startRs_ = state_.rs;
    }
    std::span<const std::uint8_t> bytes() const { return {buffer_.data(), size_}; }

private:
    void byte(std::uint8_t value, bool rs) {
        nibble(static_cast<std::uint8_t>(value >> 4), rs);
        nibble(static_cast<std::uint8_t>(value & 0x0F), rs);
    }
    std::uint8_t level(std::uint8_t nibbleValue, bool rs, bool e) const;
    std::uint8_t released(bool rs) const;
    void beginRead(bool rs);
    void push(std::uint8_t value) { buffer_[size_++] = value; }

    const DisplayPortBits &wiring_;
    PortState &state_;
    std::array<std::uint8_t, kCapacity> buffer_{};
    std::size_t size_ = 0;
    bool startRs_;
};

} // namespace periph
