// SPDX-License-Identifier: MIT
#include "hd44780_controller.h"

#include "hd44780_timing.h"
#include "sleeper.h"

namespace periph {
namespace {

namespace lcd = hd44780;
constexpr const char *kInitialisationFailed = "initialisation failed";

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
    return status;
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

Status Hd44780Controller::initialise(bool poweredUp) {
    if (poweredUp) {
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
    return send(stream, kInitialisationFailed);
}

Status Hd44780Controller::resynchronise() {
    PortStream stream(kBackpackWiring, port_);
    if (const Status status = functionSets(stream); status.failed()) {
        return status;
    }
    stream.command(lcd::kEntryModeIncrement);
    stream.command(lcd::kDisplayOn);
    return send(stream, kInitialisationFailed);
}

Status Hd44780Controller::clear() {
    PortStream stream(kBackpackWiring, port_);
    stream.command(lcd::kClearDisplay);
    if (const Status status = send(stream, kStepTransfer); status.failed()) {
        return status;
    }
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
    return send(stream, kStepTransfer);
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
        for (char cell : cells) {
            stream.data(static_cast<std::uint8_t>(cell));
        }
    });
    if (status.failed()) {
        return status;
    }
    return send(stream, kStepTransfer);
}

} // namespace periph
