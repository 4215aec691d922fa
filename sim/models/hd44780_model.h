// SPDX-License-Identifier: MIT
// An HD44780 character controller as its datasheet describes it, seen from
// its pins: RS, RW, E and D4..D7 (D0..D3 unconnected, read as 0).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "display_geometries.h"
#include "model_time.h"

namespace periphsim {

struct Hd44780Pins {
    bool rs = false, rw = false, e = false;
    std::uint8_t data = 0; // D4..D7 in bits 0..3
    bool operator==(const Hd44780Pins &) const = default;
};

// A cell of the glass: its line and column.
struct CursorCell {
    int line;
    int column;
    bool operator==(const CursorCell &) const = default;
};

class Hd44780Model {
public:
    // Execution times at the nominal 270 kHz oscillator.
    static constexpr Micros kInstructionTime = 37;
    static constexpr Micros kDataWriteTime = 37 + 4;
    static constexpr Micros kClearHomeTime = 1520;
    static constexpr Micros kPowerOnSettle = 15'000; // after VCC reaches 4.5 V
    static constexpr Micros kFirstFunctionSetTime = 4'100;
    static constexpr Micros kSecondFunctionSetTime = 100;

    // Power applied at this time is long past: the controller is in its
    // reset state and ready, as on a board that has been on for a while.
    static constexpr Micros kPoweredLongAgo = -kPowerOnSettle;

    // The controller in its reset state, powered long ago.
    Hd44780Model(ViolationLog &violations, std::string name);

    // Power applied at `now` with the pins at `pins`: 8-bit interface,
    // display off, DDRAM blank, busy for the power-on settling time.
    void powerOn(Micros now, const Hd44780Pins &pins = {});
    // For a controller that takes whole bytes over a link of its own: its
    // power-on reset lasts `settle`, and its function sets take an
    // instruction's time (the first ones' longer waits are the 4-bit
    // interface's initialisation by instruction). Powered long ago again.
    void takeWholeBytes(Micros settle);
    // An instruction of a controller's own table, which only takes its
    // execution time here (checked against the one before, as any).
    void ownInstruction(Micros now, Micros time = kInstructionTime);
    // The pins took these levels at `now`. The cycle type is RW at E
    // rising; a write latches what D4..D7 hold through E falling.
    void setPins(const Hd44780Pins &pins, Micros now);
    // Noise on E: while `lose`, the next falling edge of a write cycle is
    // not seen, so nothing is latched and a 4-bit controller falls out of
    // nibble step.
    void loseNextEdge(bool lose) { loseEdge_ = lose; }

    // The instruction level, for a controller that takes whole bytes over a
    // link of its own (a control byte and then data, as native-I2C
    // controllers do) rather than over these pins: an instruction (RS 0) or
    // a data byte (RS 1) at `now`, held to the same execution times; and,
    // where the link can read, the busy flag and counter (RS 0) or the byte
    // at the counter (RS 1, which moves it on).
    void write(bool rs, std::uint8_t value, Micros now);
    std::uint8_t read(bool rs, Micros now);

    // During a read cycle (RW = 1, E high) the controller drives D4..D7:
    // the busy flag and address counter, or a DDRAM/CGRAM byte, a nibble at
    // a time in 4-bit mode.
    bool drivingData() const { return driving_; }
    std::uint8_t drivenData() const { return driven_; } // D4..D7 in bits 0..3
    bool busy(Micros now) const { return now < busyUntil_; }

    // What line `line` of a module of this geometry shows, a character a
    // column (display shift applied). In 1-line mode the controller drives
    // only the first 8 of its 16 common lines, so the lines a module takes
    // from DDRAM's second line stay blank.
    std::string visibleLine(const periphtables::DisplayGeometry &geometry, int line) const;
    // The same for a 16x2 module.
    std::string visibleLine(int line) const { return visibleLine(periphtables::k16x2, line); }
    bool displayOn() const { return displayOn_; }
    // The cell the cursor shows on (the address counter's, in DDRAM), when
    // the display is on with the cursor or the blinking block; none when it
    // is off, hidden, or at an address no cell of the module shows.
    std::optional<CursorCell> cursorCell(const periphtables::DisplayGeometry &geometry) const;
    // Display control's C (the underline cursor) and B (the blinking block),
    // both shown at the address counter's cell.
    bool cursorShown() const { return cursor_; }
    bool cursorBlinks() const { return blink_; }
    bool fourBitMode() const { return !eightBit_; }
    bool twoLines() const { return twoLines_; }
    bool entryIncrement() const { return increment_; }
    std::uint8_t addressCounter() const { return address_; }
    std::uint8_t ddram(std::uint8_t address) const { return ddram_[address & 0x7F]; }
    std::uint8_t cgram(std::uint8_t address) const { return cgram_[address & 0x3F]; }

private:
    void beginRead(Micros now);
    void endRead();
    void latch(std::uint8_t data, Micros now);
    void execute(std::uint8_t value, bool rs, Micros now);
    void instruction(std::uint8_t value, Micros now);
    void writeData(std::uint8_t value);
    void stepAddress(bool up);
    // The DDRAM address a module of this geometry shows at (line, column),
    // or -1 for a cell that stays blank in 1-line mode.
    int cellAddress(const periphtables::DisplayGeometry &geometry, int column, int line) const;

    ViolationLog &violations_;
    std::string name_;
    Micros settle_ = kPowerOnSettle;
    bool wholeBytes_ = false;
    Hd44780Pins pins_;
    Micros busyUntil_ = 0;
    // Until when a write is a fault; from then to busyUntil_ only a margin
    // (the first two function sets' extra time, which the common parts do
    // not need once their power-on reset is over).
    Micros strictBusyUntil_ = 0;
    bool eightBit_ = true;
    bool haveHighNibble_ = false; // 4-bit mode: the next E pulse is the low nibble
    bool loseEdge_ = false;
    bool cycleRead_ = false;      // RW at the last E rising
    bool cycleRs_ = false;        // RS at the last E rising
    bool driving_ = false;
    std::uint8_t driven_ = 0;
    std::uint8_t highNibble_ = 0;
    int functionSetsSincePowerOn_ = 0;
    bool twoLines_ = false;
    bool displayOn_ = false;
    bool cursor_ = false;
    bool blink_ = false;
    bool increment_ = true;
    bool shiftOnWrite_ = false;
    int displayShift_ = 0;
    bool inCgram_ = false;
    std::uint8_t address_ = 0;
    std::array<std::uint8_t, 128> ddram_{};
    std::array<std::uint8_t, 64> cgram_{};
};

} // namespace periphsim
