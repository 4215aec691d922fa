// SPDX-License-Identifier: MIT
#include "display/display.h"

#include <algorithm>
#include <utility>

#include "backpack/backpack_drivers.h"
#include "display/display_keeper.h"
#include "port/transport.h"
#include "support/retry.h"
#include "support/this_process.h"

namespace periph {
namespace {

std::array<std::uint16_t, Display::kMaxAddresses> copied(std::span<const std::uint16_t> addresses) {
    std::array<std::uint16_t, Display::kMaxAddresses> copy{};
    std::copy_n(addresses.begin(), std::min(addresses.size(), copy.size()), copy.begin());
    return copy;
}

} // namespace

Display::Display(const DisplayKind &kind, const Clock &clock)
    : clock_(clock), addresses_(copied(kind.addresses)),
      backpack_(makeBackpack(bus_, *kind.backpack,
                             std::span(addresses_).first(std::min(kind.addresses.size(), kMaxAddresses)))),
      keys_(backpack_->keys()), contrast_(kind.contrast), setup_(setupFor(*kind.backpack, kind.geometry->twoLineMode, kind.contrast)),
      link_(makeLink(bus_, *backpack_, setup_.byteFunctionSet, kind.geometry->twoLineMode, clock)),
      controller_(*link_, setup_, *kind.geometry, clock), powerCheck_(clock),
      scrub_(clock, kind.geometry->lines, kind.scrubPeriod), sampler_(clock), shown_(*kind.geometry),
      sent_(*kind.geometry), drivenBy_(thisProcess()) {}

Display::~Display() { keepDisplay(*this, false); }

void Display::driveFromThisProcess() {
    if (const pid_t here = thisProcess(); here != drivenBy_) {
        drivenBy_ = here;
        inStep_ = false;
    }
}

Status Display::open(I2cBus &&bus, const DisplayKind &kind, std::shared_ptr<Display> &display, bool keepGlass) {
    auto opened = std::make_shared<Display>(kind);
    if (const Status status = opened->start(std::move(bus), keepGlass); status.failed()) {
        return status;
    }
    display = std::move(opened);
    return Status::done();
}

Status Display::start(I2cBus &&bus, bool keepGlass) {
    bus_ = std::move(bus);
    return keepGlass ? initialiseKeepingGlass() : initialise();
}

Status Display::start(int busNumber) {
    I2cBus bus;
    if (const int error = bus.open(busNumber)) {
        return Status::failure(error, Step::OpenBus);
    }
    return start(std::move(bus));
}

Status Display::initialise() {
    shown_.clear(); // the copy keeps its glyphs across an Init of the same display
    colour_ = kWhite;
    cursor_ = {};
    inStep_ = false; // until the controller is in step again
    return bringIntoStepAgainAndAgain(true);
}

Status Display::initialiseKeepingGlass() {
    shown_.forget();
    colour_ = kWhite;
    cursor_ = {};
    inStep_ = false;
    if (const Status status = bringIntoStepAgainAndAgain(false); status.failed()) {
        return status;
    }
    if (!controller_.readsController()) {
        return Status::done(); // the text stays unknown, and unsent, until written
    }
    if (const Status status = noted(controller_.readText(shown_)); status.failed()) {
        return status;
    }
    sent_ = shown_;
    return Status::done();
}

Status Display::bringIntoStepAgainAndAgain(bool clearing) {
    Status status = bringIntoStep(clearing);
    for (int attempt = 1; status.failed() && attempt < kTransferAttempts; ++attempt) {
        if (status.step() == Step::NoAnswer || status.step() == Step::InUse) {
            break; // nothing to begin again with
        }
        status = bringIntoStep(clearing);
    }
    return status;
}

Status Display::bringIntoStep(bool clearing) {
    ++broughtIntoStep_;
    blankByClear_ = false; // until the initialisation's clear is done
    bringingBackSince_ = clock_.now();
    controller_.useSteady(backpack_->displayLeds(colour_));
    backpack_->showSideLeds(colour_, false);
    controller_.useCursor(cursor_.bits, cursor_.address, cursor_.displayOn);
    bool poweredUp = false;
    if (const int error = backpack_->findPowerOnState(poweredUp)) {
        return Status::failure(error, Step::NoAnswer); // still lost, as it was
    }
    if (!owner_.held()) {
        pid_t holder = 0;
        if (owner_.take(bus_, backpack_->address(), holder) != 0) {
            return Status::inUse(backpack_->address(), static_cast<int>(holder));
        }
    }
    powerUpPending_ = powerUpPending_ || poweredUp;
    // Where the controller cannot be read, nothing tells that its power-on
    // reset is over: it gets the whole power-on time, before the expander
    // drives the first edge of E. Where nothing tells a power cycle either
    // (a module with no chip that shows one), it may have had one. A
    // backpack that reads the busy flag as it configures the chip tells.
    const bool busyReadInConfigure = backpack_->readsBusyInConfigure();
    if ((powerUpPending_ || !backpack_->tellsPowerUp()) && !controller_.readsController() && !busyReadInConfigure) {
        controller_.givePowerOnTime();
    }
    if (const int error = backpack_->configure(controller_.idleLevel())) {
        return Status::failure(error, Step::NoAnswer);
    }
    // Where it can be read, its busy flag tells: an expander in its
    // power-on state may have had power for long (it is so until first
    // written), and a controller found out of step may have been reset a
    // moment ago.
    // A controller that kept its power may still show its text: unless the
    // display is to be cleared it is only brought back into step, so no
    // blank frame shows.
    const bool initialising = clearing || powerUpPending_;
    bool powerOnWait = false;
    if (controller_.readsController() && (powerUpPending_ || !clearing)) {
        if (const Status status = controller_.readBusy(initialising, powerOnWait); status.failed()) {
            return status;
        }
    } else if (busyReadInConfigure) {
        powerOnWait = backpack_->busyInConfigure();
    }
    if (powerOnWait && !initialising) {
        controller_.givePowerOnTime();
    }
    const Status status = initialising ? controller_.initialise(powerOnWait) : controller_.resynchronise(false);
    if (status.failed()) {
        return status;
    }
    if (initialising) {
        shown_.blankUnknown(); // the initialisation's clear blanked what the copy did not know
    }
    powerUpPending_ = false;
    sentColour_ = colour_;
    sentCursor_ = cursor_;
    blankByClear_ = clearing; // the initialisation's clear, and no text after it
    return sendEverything(!clearing);
}

Status Display::sendEverything(bool text) {
    if (const Status glyphs = controller_.defineGlyphs(shown_); glyphs.failed()) {
        return glyphs;
    }
    if (text) {
        ScreenCopy unknown(shown_.geometry());
        unknown.forget();
        if (const Status sent = controller_.update(unknown, shown_); sent.failed()) {
            return sent;
        }
    }
    sent_ = shown_;
    clearPending_ = false;
    inStep_ = true;
    powerCheck_.seenAt(bringingBackSince_);
    return Status::done();
}

Status Display::checkInStep(bool &inStep, bool &readBack, bool readController) {
    readBack = readController && readsController_ && controller_.readsController();
    if (readBack) {
        return controller_.verify(inStep);
    }
    bool powerCycled = false;
    const Status status = attempt([&] { return backpack_->lostConfiguration(powerCycled); }, Step::Transfer);
    inStep = !powerCycled;
    return status;
}

Status Display::readBackInStep() {
    bool inStep = true;
    const Status status = controller_.verify(inStep);
    if (status.failed() || !inStep) {
        inStep_ = false;
        readBackMismatch_ = !status.failed();
    }
    return status;
}

Status Display::bringBackIfNeeded() {
    bool readBackMismatch = std::exchange(readBackMismatch_, false);
    const bool inPlaceOfClear = std::exchange(checkInsteadOfClear_, false);
    if (inStep_ && (powerCheck_.due() || inPlaceOfClear)) {
        // One in place of a clear keeps the schedule, and the scrub's slice.
        const bool scheduled = powerCheck_.due();
        checkedThisCall_ = checkedThisCall_ || scheduled;
        const Clock::TimePoint started = clock_.now();
        bool inStep = true, readBack = false;
        if (const Status status = noted(checkInStep(inStep, readBack, false)); status.failed()) {
            return status;
        }
        if (inStep) {
            // What the check cannot see (a lost edge on a display that
            // cannot be read, a stray instruction) is the scrub's.
            if (scheduled) {
                powerCheck_.seenAt(started);
            }
            return Status::done();
        }
        inStep_ = false;
        // Its expander was reset, so the controller was too.
        powerUpPending_ = true;
    }
    if (inStep_) {
        return Status::done();
    }
    checkedThisCall_ = true;
    const Status status = bringIntoStepAgainAndAgain(false);
    if (status.failed()) {
        return status;
    }
    // Checked again before the call returns: a fault that fell inside the
    // bring-back is seen now, not a period later.
    bool inStep = true, readBack = false;
    if (const Status checked = noted(checkInStep(inStep, readBack, true)); checked.failed()) {
        return checked;
    }
    if (!inStep && readBack && readBackMismatch) {
        // Just brought into step, yet it reads back out of step again: the
        // controller cannot be read (its RW line does not reach it), and the
        // expander's power-on state is the check from now on.
        readsController_ = false;
        return status;
    }
    if (!inStep) {
        inStep_ = false;
        powerUpPending_ = powerUpPending_ || !readBack;
        return noted(bringIntoStepAgainAndAgain(false)); // checked at the next period
    }
    return status;
}

Status Display::scrubSlice(const ScrubSchedule::Slice &slice) {
    const bool readBack = readsController_ && controller_.readsController();
    // A stray instruction may have set a mode that decides where what is
    // written lands (the entry mode, which sends text backwards; a one-line
    // function set): each slice that sends text or glyphs sets them first,
    // so that what it sends lands as sent. Where nothing reads the
    // controller back, nothing sees it out of nibble step either: it is
    // brought back into step with them. Where it is read back, it is read
    // first: a function set would take a controller reset meanwhile out of
    // the 8-bit mode that the check sees a reset by.
    if (slice.part == ScrubSchedule::Part::Line || (slice.part == ScrubSchedule::Part::Glyphs && sent_.anyGlyph())) {
        if (readBack) {
            if (const Status status = readBackInStep(); status.failed() || !inStep_) {
                return status; // brought back by the check's own way
            }
        }
        if (const Status status = readBack ? controller_.reassert() : controller_.resynchronise(true);
            status.failed()) {
            return status;
        }
    }
    switch (slice.part) {
    case ScrubSchedule::Part::Expander: {
        bool lost = false;
        if (const int error = backpack_->scrub(controller_.idleLevel(), lost)) {
            return Status::failure(error, Step::Transfer);
        }
        if (lost) {
            inStep_ = false;
            powerUpPending_ = true; // its registers as after a reset: initialised afresh
        }
        return Status::done();
    }
    case ScrubSchedule::Part::Modes:
        return restoreModes();
    case ScrubSchedule::Part::Glyphs:
        return controller_.defineGlyphs(sent_);
    case ScrubSchedule::Part::Line: {
        ScreenCopy from = sent_;
        from.forgetLine(slice.line);
        blankByClear_ = false;
        return controller_.update(from, sent_);
    }
    }
    return Status::done();
}

Status Display::restoreModes() {
    const bool readBack = readsController_ && controller_.readsController();
    if (readBack) {
        // Out of nibble step, it would be brought back into step here
        // without a word: what it showed meanwhile is the check's to mend.
        if (const Status status = readBackInStep(); status.failed() || !inStep_) {
            return status;
        }
    }
    if (const Status status = controller_.resynchronise(true); status.failed()) {
        return status;
    }
    if (!readBack) {
        return Status::done(); // a reset still shows to the check, in the expander's registers
    }
    for (int line = 0; line < sent_.geometry().lines; ++line) {
        const std::span<const char> cells = sent_.line(line);
        const auto shown = std::find_if(cells.begin(), cells.end(), [](char cell) { return cell != ScreenCopy::kBlank; });
        if (shown == cells.end()) {
            continue;
        }
        const int column = static_cast<int>(shown - cells.begin());
        bool matches = false;
        const Status status =
            controller_.readsCell(cellAddress(sent_.geometry(), column, line), static_cast<std::uint8_t>(*shown), matches);
        if (!status.failed() && !matches) {
            inStep_ = false; // reset, its text blanked: initialised afresh
            powerUpPending_ = true;
        }
        return status;
    }
    return Status::done(); // nothing shown that a reset could have taken
}

Status Display::scrubIfDue() {
    // One piece of upkeep a call: a call that checked or brought the
    // display back leaves the slice to the next.
    if (checkedThisCall_) {
        return Status::done();
    }
    const std::optional<ScrubSchedule::Slice> slice = scrub_.due();
    if (!slice || !inStep_) {
        return Status::done();
    }
    const Status status = noted(scrubSlice(*slice));
    scrub_.sent();
    return inStep_ ? status : bringBackIfNeeded(); // a failed slice too: it brings the display back
}

Status Display::upkeep() {
    checkedThisCall_ = false;
    if (const Status status = bringBackIfNeeded(); status.failed()) {
        return status;
    }
    return scrubIfDue();
}

std::chrono::microseconds Display::untilUpkeep() const {
    if (!inStep_) {
        return std::chrono::duration_cast<std::chrono::microseconds>(PowerCheck::kInterval); // tried again then
    }
    return std::min(powerCheck_.untilDue(), scrub_.untilDue());
}

Status Display::sendChanges() {
    if (clearPending_) {
        if (const Status status = noted(controller_.clear()); status.failed()) {
            return status;
        }
        sent_.clear();
        clearPending_ = false;
        blankByClear_ = true;
    }
    // A glyph on the glass changes at once: the controller draws its cells
    // from CGRAM, so no text is sent again for it.
    for (int slot = 0; slot < ScreenCopy::kGlyphs; ++slot) {
        if (shown_.defined(slot) && (!sent_.defined(slot) || sent_.glyph(slot) != shown_.glyph(slot))) {
            if (const Status status = noted(controller_.defineGlyph(slot, shown_.glyph(slot))); status.failed()) {
                return status;
            }
            sent_.defineGlyph(slot, shown_.glyph(slot));
        }
    }
    if (!(sent_ == shown_)) {
        blankByClear_ = false;
        if (const Status status = noted(controller_.update(sent_, shown_)); status.failed()) {
            return status;
        }
        sent_ = shown_;
    }
    if (colour_ != sentColour_) {
        if (const Status status = noted(attempt([&] { return backpack_->showSideLeds(colour_, true); }, Step::Transfer));
            status.failed()) {
            return status;
        }
        if (const Status status = noted(controller_.setSteady(backpack_->displayLeds(colour_))); status.failed()) {
            return status;
        }
        sentColour_ = colour_;
    }
    if (!(cursor_ == sentCursor_)) {
        if (const Status status = noted(controller_.setCursor(cursor_.bits, cursor_.address, cursor_.displayOn)); status.failed()) {
            return status;
        }
        sentCursor_ = cursor_;
    }
    return Status::done();
}

Status Display::sync() {
    checkedThisCall_ = false;
    if (const Status status = bringBackIfNeeded(); status.failed()) {
        return status; // one attempt to bring it back per call
    }
    if (const Status status = sendChanges(); !status.failed()) {
        return scrubIfDue();
    }
    // A transfer kept failing: bringing the display back sends everything.
    if (const Status again = bringBackIfNeeded(); again.failed()) {
        return again;
    }
    if (const Status status = sendChanges(); status.failed()) {
        return status;
    }
    return scrubIfDue();
}

Status Display::clear() {
    shown_.clear();
    if (clearPending_ || !blankByClear_ || !(sent_ == shown_)) {
        clearPending_ = true;
    } else {
        // Blank since its own clear: the check (a few bytes) tells that it
        // is there and in step, at less than a clear's cost.
        checkInsteadOfClear_ = true;
    }
    return sync();
}

Status Display::write(int column, int line, const char *text) {
    shown_.write(column, line, text);
    return sync();
}

Status Display::showLines(const char *line0, const char *line1) {
    shown_.setLine(0, line0);
    shown_.setLine(1, line1);
    return sync();
}

Status Display::defineChar(int slot, const ScreenCopy::Glyph &rows) {
    if (!shown_.defineGlyph(slot, rows)) {
        return Status::done();
    }
    return sync();
}

Status Display::setColour(unsigned colour) {
    colour_ = colour;
    return sync();
}

Status Display::setCursor(int column, int line, std::uint8_t bits) {
    cursor_.bits = bits;
    cursor_.address = cellAddress(shown_.geometry(), column, line);
    return sync();
}

Status Display::setDisplayOn(bool on) {
    cursor_.displayOn = on;
    return sync();
}

Status Display::readKeys(std::uint8_t &levels) {
    checkedThisCall_ = false;
    const auto sample = [&] {
        return noted(sampler_.sample(*keys_, levels));
    };
    if (const Status status = bringBackIfNeeded(); status.failed()) {
        return status;
    }
    if (const Status status = sample(); !status.failed()) {
        return scrubIfDue();
    }
    if (const Status again = bringBackIfNeeded(); again.failed()) {
        return again;
    }
    if (const Status status = sample(); status.failed()) {
        return status;
    }
    return scrubIfDue();
}

} // namespace periph
