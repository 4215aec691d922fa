// SPDX-License-Identifier: MIT
#include "controller/hd44780_controller.h"

#include <algorithm>
#include <array>

#include "controller/hd44780_timing.h"

namespace periph {
namespace {

namespace lcd = hd44780;
constexpr std::uint8_t kBusyBit = 0x08; // D7 in the first nibble of a status read

// A counter that an 8-bit controller's two identical nibble reads would
// also give: AC6..AC4 equal to AC2..AC0, AC3 then being the busy flag.
bool readsAlikeIn8BitMode(std::uint8_t address) { return (address >> 4) == (address & 0x07); }

} // namespace

std::uint8_t Hd44780Controller::idleLevel() {
    PortStream idle = stream();
    idle.idle();
    return idle.bytes()[0];
}

Status Hd44780Controller::send(PortStream &stream, Step step) {
    if (stream.empty()) {
        return Status::done();
    }
    // Where the stream was made to start, and the RS it leaves.
    const std::optional<std::uint8_t> counter = address_;
    const bool endRs = port_.rs;
    int error = displayPort_.writePort(stream.bytes());
    if (error != 0 && step == Step::Initialisation) {
        // A stream of the function-set sequence means the state the ones
        // before it left, which the mending would change: the sequence is
        // begun again instead, by whoever brings the display into step.
        displayPort_.letEnableFall(wiring_.e);
        stream.reset();
        address_.reset();
        port_.rsKnown = false;
        return Status::failure(error, step);
    }
    for (int attempt = 1; error != 0 && attempt < kTransferAttempts; ++attempt) {
        error = recoverFromCut(counter, stream.startRs());
        if (error == 0) {
            error = displayPort_.writePort(stream.bytes());
        }
    }
    port_.rs = endRs;
    stream.reset();
    if (error != 0) {
        address_.reset();
        port_.rsKnown = false;
        return Status::failure(error, step);
    }
    return Status::done();
}

int Hd44780Controller::recoverFromCut(std::optional<std::uint8_t> counter, bool rs) {
    port_.rsKnown = false;
    if (const int error = displayPort_.letEnableFall(wiring_.e)) {
        return error;
    }
    // E falling may have latched the second half of a clear or a return home.
    clock_.sleep(lcd::kClearHomeTime);
    // The waits of an initialisation: the stream cut short may have been
    // one, of a controller just powered. The first also covers a return
    // home that its nibble may have completed.
    PortStream first = stream();
    first.nibble(lcd::kFunctionSet8Bit, false);
    if (const int error = displayPort_.writePort(first.bytes())) {
        return error;
    }
    clock_.sleep(lcd::kAfterFirstFunctionSet);
    PortStream second = stream();
    second.nibble(lcd::kFunctionSet8Bit, false);
    if (const int error = displayPort_.writePort(second.bytes())) {
        return error;
    }
    clock_.sleep(lcd::kAfterSecondFunctionSet);
    PortStream rest = stream();
    rest.nibble(lcd::kFunctionSet8Bit, false);
    rest.nibble(lcd::kFunctionSet4Bit, false);
    rest.command(geometry_.twoLineMode ? lcd::kFunctionSet4Bit2Lines : lcd::kFunctionSet4Bit1Line);
    if (counter) {
        setAddress(rest, *counter);
    }
    rest.settle(rs);
    return displayPort_.writePort(rest.bytes());
}

Status Hd44780Controller::readCycles(bool data, std::uint8_t &high, std::uint8_t &low) {
    // Each write and each read is repeated on its own: a failed read
    // changes nothing, and a failed write was not applied, so a repeat
    // never clocks an extra nibble.
    std::uint8_t *const nibbles[2] = {&high, &low};
    for (std::uint8_t *nibble : nibbles) {
        PortStream stream = this->stream();
        if (data) {
            stream.beginDataRead();
        } else {
            stream.beginStatusRead();
        }
        if (const Status status = send(stream, Step::ReadBack); status.failed()) {
            return status;
        }
        std::uint8_t pins = 0;
        if (const Status status = attempt([&] { return displayPort_.readPins(pins); }, Step::ReadBack);
            status.failed()) {
            return status;
        }
        *nibble = wiring_.nibbleOf(pins);
    }
    PortStream stream = this->stream();
    stream.endRead(); // a status read moves no counter: address_ stands
    return send(stream, Step::ReadBack);
}

Status Hd44780Controller::readsCell(std::uint8_t address, std::uint8_t expected, bool &matches) {
    matches = false;
    PortStream stream = this->stream();
    setAddress(stream, address);
    if (const Status status = send(stream, Step::ReadBack); status.failed()) {
        return status;
    }
    address_.reset(); // until the read is over
    std::uint8_t high = 0, low = 0;
    if (const Status status = readCycles(true, high, low); status.failed()) {
        return status;
    }
    matches = static_cast<std::uint8_t>(high << 4 | low) == expected;
    std::optional<std::uint8_t> counter = afterCharacter(geometry_, address);
    address_ = counter;
    PortStream back = this->stream();
    placeCursor(back, counter);
    const Status status = send(back, Step::ReadBack);
    if (!status.failed()) {
        address_ = counter;
    }
    return status;
}

Status Hd44780Controller::readText(ScreenCopy &copy) {
    std::array<char, kMaxColumns + 1> cells{};
    for (int line = 0; line < geometry_.lines; ++line) {
        for (int column = 0; column < geometry_.columns; ++column) {
            const std::uint8_t address = cellAddress(geometry_, column, line);
            if (address_ != address) {
                PortStream stream = this->stream();
                setAddress(stream, address);
                if (const Status status = send(stream, Step::ReadBack); status.failed()) {
                    return status;
                }
            }
            address_.reset(); // until the read is over
            std::uint8_t high = 0, low = 0;
            if (const Status status = readCycles(true, high, low); status.failed()) {
                return status;
            }
            const auto code = static_cast<std::uint8_t>(high << 4 | low);
            // A C string cannot hold code 0: the glyph of slot 0 is its
            // other code, 8.
            cells[static_cast<std::size_t>(column)] = static_cast<char>(code == 0 ? 8 : code);
            address_ = afterCharacter(geometry_, address);
        }
        copy.setLine(line, cells.data());
    }
    PortStream back = this->stream();
    std::optional<std::uint8_t> counter = address_;
    placeCursor(back, counter);
    const Status status = send(back, Step::ReadBack);
    if (!status.failed()) {
        address_ = counter;
    }
    return status;
}

Status Hd44780Controller::readBusy(bool &busy) {
    std::uint8_t high = 0, low = 0;
    const Status status = readStatus(high, low);
    busy = ((high | low) & kBusyBit) != 0;
    return status;
}

void Hd44780Controller::setAddress(PortStream &stream, std::uint8_t address) {
    if ((address & 0x0F) == 0x02) {
        stream.command(static_cast<std::uint8_t>(lcd::kSetDdramAddress | (address - 1)));
        stream.command(lcd::kCursorRight);
        return;
    }
    stream.command(static_cast<std::uint8_t>(lcd::kSetDdramAddress | address));
}

Status Hd44780Controller::verify(bool &inStep) {
    inStep = true;
    if (!address_) {
        return Status::done();
    }
    if (readsAlikeIn8BitMode(*address_)) {
        const auto moved = static_cast<std::uint8_t>(*address_ + 1);
        PortStream stream = this->stream();
        setAddress(stream, moved);
        if (const Status status = send(stream, Step::ReadBack); status.failed()) {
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
    if (!inStep) {
        return Status::done();
    }
    // A counter moved for the check goes back under the cursor.
    PortStream stream = this->stream();
    placeCursor(stream, address_);
    return send(stream, Step::ReadBack);
}

// Three 8-bit function sets bring the controller into step from any state
// (8-bit, or 4-bit at either nibble), then the switch to 4-bit with the
// geometry's number of DDRAM lines.
Status Hd44780Controller::functionSets(PortStream &stream, bool longPowered) {
    // A controller long powered takes each function set in an instruction's
    // time, less than a nibble's bus time. Out of nibble step, though, the
    // first nibble ends an instruction half sent, which may be return home.
    stream.nibble(lcd::kFunctionSet8Bit, false);
    if (const Status status = send(stream, Step::Initialisation); status.failed()) {
        return status;
    }
    clock_.sleep(longPowered ? lcd::kClearHomeTime : lcd::kAfterFirstFunctionSet);
    stream.nibble(lcd::kFunctionSet8Bit, false);
    if (!longPowered) {
        if (const Status status = send(stream, Step::Initialisation); status.failed()) {
            return status;
        }
        clock_.sleep(lcd::kAfterSecondFunctionSet);
    }
    stream.nibble(lcd::kFunctionSet8Bit, false);
    stream.nibble(lcd::kFunctionSet4Bit, false);
    stream.command(geometry_.twoLineMode ? lcd::kFunctionSet4Bit2Lines : lcd::kFunctionSet4Bit1Line);
    return Status::done();
}

void Hd44780Controller::givePowerOnTime() const { clock_.sleep(lcd::kPowerOnWait); }

Status Hd44780Controller::initialise(bool powerOnWait) {
    if (powerOnWait) {
        clock_.sleep(lcd::kPowerOnWait);
    }
    PortStream stream = this->stream();
    if (const Status status = functionSets(stream); status.failed()) {
        return status;
    }
    stream.command(lcd::kDisplayOff);
    stream.command(lcd::kClearDisplay);
    if (const Status status = send(stream, Step::Initialisation); status.failed()) {
        return status;
    }
    clock_.sleep(lcd::kClearHomeTime);
    stream.command(lcd::kEntryModeIncrement);
    stream.command(displayControl());
    std::optional<std::uint8_t> counter = 0; // the clear's
    placeCursor(stream, counter);
    const Status status = send(stream, Step::Initialisation);
    if (!status.failed()) {
        address_ = counter;
    }
    return status;
}

Status Hd44780Controller::homeAndModes(PortStream &stream, Step step) {
    stream.command(lcd::kReturnHome);
    if (const Status status = send(stream, step); status.failed()) {
        return status;
    }
    clock_.sleep(lcd::kClearHomeTime);
    stream.command(lcd::kEntryModeIncrement);
    stream.command(displayControl());
    std::optional<std::uint8_t> counter = 0; // home's
    placeCursor(stream, counter);
    const Status status = send(stream, step);
    if (!status.failed()) {
        address_ = counter;
    }
    return status;
}

Status Hd44780Controller::resynchronise(bool longPowered) {
    address_.reset(); // wherever it was
    PortStream stream = this->stream();
    if (const Status status = functionSets(stream, longPowered); status.failed()) {
        return status;
    }
    return homeAndModes(stream, Step::Initialisation);
}

Status Hd44780Controller::reassert() {
    PortStream stream = this->stream();
    stream.command(geometry_.twoLineMode ? lcd::kFunctionSet4Bit2Lines : lcd::kFunctionSet4Bit1Line);
    stream.command(lcd::kEntryModeIncrement);
    return send(stream, Step::ReadBack);
}

void Hd44780Controller::placeCursor(PortStream &stream, std::optional<std::uint8_t> &counter) const {
    if (cursorShown() && counter != cursorAddress_) {
        setAddress(stream, cursorAddress_);
        counter = cursorAddress_;
    }
}

Status Hd44780Controller::setCursor(std::uint8_t bits, std::uint8_t address, bool displayOn) {
    useCursor(bits, address, displayOn);
    PortStream stream = this->stream();
    stream.command(displayControl());
    return sendPlacingCursor(stream);
}

Status Hd44780Controller::sendPlacingCursor(PortStream &stream) {
    std::optional<std::uint8_t> counter = address_;
    placeCursor(stream, counter);
    const Status status = send(stream, Step::Transfer);
    if (!status.failed()) {
        address_ = counter;
    }
    return status;
}

Status Hd44780Controller::clear() {
    PortStream stream = this->stream();
    stream.command(lcd::kClearDisplay);
    if (const Status status = send(stream, Step::Transfer); status.failed()) {
        return status;
    }
    address_ = 0;
    clock_.sleep(lcd::kClearHomeTime);
    return sendPlacingCursor(stream);
}

Status Hd44780Controller::defineGlyph(int slot, const ScreenCopy::Glyph &rows) {
    PortStream stream = this->stream();
    stream.command(static_cast<std::uint8_t>(lcd::kSetCgramAddress | slot * 8));
    for (std::uint8_t row : rows) {
        stream.data(row & 0x1F);
    }
    // After CGRAM the address must be set in DDRAM again before text (at
    // the cursor, while it shows).
    const std::uint8_t rest = cursorShown() ? cursorAddress_ : 0;
    setAddress(stream, rest);
    const Status status = send(stream, Step::Transfer);
    if (!status.failed()) {
        address_ = rest;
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

Status Hd44780Controller::setSteady(std::uint8_t levels) {
    port_.steady = levels;
    PortStream stream = this->stream();
    stream.idle();
    return send(stream, Step::Transfer);
}

Status Hd44780Controller::update(const ScreenCopy &from, const ScreenCopy &to) {
    PortStream stream = this->stream();
    Status status = Status::done();
    std::optional<std::uint8_t> end; // the counter after the last run
    // A run of text at (column, line), within one stretch of DDRAM.
    const auto sendRun = [&](int column, int line, std::span<const char> cells) {
        // Each transfer starts with a run's set-address command, so a
        // failed one can be sent again as it is.
        if (stream.room() < PortStream::kLongestRun) {
            status = send(stream, Step::Transfer);
        }
        const std::uint8_t start = cellAddress(geometry_, column, line);
        setAddress(stream, start);
        std::uint8_t address = start;
        for (char cell : cells) {
            stream.data(static_cast<std::uint8_t>(cell));
            address = afterCharacter(geometry_, address);
        }
        end = address;
    };
    forEachChange(from, to, [&](int column, int line, std::span<const char> cells) {
        // Never across the end of a stretch: the next visible cell is
        // elsewhere in DDRAM.
        while (!cells.empty() && !status.failed()) {
            const auto length = std::min({cells.size(), PortStream::kRunCells,
                                          static_cast<std::size_t>(contiguousEnd(geometry_, column) - column)});
            sendRun(column, line, cells.first(length));
            cells = cells.subspan(length);
            column += static_cast<int>(length);
        }
    });
    if (status.failed()) {
        return status;
    }
    const bool wrote = end.has_value();
    if (wrote) {
        placeCursor(stream, end);
    }
    status = send(stream, Step::Transfer);
    if (!status.failed() && wrote) {
        address_ = end;
    }
    return status;
}

} // namespace periph
