// SPDX-License-Identifier: MIT
#include "display/display.h"

#include <algorithm>

#include "backpack/backpack_drivers.h"

namespace periph {
namespace {

std::array<std::uint16_t, Display::kMaxAddresses> copied(std::span<const std::uint16_t> addresses) {
    std::array<std::uint16_t, Display::kMaxAddresses> copy{};
    std::copy_n(addresses.begin(), std::min(addresses.size(), copy.size()), copy.begin());
    return copy;
}

} // namespace

Display::Display(const DisplayKind &kind, const Clock &clock)
    : addresses_(copied(kind.addresses)),
      backpack_(makeBackpack(bus_, *kind.backpack,
                             std::span(addresses_).first(std::min(kind.addresses.size(), kMaxAddresses)))),
      keys_(backpack_->keys()), controller_(*backpack_, backpack_->bits(), *kind.geometry, clock), powerCheck_(clock),
      sampler_(clock), shown_(*kind.geometry), sent_(*kind.geometry) {}

Status Display::open(I2cBus &&bus, const DisplayKind &kind, std::shared_ptr<Display> &display) {
    auto opened = std::make_shared<Display>(kind);
    if (const Status status = opened->start(std::move(bus)); status.failed()) {
        return status;
    }
    display = std::move(opened);
    return Status::done();
}

Status Display::start(I2cBus &&bus) {
    bus_ = std::move(bus);
    return initialise();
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
    return bringIntoStep(true);
}

Status Display::bringIntoStep(bool clearing) {
    ++broughtIntoStep_;
    controller_.useSteady(backpack_->displayLeds(colour_));
    backpack_->showSideLeds(colour_, false);
    controller_.useCursor(cursor_.bits, cursor_.address);
    bool poweredUp = false;
    if (const int error = backpack_->findPowerOnState(poweredUp)) {
        return Status::failure(error, Step::NoAnswer); // still lost, as it was
    }
    if (!owner_.held()) {
        pid_t holder = 0;
        if (owner_.take(bus_.node(), backpack_->address(), holder) != 0) {
            return Status::inUse(backpack_->address(), static_cast<int>(holder));
        }
    }
    powerUpPending_ = powerUpPending_ || poweredUp;
    // Where the controller cannot be read, nothing tells that its power-on
    // reset is over: it gets the whole power-on time, before the expander
    // drives the first edge of E.
    if (powerUpPending_ && !backpack_->readsDisplay()) {
        controller_.givePowerOnTime();
    }
    if (const int error = backpack_->configure(controller_.idleLevel())) {
        return Status::failure(error, Step::NoAnswer);
    }
    // Where it can be read, its busy flag tells: an expander in its
    // power-on state may have had power for long (it is so until first
    // written), and a controller found out of step may have been reset a
    // moment ago.
    bool powerOnWait = false;
    if (backpack_->readsDisplay() && (powerUpPending_ || !clearing)) {
        if (const Status status = controller_.readBusy(powerOnWait); status.failed()) {
            return status;
        }
    }
    // A controller that kept its power may still show its text: unless the
    // display is to be cleared it is only brought back into step, so no
    // blank frame shows.
    const bool initialising = clearing || powerUpPending_;
    if (powerOnWait && !initialising) {
        controller_.givePowerOnTime();
    }
    const Status status = initialising ? controller_.initialise(powerOnWait) : controller_.resynchronise(false);
    if (status.failed()) {
        return status;
    }
    powerUpPending_ = false;
    sentColour_ = colour_;
    sentCursor_ = cursor_;
    return sendEverything(!clearing);
}

Status Display::refresh() {
    ++broughtIntoStep_;
    if (const Status status = controller_.resynchronise(true); status.failed()) {
        return status;
    }
    return sendEverything(true);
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
    powerCheck_.seen();
    return Status::done();
}

Status Display::checkInStep(bool &inStep, bool &readBack) {
    readBack = readsController_ && backpack_->readsDisplay();
    if (readBack) {
        return controller_.verify(inStep);
    }
    bool powerCycled = false;
    const Status status = attempt([&] { return backpack_->lostConfiguration(powerCycled); }, Step::Transfer);
    inStep = !powerCycled;
    return status;
}

Status Display::bringBackIfNeeded() {
    bool readBackMismatch = false;
    if (inStep_ && powerCheck_.due()) {
        bool inStep = true, readBack = false;
        if (const Status status = noted(checkInStep(inStep, readBack)); status.failed()) {
            return status;
        }
        if (inStep && readBack) {
            // In step, but a lost E edge may still have changed a setting
            // that moves no counter.
            if (const Status status = noted(controller_.reassert()); status.failed()) {
                return status;
            }
            powerCheck_.seen();
        } else if (inStep) {
            // A display that cannot be read back, its expander as
            // configured: noise on E may still have put the controller out
            // of nibble step or garbled what it shows, and left no mark that
            // could be read. It is brought into step and sent again.
            return noted(refresh());
        } else {
            inStep_ = false;
            readBackMismatch = readBack;
            // Its expander was reset, so the controller was too.
            powerUpPending_ = powerUpPending_ || !readBack;
        }
    }
    if (inStep_) {
        return Status::done();
    }
    const Status status = bringIntoStep(false);
    if (!status.failed() && readBackMismatch) {
        // Just brought into step, so it must read back as such; if it does
        // not, the controller cannot be read and the expander's power-on
        // state is the check from now on.
        bool inStep = true;
        if (const Status verified = noted(controller_.verify(inStep)); verified.failed()) {
            return verified;
        }
        readsController_ = inStep;
    }
    return status;
}

Status Display::sendChanges() {
    if (clearPending_) {
        if (const Status status = noted(controller_.clear()); status.failed()) {
            return status;
        }
        sent_.clear();
        clearPending_ = false;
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
        if (const Status status = noted(controller_.setCursor(cursor_.bits, cursor_.address)); status.failed()) {
            return status;
        }
        sentCursor_ = cursor_;
    }
    return Status::done();
}

Status Display::sync() {
    if (const Status status = bringBackIfNeeded(); status.failed()) {
        return status; // one attempt to bring it back per call
    }
    const Status status = sendChanges();
    if (!status.failed()) {
        return status;
    }
    // A transfer kept failing: bringing the display back sends everything.
    if (const Status again = bringBackIfNeeded(); again.failed()) {
        return again;
    }
    return sendChanges();
}

Status Display::clear() {
    shown_.clear();
    clearPending_ = true;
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
    cursor_ = {bits, cellAddress(shown_.geometry(), column, line)};
    return sync();
}

Status Display::readKeys(std::uint8_t &levels) {
    const auto sample = [&] {
        return noted(sampler_.sample(*keys_, levels));
    };
    if (const Status status = bringBackIfNeeded(); status.failed()) {
        return status;
    }
    if (const Status status = sample(); !status.failed()) {
        return status;
    }
    if (const Status again = bringBackIfNeeded(); again.failed()) {
        return again;
    }
    return sample();
}

} // namespace periph
