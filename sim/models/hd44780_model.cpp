// SPDX-License-Identifier: MIT
#include "hd44780_model.h"

namespace periphsim {
namespace {

constexpr int kLineLength = 40; // DDRAM per line in 2-line mode
constexpr std::uint8_t kLineBase[2] = {0x00, 0x40};

} // namespace

Hd44780Model::Hd44780Model(ViolationLog &violations, std::string name)
    : violations_(violations), name_(std::move(name)) {
    powerOn(0);
}

void Hd44780Model::powerOn(Micros now, const Hd44780Pins &pins) {
    // Power-on reset: clear, 8-bit, 1 line, display off, increment, no shift.
    ddram_.fill(0x20);
    pins_ = pins;
    poweredAt_ = now;
    busyUntil_ = now + kPowerOnSettle;
    eightBit_ = true;
    haveHighNibble_ = false;
    functionSetsSincePowerOn_ = 0;
    twoLines_ = false;
    displayOn_ = false;
    increment_ = true;
    shiftOnWrite_ = false;
    displayShift_ = 0;
    inCgram_ = false;
    address_ = 0;
    executed_ = 0;
}

void Hd44780Model::setPins(const Hd44780Pins &pins, Micros now) {
    const Hd44780Pins before = pins_;
    pins_ = pins;
    if (!before.e && pins.e) {
        // RS and RW need 40 ns of set-up before E rises.
        if (before.rs != pins.rs || before.rw != pins.rw) {
            violations_.flag(now, name_, "RS/RW changed together with E rising");
        }
    } else if (before.e && !pins.e) {
        // Data is latched on the falling edge and must be held after it.
        if (before.data != pins.data || before.rs != pins.rs || before.rw != pins.rw) {
            violations_.flag(now, name_, "data or RS changed together with E falling");
        }
        latch(now);
    } else if (pins.e && (before.rs != pins.rs || before.rw != pins.rw || before.data != pins.data)) {
        violations_.flag(now, name_, "pins changed while E was high");
    }
}

void Hd44780Model::latch(Micros now) {
    if (pins_.rw) {
        return; // a read: the driver side decides what to do with it
    }
    if (now < busyUntil_) {
        violations_.flag(now, name_,
                         "write " + std::to_string(busyUntil_ - now) + " us before the previous instruction finished");
    }
    if (eightBit_) {
        execute(static_cast<std::uint8_t>(pins_.data << 4), pins_.rs, now);
        return;
    }
    if (!haveHighNibble_) {
        highNibble_ = pins_.data;
        haveHighNibble_ = true;
        return;
    }
    haveHighNibble_ = false;
    execute(static_cast<std::uint8_t>(highNibble_ << 4 | pins_.data), pins_.rs, now);
}

void Hd44780Model::execute(std::uint8_t value, bool rs, Micros now) {
    ++executed_;
    if (rs) {
        writeData(value);
        busyUntil_ = now + kDataWriteTime;
        return;
    }
    busyUntil_ = now + kInstructionTime;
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
        eightBit_ = (value & 0x10) != 0;
        if (wasEightBit) {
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
            displayShift_ = (displayShift_ + (right ? -1 : 1) + kLineLength) % kLineLength;
        } else {
            stepAddress(right);
        }
    } else if (value & 0x08) { // display on/off control
        displayOn_ = (value & 0x04) != 0;
    } else if (value & 0x04) { // entry mode set
        increment_ = (value & 0x02) != 0;
        shiftOnWrite_ = (value & 0x01) != 0;
    } else if (value & 0x02) { // return home
        inCgram_ = false;
        address_ = 0;
        displayShift_ = 0;
        busyUntil_ = now + kClearHomeTime;
    } else if (value & 0x01) { // clear display
        ddram_.fill(0x20);
        inCgram_ = false;
        address_ = 0;
        displayShift_ = 0;
        increment_ = true;
        busyUntil_ = now + kClearHomeTime;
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
            displayShift_ = (displayShift_ + (increment_ ? 1 : -1) + kLineLength) % kLineLength;
        }
    }
    stepAddress(increment_);
}

std::string Hd44780Model::visibleLine(int line) const {
    std::string text(16, ' ');
    for (int column = 0; column < 16; ++column) {
        const int offset = (column + displayShift_) % kLineLength;
        text[static_cast<std::size_t>(column)] = static_cast<char>(ddram_[kLineBase[line & 1] + offset]);
    }
    return text;
}

} // namespace periphsim
