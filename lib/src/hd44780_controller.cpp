// SPDX-License-Identifier: MIT
#include "hd44780_controller.h"

#include "hd44780_timing.h"
#include "sleeper.h"

namespace periph {
namespace {

namespace lcd = hd44780;
constexpr const char *kInitialisationFailed = "initialisation failed";
constexpr const char *kReadBackFailed = "reading the controller back failed";
constexpr std::uint8_t kBusyBit = 0x08; // D7 in the first nibble of a status read

// Where the counter moves after a character at `address` in 2-line mode:
// 0x00..0x27, then 0x40..0x67, and round.
std::uint8_t afterCharacter(std::uint8_t address) {
    return address == 0x27 ? 0x40 : address == 0x67 ? 0x00 : static_cast<std::uint8_t>(address + 1);
}

// A counter that an 8-bit controller's two identical nibble reads would
// also give: AC6..AC4 equal to AC2..AC0, AC3 then being the busy flag.
bool readsAlikeIn8BitMode(std::uint8_t address) { return (address >> 4) == (address & 0x07); }

} // namespace

std::uint8_t Hd44780Controller::idleLevel() {
    PortStream idle(kBackpackWiring, port_);
    idle.idle();
    return idle.bytes()[0];
}

Status Hd44780Controller::send(PortStream &stream, const char *step) {
    if (stream.empty()) {
        return Status::done();
    }
    const Status status = policy_.attempt([&] { return expander_.writePort(stream.bytes()); }, step);
    stream.reset();
    if (status.failed()) {
        address_.reset();
        blank_ = false;
    }
    return status;
}

Status Hd44780Controller::readStatus(std::uint8_t &high, std::uint8_t &low) {
    // Each write and each read is repeated on its own: a failed read
    // changes nothing, and a failed write was not applied, so a repeat
    // never clocks an extra nibble.
    std::uint8_t *const nibbles[2] = {&high, &low};
    for (std::uint8_t *nibble : nibbles) {
        PortStream stream(kBackpackWiring, port_);
        stream.beginStatusRead();
        if (const Status status = send(stream, kReadBackFailed); status.failed()) {
            return status;
        }
        std::uint8_t pins = 0;
        if (const Status status = policy_.attempt([&] { return expander_.readPins(pins); }, kReadBackFailed);
            status.failed()) {
            return status;
        }
        *nibble = kBackpackWiring.nibbleOf(pins);
    }
    PortStream stream(kBackpackWiring, port_);
    stream.endRead(); // a read moves no counter: address_ stands
    return send(stream, kReadBackFailed);
}

Status Hd44780Controller::readBusy(bool &busy) {
    std::uint8_t high = 0, low = 0;
    const Status status = readStatus(high, low);
    busy = ((high | low) & kBusyBit) != 0;
    return status;
}

Status Hd44780Controller::verify(bool &inStep) {
    inStep = true;
    if (!address_) {
        return Status::done();
    }
    if (readsAlikeIn8BitMode(*address_)) {
        const auto moved = static_cast<std::uint8_t>(*address_ + 1);
        PortStream stream(kBackpackWiring, port_);
        stream.command(static_cast<std::uint8_t>(lcd::kSetDdramAddress | moved));
        if (const Status status = send(stream, kReadBackFailed); status.failed()) {
            return status;
        }
        address_ = moved;
    }
    std::uint8_t high = 0, low = 0;
    if (const Status status = readStatus(high, low); status.failed()) {
        return status;
    }
    // The busy flag is left out: a controller still executing has its
    // counter already moved.
    inStep = static_cast<std::uint8_t>((high & 0x07) << 4 | low) == *address_;
    return Status::done();
}

// Three 8-bit function sets bring the controller into step from any state
// (8-bit, or 4-bit at either nibble), then the switch to 4-bit, two lines.
Status Hd44780Controller::functionSets(PortStream &stream) {
    stream.nibble(lcd::kFunctionSet8Bit, false);
    if (const Status status = send(stream, kInitialisationFailed); status.failed()) {
        return status;
    }
    sleepAtLeast(lcd::kAfterFirstFunctionSet);
    stream.nibble(lcd::kFunctionSet8Bit, false);
    if (const Status status = send(stream, kInitialisationFailed); status.failed()) {
        return status;
    }
    sleepAtLeast(lcd::kAfterSecondFunctionSet);
    stream.nibble(lcd::kFunctionSet8Bit, false);
    stream.nibble(lcd::kFunctionSet4Bit, false);
    stream.command(lcd::kFunctionSet4Bit2Lines);
    return Status::done();
}

Status Hd44780Controller::initialise(bool powerOnWait) {
    if (powerOnWait) {
        sleepAtLeast(lcd::kPowerOnWait);
    }
    PortStream stream(kBackpackWiring, port_);
    if (const Status status = functionSets(stream); status.failed()) {
        return status;
    }
    stream.command(lcd::kDisplayOff);
    stream.command(lcd::kClearDisplay);
    if (const Status status = send(stream, kInitialisationFailed); status.failed()) {
        return status;
    }
    sleepAtLeast(lcd::kClearHomeTime);
    stream.command(lcd::kEntryModeIncrement);
    stream.command(lcd::kDisplayOn);
    const Status status = send(stream, kInitialisationFailed);
    if (!status.failed()) {
        address_ = 0; // the clear's
        blank_ = true;
    }
    return status;
}

Status Hd44780Controller::resynchronise() {
    address_.reset(); // wherever it was
    blank_ = false;
    PortStream stream(kBackpackWiring, port_);
    if (const Status status = functionSets(stream); status.failed()) {
        return status;
    }
    stream.command(lcd::kEntryModeIncrement);
    stream.command(lcd::kDisplayOn);
    return send(stream, kInitialisationFailed);
}

Status Hd44780Controller::clear() {
    if (blank_) {
        return Status::done();
    }
    PortStream stream(kBackpackWiring, port_);
    stream.command(lcd::kClearDisplay);
    if (const Status status = send(stream, kStepTransfer); status.failed()) {
        return status;
    }
    address_ = 0;
    blank_ = true;
    sleepAtLeast(lcd::kClearHomeTime);
    return Status::done();
}

Status Hd44780Controller::defineGlyph(int slot, const ScreenCopy::Glyph &rows) {
    PortStream stream(kBackpackWiring, port_);
    stream.command(static_cast<std::uint8_t>(lcd::kSetCgramAddress | slot * 8));
    for (std::uint8_t row : rows) {
        stream.data(row & 0x1F);
    }
    // After CGRAM the address must be set in DDRAM again before text.
    stream.command(lcd::kSetDdramAddress);
    const Status status = send(stream, kStepTransfer);
    if (!status.failed()) {
        address_ = 0;
    }
    return status;
}

Status Hd44780Controller::defineGlyphs(const ScreenCopy &copy) {
    for (int slot = 0; slot < ScreenCopy::kGlyphs; ++slot) {
        if (copy.defined(slot)) {
            if (const Status status = defineGlyph(slot, copy.glyph(slot)); status.failed()) {
                return status;
            }
        }
    }
    return Status::done();
}

Status Hd44780Controller::setBacklight(bool on) {
    port_.backlight = on;
    PortStream stream(kBackpackWiring, port_);
    stream.idle();
    return send(stream, kStepTransfer);
}

Status Hd44780Controller::update(const ScreenCopy &from, const ScreenCopy &to) {
    PortStream stream(kBackpackWiring, port_);
    Status status = Status::done();
    std::optional<std::uint8_t> end; // the counter after the last run
    forEachChange(from, to, [&](int column, int line, std::span<const char> cells) {
        if (status.failed()) {
            return;
        }
        // Each transfer starts with a run's set-address command, so a
        // failed one can be sent again as it is.
        if (stream.room() < PortStream::kLongestRun) {
            status = send(stream, kStepTransfer);
        }
        const auto start = static_cast<std::uint8_t>(to.geometry().lineStart[static_cast<std::size_t>(line)] + column);
        stream.command(static_cast<std::uint8_t>(lcd::kSetDdramAddress | start));
        std::uint8_t address = start;
        for (char cell : cells) {
            stream.data(static_cast<std::uint8_t>(cell));
            address = afterCharacter(address);
        }
        end = address;
    });
    if (status.failed()) {
        return status;
    }
    status = send(stream, kStepTransfer);
    if (!status.failed() && end) {
        address_ = end;
        blank_ = false;
    }
    return status;
}

} // namespace periph
