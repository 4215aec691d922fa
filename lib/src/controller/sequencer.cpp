// SPDX-License-Identifier: MIT
#include "controller/sequencer.h"

#include <algorithm>
#include <array>

#include "port/hd44780_timing.h"

namespace periph {
namespace {

namespace lcd = hd44780;

} // namespace

// Turns display operations into transfers on the link, while tracking where the controller's
// address counter stands. Methods queue commands and characters, then call send(), which waits out
// busyUntil_ and forgets address_ if the transfer fails. send() does not work out the new counter,
// so a caller that moves it notes the place in address_ itself. A long instruction is either slept
// out at once or its end recorded here, for the next transfer to wait on.
void Sequencer::startsBusy(std::chrono::microseconds duration) { busyUntil_ = clock_.now() + duration; }

void Sequencer::waitUntilReady() {
    if (const Clock::TimePoint now = clock_.now(); now < busyUntil_) {
        // Rounded up: 1.2 microseconds left sleeps 2, where truncating would sleep 1 and end the
        // wait early.
        clock_.sleep(std::chrono::ceil<std::chrono::microseconds>(busyUntil_ - now));
    }
    busyUntil_ = {};
}

Status Sequencer::send(Step step) {
    // Nothing gathered means no wait and no transfer, so callers can send after placeCursor()
    // without asking whether it queued a command. A pending busy time stays pending.
    if (link_.empty()) {
        return Status::done();
    }
    waitUntilReady();
    const Status status = link_.flush(step, address_);
    if (status.failed()) {
        address_.reset();
    }
    return status;
}

// One transfer sets the address, a data read fetches the cell, and a last transfer puts a shown
// cursor back. `matches` may already be true when that last transfer fails, so the status has to
// be checked first.
Status Sequencer::readsCell(std::uint8_t address, std::uint8_t expected, bool &matches) {
    matches = false;
    link_.setAddress(address);
    if (const Status status = send(Step::ReadBack); status.failed()) {
        return status;
    }
    address_.reset(); // until the read is over
    std::uint8_t value = 0;
    waitUntilReady();
    if (const Status status = link_.readData(value); status.failed()) {
        return status;
    }
    matches = value == expected;
    std::optional<std::uint8_t> counter = afterCharacter(geometry_, address);
    // send() hands address_ to the link, so the step the read made has to be noted before the
    // cursor's command goes out.
    address_ = counter;
    placeCursor(counter);
    const Status status = send(Step::ReadBack);
    if (!status.failed()) {
        address_ = counter;
    }
    return status;
}

Status Sequencer::readText(ScreenCopy &copy) {
    std::array<char, kMaxColumns + 1> cells{};
    for (int line = 0; line < geometry_.lines; ++line) {
        for (int column = 0; column < geometry_.columns; ++column) {
            const std::uint8_t address = cellAddress(geometry_, column, line);
            // Each read moves the counter on, so an address is sent just where the next cell does
            // not follow in DDRAM or the counter is unknown: an empty optional equals no address.
            if (address_ != address) {
                link_.setAddress(address);
                if (const Status status = send(Step::ReadBack); status.failed()) {
                    return status;
                }
            }
            address_.reset(); // until the read is over
            std::uint8_t code = 0;
            waitUntilReady();
            if (const Status status = link_.readData(code); status.failed()) {
                return status;
            }
            // A C string cannot hold code 0: the glyph of slot 0 is its
            // other code, 8.
            cells[static_cast<std::size_t>(column)] = static_cast<char>(code == 0 ? 8 : code);
            address_ = afterCharacter(geometry_, address);
        }
        // The array has one element more than kMaxColumns, which stays 0 and ends the string. When
        // a later read fails, the lines already copied stay replaced and the others keep their old
        // text.
        copy.setLine(line, cells.data());
    }
    std::optional<std::uint8_t> counter = address_;
    placeCursor(counter);
    const Status status = send(Step::ReadBack);
    if (!status.failed()) {
        address_ = counter;
    }
    return status;
}

Status Sequencer::readBusy(bool thenInitialised, bool &busy) {
    waitUntilReady();
    const Status status = link_.readBusy(address_, thenInitialised, busy);
    if (status.failed()) {
        address_.reset();
    }
    return status;
}

Status Sequencer::verify(bool &inStep) {
    inStep = true;
    if (!address_) {
        return Status::done();
    }
    // If the link finds address 0 ambiguous, for example, the counter is moved to 1 and the
    // comparison below expects 1.
    if (link_.counterReadsAmbiguously(*address_)) {
        const auto moved = static_cast<std::uint8_t>(*address_ + 1);
        link_.setAddress(moved);
        if (const Status status = send(Step::ReadBack); status.failed()) {
            return status;
        }
        address_ = moved;
    }
    std::uint8_t counter = 0;
    waitUntilReady();
    if (const Status status = link_.readCounter(address_, counter); status.failed()) {
        address_.reset();
        return status;
    }
    inStep = counter == *address_;
    // A mismatch is not a failed status: the caller learns of it from `inStep` alone, and no
    // cursor command is sent.
    if (!inStep) {
        return Status::done();
    }
    // A counter moved for the check goes back under the cursor.
    placeCursor(address_);
    return send(Step::ReadBack);
}

Status Sequencer::functionSets(bool longPowered) {
    waitUntilReady();
    if (const Status status = link_.functionSets(longPowered); status.failed()) {
        address_.reset();
        return status;
    }
    // Commands and data only gather here. A Settle entry sends them first, so that its time starts
    // once they have gone out; bytes after the last Settle stay queued for the caller's next
    // send().
    for (std::size_t i = 0; i < setup_.size; ++i) {
        const SetupByte &byte = setup_.bytes[i];
        switch (byte.kind) {
        case SetupByte::Kind::Command:
            link_.command(byte.value);
            break;
        case SetupByte::Kind::Data:
            link_.data(byte.value);
            break;
        case SetupByte::Kind::Settle:
            if (const Status status = send(Step::Initialisation); status.failed()) {
                return status;
            }
            if (!longPowered) {
                clock_.sleep(setup_.settle);
            }
            break;
        }
    }
    return Status::done();
}

Status Sequencer::initialise(bool powerOnWait) {
    if (powerOnWait) {
        givePowerOnTime();
    }
    if (const Status status = functionSets(false); status.failed()) {
        return status;
    }
    // The clear last, so that its execution time overlaps with what comes
    // after the initialisation: it leaves the entry mode and the display's
    // control as they are.
    link_.command(lcd::kDisplayOff);
    link_.command(lcd::kEntryModeIncrement);
    link_.command(displayControl());
    link_.command(lcd::kClearDisplay);
    if (const Status status = send(Step::Initialisation); status.failed()) {
        return status;
    }
    // Recorded, not slept. If a shown cursor belongs elsewhere than address 0, the send below
    // waits this out; otherwise nothing is queued and the wait falls to the next transfer.
    startsBusy(lcd::kClearHomeTime);
    std::optional<std::uint8_t> counter = 0; // the clear's
    placeCursor(counter);
    const Status status = send(Step::Initialisation);
    if (!status.failed()) {
        address_ = counter;
    }
    return status;
}

Status Sequencer::homeAndModes(Step step) {
    link_.command(lcd::kReturnHome);
    // Return home goes out on its own, because the modes queued after it must not reach the
    // controller while it still executes.
    if (const Status status = send(step); status.failed()) {
        return status;
    }
    clock_.sleep(lcd::kClearHomeTime);
    link_.command(lcd::kEntryModeIncrement);
    link_.command(displayControl());
    std::optional<std::uint8_t> counter = 0; // home's
    placeCursor(counter);
    const Status status = send(step);
    if (!status.failed()) {
        address_ = counter;
    }
    return status;
}

Status Sequencer::resynchronise(bool longPowered) {
    address_.reset(); // wherever it was
    if (const Status status = functionSets(longPowered); status.failed()) {
        return status;
    }
    return homeAndModes(Step::Initialisation);
}

Status Sequencer::reassert() {
    link_.command(link_.functionSet());
    link_.command(lcd::kEntryModeIncrement);
    return send(Step::ReadBack);
}

// Changes the counter it is given, usually a local copy that becomes address_ once the send
// succeeds. With the cursor shown at 0x40 and the counter at 0x05, it queues a set-address and the
// counter becomes 0x40; an unknown counter is set too.
void Sequencer::placeCursor(std::optional<std::uint8_t> &counter) {
    if (cursorShown() && counter != cursorAddress_) {
        link_.setAddress(cursorAddress_);
        counter = cursorAddress_;
    }
}

Status Sequencer::setCursor(std::uint8_t bits, std::uint8_t address, bool displayOn) {
    useCursor(bits, address, displayOn);
    link_.command(displayControl());
    return sendPlacingCursor();
}

Status Sequencer::sendPlacingCursor() {
    std::optional<std::uint8_t> counter = address_;
    placeCursor(counter);
    const Status status = send(Step::Transfer);
    if (!status.failed()) {
        address_ = counter;
    }
    return status;
}

Status Sequencer::clear() {
    link_.command(lcd::kClearDisplay);
    if (const Status status = send(Step::Transfer); status.failed()) {
        return status;
    }
    // sendPlacingCursor() starts from address_: an old value equal to the cursor's address would
    // make it skip the command and leave the cursor at 0.
    address_ = 0;
    startsBusy(lcd::kClearHomeTime);
    return sendPlacingCursor();
}

Status Sequencer::defineGlyph(int slot, const ScreenCopy::Glyph &rows) {
    // Eight bytes a slot: slot 3 starts at CGRAM offset 24, and its last row lands at 31.
    link_.command(static_cast<std::uint8_t>(lcd::kSetCgramAddress | slot * 8));
    for (std::uint8_t row : rows) {
        link_.data(row & 0x1F);
    }
    // After CGRAM the address must be set in DDRAM again before text (at
    // the cursor, while it shows).
    const std::uint8_t rest = cursorShown() ? cursorAddress_ : 0;
    link_.setAddress(rest);
    const Status status = send(Step::Transfer);
    if (!status.failed()) {
        address_ = rest;
    }
    return status;
}

Status Sequencer::defineGlyphs(const ScreenCopy &copy) {
    for (int slot = 0; slot < ScreenCopy::kGlyphs; ++slot) {
        if (copy.defined(slot)) {
            if (const Status status = defineGlyph(slot, copy.glyph(slot)); status.failed()) {
                return status;
            }
        }
    }
    return Status::done();
}

Status Sequencer::setSteady(std::uint8_t levels) {
    link_.useSteady(levels);
    link_.idle();
    return send(Step::Transfer);
}

Status Sequencer::update(const ScreenCopy &from, const ScreenCopy &to) {
    Status status = Status::done();
    std::optional<std::uint8_t> end; // the counter after the last run
    // A run of text at (column, line), within one stretch of DDRAM.
    const auto sendRun = [&](int column, int line, std::span<const char> cells) {
        // Each transfer starts with a run's set-address command, so a
        // failed one can be sent again as it is; on a link that sets the
        // counter back itself, a run that goes on where the counter is
        // needs none.
        if (!link_.roomForRun()) {
            status = send(Step::Transfer);
            end.reset();
        }
        const std::uint8_t start = cellAddress(geometry_, column, line);
        const std::optional<std::uint8_t> counter = end ? end : address_;
        if (!(link_.continuesRuns() && counter == start)) {
            link_.setAddress(start);
        }
        std::uint8_t address = start;
        for (char cell : cells) {
            link_.data(static_cast<std::uint8_t>(cell));
            address = afterCharacter(geometry_, address);
        }
        end = address;
    };
    // The callback cannot stop forEachChange(), so after a failure the remaining runs still arrive
    // and the status check skips them.
    forEachChange(from, to, [&](int column, int line, std::span<const char> cells) {
        // Never across the end of a stretch: the next visible cell is
        // elsewhere in DDRAM.
        while (!cells.empty() && !status.failed()) {
            // With 10 cells left and 4 columns to the end of the stretch, the first piece has at
            // most 4 cells; the loop then works out a new address for the rest.
            const auto length = std::min({cells.size(), PortStream::kRunCells,
                                          static_cast<std::size_t>(contiguousEnd(geometry_, column) - column)});
            sendRun(column, line, cells.first(length));
            cells = cells.subspan(length);
            column += static_cast<int>(length);
        }
    });
    if (status.failed()) {
        link_.discard(); // the run gathered after the transfer that failed
        return status;
    }
    // With no cell changed `end` is empty, and copying it into address_ would lose a counter that
    // is still known.
    const bool wrote = end.has_value();
    if (wrote) {
        placeCursor(end);
    }
    status = send(Step::Transfer);
    if (!status.failed() && wrote) {
        address_ = end;
    }
    return status;
}

} // namespace periph
