// SPDX-License-Identifier: MIT
#include "hd44780_model.h"

namespace periphsim {
namespace {

constexpr int kLineLength = 40; // DDRAM per line in 2-line mode
constexpr int kOneLineLength = 80;
constexpr std::uint8_t kSecondLine = 0x40;

} // namespace

Hd44780Model::Hd44780Model(ViolationLog &violations, std::string name)
    : violations_(violations), name_(std::move(name)) {
    powerOn(kPoweredLongAgo);
}

void Hd44780Model::powerOn(Micros now, const Hd44780Pins &pins) {
    // Power-on reset: clear, 8-bit, 1 line, display off, increment, no shift.
    ddram_.fill(0x20);
    pins_ = pins;
    busyUntil_ = strictBusyUntil_ = now + settle_;
    eightBit_ = true;
    haveHighNibble_ = false;
    functionSetsSincePowerOn_ = 0;
    twoLines_ = false;
    displayOn_ = false;
    cursor_ = false;
    blink_ = false;
    increment_ = true;
    shiftOnWrite_ = false;
    displayShift_ = 0;
    inCgram_ = false;
    address_ = 0;
    // The pins as they come up: E high with RW high is a read in progress,
    // which the next E falling ends without latching anything.
    cycleRead_ = pins.e && pins.rw;
    cycleRs_ = false; // and moves no address counter
    driving_ = false;
}

void Hd44780Model::takeWholeBytes(Micros settle) {
    settle_ = settle;
    wholeBytes_ = true;
    powerOn(-settle);
}

void Hd44780Model::ownInstruction(Micros now, Micros time) {
    if (now < busyUntil_) {
        violations_.flag(now, name_,
                         "write " + std::to_string(busyUntil_ - now) + " us before the previous instruction finished",
                         now >= strictBusyUntil_);
    }
    busyUntil_ = strictBusyUntil_ = now + time;
}

void Hd44780Model::setPins(const Hd44780Pins &pins, Micros now) {
    const Hd44780Pins before = pins_;
    pins_ = pins;
    if (!before.e && pins.e) {
        // RS and RW need 40 ns of set-up before E rises.
        // The common parts take RS and RW as they are at E rising: the
        // expander's single port write that does both gives the right glass.
        if (before.rs != pins.rs || before.rw != pins.rw) {
            violations_.flag(now, name_, "RS/RW changed together with E rising", true);
        }
        cycleRead_ = pins.rw;
        cycleRs_ = pins.rs;
        if (cycleRead_) {
            beginRead(now);
        }
    } else if (before.e && !pins.e) {
        if (cycleRead_) {
            endRead(); // nothing is latched: RS, RW and data may change with it
            return;
        }
        if (loseEdge_) {
            loseEdge_ = false;
            return;
        }
        // A write latches on the falling edge; RS, RW and the data must be
        // held 10 ns beyond it.
        if (before.rs != pins.rs || before.rw != pins.rw) {
            violations_.flag(now, name_, "RS/RW changed together with E falling");
        } else if (before.data != pins.data) {
            violations_.flag(now, name_, "data changed together with E falling");
        }
        latch(before.data, now);
    } else if (pins.e && (before.rs != pins.rs || before.rw != pins.rw)) {
        // Data may change while E is high; the cycle's RS and RW may not.
        violations_.flag(now, name_, "RS/RW changed while E was high");
        driving_ = driving_ && pins.rw;
    }
}

void Hd44780Model::beginRead(Micros now) {
    std::uint8_t byte;
    if (cycleRs_) {
        if (busy(now)) {
            violations_.flag(now, name_,
                             "data read " + std::to_string(busyUntil_ - now) + " us before the previous instruction finished",
                             now >= strictBusyUntil_);
        }
        byte = inCgram_ ? cgram_[address_ & 0x3F] : ddram_[address_ & 0x7F];
    } else {
        byte = static_cast<std::uint8_t>((busy(now) ? 0x80 : 0x00) | (address_ & 0x7F));
    }
    // In 4-bit mode the high nibble first; D0..D3 are not wired.
    driven_ = static_cast<std::uint8_t>(!eightBit_ && haveHighNibble_ ? byte & 0x0F : byte >> 4);
    driving_ = true;
}

void Hd44780Model::endRead() {
    driving_ = false;
    if (!eightBit_) {
        haveHighNibble_ = !haveHighNibble_;
        if (haveHighNibble_) {
            return; // the low nibble is still to come
        }
    }
    if (cycleRs_) {
        stepAddress(increment_); // a data read moves the counter, as a write does
    }
}

void Hd44780Model::latch(std::uint8_t data, Micros now) {
    if (now < busyUntil_) {
        violations_.flag(now, name_,
                         "write " + std::to_string(busyUntil_ - now) + " us before the previous instruction finished",
                         now >= strictBusyUntil_);
    }
    if (eightBit_) {
        execute(static_cast<std::uint8_t>(data << 4), cycleRs_, now);
        return;
    }
    if (!haveHighNibble_) {
        highNibble_ = data;
        haveHighNibble_ = true;
        return;
    }
    haveHighNibble_ = false;
    execute(static_cast<std::uint8_t>(highNibble_ << 4 | data), cycleRs_, now);
}

void Hd44780Model::write(bool rs, std::uint8_t value, Micros now) {
    if (now < busyUntil_) {
        violations_.flag(now, name_,
                         "write " + std::to_string(busyUntil_ - now) + " us before the previous instruction finished",
                         now >= strictBusyUntil_);
    }
    execute(value, rs, now);
}

std::uint8_t Hd44780Model::read(bool rs, Micros now) {
    if (!rs) {
        return static_cast<std::uint8_t>((busy(now) ? 0x80 : 0x00) | (address_ & 0x7F));
    }
    if (busy(now)) {
        violations_.flag(now, name_,
                         "data read " + std::to_string(busyUntil_ - now) + " us before the previous instruction finished",
                         now >= strictBusyUntil_);
    }
    const std::uint8_t byte = inCgram_ ? cgram_[address_ & 0x3F] : ddram_[address_ & 0x7F];
    stepAddress(increment_);
    return byte;
}

void Hd44780Model::execute(std::uint8_t value, bool rs, Micros now) {
    if (rs) {
        writeData(value);
        busyUntil_ = strictBusyUntil_ = now + kDataWriteTime;
        return;
    }
    busyUntil_ = strictBusyUntil_ = now + kInstructionTime;
    instruction(value, now);
}

void Hd44780Model::instruction(std::uint8_t value, Micros now) {
    if (value & 0x80) { // set DDRAM address
        inCgram_ = false;
        address_ = value & 0x7F;
    } else if (value & 0x40) { // set CGRAM address
        inCgram_ = true;
        address_ = value & 0x3F;
    } else if (value & 0x20) { // function set
        const bool wasEightBit = eightBit_;
        eightBit_ = wholeBytes_ || (value & 0x10) != 0;
        if (wasEightBit && !wholeBytes_) {
            // N and F are only taken while the interface is 8 bits wide or
            // in the full 4-bit instruction; the init nibble carries them as 0.
            ++functionSetsSincePowerOn_;
            if (functionSetsSincePowerOn_ == 1) {
                busyUntil_ = now + kFirstFunctionSetTime;
            } else if (functionSetsSincePowerOn_ == 2) {
                busyUntil_ = now + kSecondFunctionSetTime;
            }
        }
        twoLines_ = (value & 0x08) != 0;
        haveHighNibble_ = false;
    } else if (value & 0x10) { // cursor or display shift
        const bool display = (value & 0x08) != 0;
        const bool right = (value & 0x04) != 0;
        if (display) {
            const int cells = twoLines_ ? kLineLength : kOneLineLength;
            displayShift_ = (displayShift_ + (right ? -1 : 1) + cells) % cells;
        } else {
            stepAddress(right);
        }
    } else if (value & 0x08) { // display on/off control
        displayOn_ = (value & 0x04) != 0;
        cursor_ = (value & 0x02) != 0;
        blink_ = (value & 0x01) != 0;
    } else if (value & 0x04) { // entry mode set
        increment_ = (value & 0x02) != 0;
        shiftOnWrite_ = (value & 0x01) != 0;
    } else if (value & 0x02) { // return home
        inCgram_ = false;
        address_ = 0;
        displayShift_ = 0;
        busyUntil_ = strictBusyUntil_ = now + kClearHomeTime;
    } else if (value & 0x01) { // clear display
        ddram_.fill(0x20);
        inCgram_ = false;
        address_ = 0;
        displayShift_ = 0;
        increment_ = true;
        busyUntil_ = strictBusyUntil_ = now + kClearHomeTime;
    }
}

void Hd44780Model::stepAddress(bool up) {
    if (inCgram_) {
        address_ = static_cast<std::uint8_t>((address_ + (up ? 1 : 63)) & 0x3F);
        return;
    }
    if (!twoLines_) {
        address_ = static_cast<std::uint8_t>((address_ + (up ? 1 : 79)) % 80);
        return;
    }
    // Two lines: 0x00..0x27 then 0x40..0x67, wrapping round.
    if (up) {
        address_ = address_ == 0x27 ? 0x40 : address_ == 0x67 ? 0x00 : static_cast<std::uint8_t>(address_ + 1);
    } else {
        address_ = address_ == 0x40 ? 0x27 : address_ == 0x00 ? 0x67 : static_cast<std::uint8_t>(address_ - 1);
    }
}

void Hd44780Model::writeData(std::uint8_t value) {
    if (inCgram_) {
        cgram_[address_ & 0x3F] = value;
    } else {
        ddram_[address_ & 0x7F] = value;
        if (shiftOnWrite_) {
            const int cells = twoLines_ ? kLineLength : kOneLineLength;
            displayShift_ = (displayShift_ + (increment_ ? 1 : -1) + cells) % cells;
        }
    }
    stepAddress(increment_);
}

int Hd44780Model::cellAddress(const periphtables::DisplayGeometry &geometry, int column, int line) const {
    // The cell the module's wiring puts here, as an offset into its DDRAM
    // line; the display shift turns each line round.
    int start = geometry.lineStart[static_cast<std::size_t>(line)];
    int position = column;
    if (geometry.halves && column >= geometry.columns / 2) {
        start = kSecondLine;
        position = column - geometry.columns / 2;
    }
    if (twoLines_) {
        const int row = start & kSecondLine;
        return row + ((start & ~kSecondLine) + position + displayShift_) % kLineLength;
    }
    if ((start & kSecondLine) == 0) {
        return (start + position + displayShift_) % kOneLineLength;
    }
    return -1;
}

std::string Hd44780Model::visibleLine(const periphtables::DisplayGeometry &geometry, int line) const {
    std::string text(static_cast<std::size_t>(geometry.columns), ' ');
    if (line < 0 || line >= geometry.lines) {
        return text;
    }
    for (int column = 0; column < geometry.columns; ++column) {
        const int address = cellAddress(geometry, column, line);
        if (address >= 0) {
            text[static_cast<std::size_t>(column)] = static_cast<char>(ddram_[static_cast<std::size_t>(address)]);
        }
    }
    return text;
}

std::optional<CursorCell> Hd44780Model::cursorCell(const periphtables::DisplayGeometry &geometry) const {
    if (inCgram_ || !displayOn_ || !(cursor_ || blink_)) {
        return std::nullopt;
    }
    for (int line = 0; line < geometry.lines; ++line) {
        for (int column = 0; column < geometry.columns; ++column) {
            if (cellAddress(geometry, column, line) == (address_ & 0x7F)) {
                return CursorCell{line, column};
            }
        }
    }
    return std::nullopt;
}

} // namespace periphsim
