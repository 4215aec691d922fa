// SPDX-License-Identifier: MIT
#include "display.h"

#include <algorithm>

#include "mcp23008.h"
#include "mcp23017.h"
#include "pcf8574.h"

namespace periph {
namespace {

using periphtables::ExpanderChip;

// The MCPs are given the address they were found at; a PCF8574 looks for
// itself at each in turn.
std::unique_ptr<PortExpander> makeExpander(const BackpackRow &backpack, std::span<const std::uint16_t> addresses,
                                           const DisplayWiring &wiring, I2cBus &bus) {
    switch (backpack.chip) {
    case ExpanderChip::Pcf8574: return std::make_unique<Pcf8574>(bus, wiring, addresses);
    case ExpanderChip::Mcp23008: return std::make_unique<Mcp23008>(bus, backpack, addresses.front());
    case ExpanderChip::Mcp23017: return std::make_unique<Mcp23017>(bus, backpack, addresses.front());
    }
    return nullptr;
}

std::array<std::uint16_t, Display::kMaxAddresses> copied(std::span<const std::uint16_t> addresses) {
    std::array<std::uint16_t, Display::kMaxAddresses> copy{};
    std::copy_n(addresses.begin(), std::min(addresses.size(), copy.size()), copy.begin());
    return copy;
}

constexpr std::uint8_t otherPort(std::uint8_t port) { return port == periphtables::kPortA ? periphtables::kPortB : periphtables::kPortA; }

} // namespace

Display::Display(const DisplayKind &kind)
    : backpack_(kind.backpack), addresses_(copied(kind.addresses)), wiring_(portWiring(*kind.backpack)),
      expander_(makeExpander(*kind.backpack, std::span(addresses_).first(std::min(kind.addresses.size(), kMaxAddresses)),
                             wiring_, bus_)),
      controller_(*expander_, policy_, wiring_, *kind.geometry), shown_(*kind.geometry) {
    if (kind.backpack->keys.count > 0) {
        keys_ = dynamic_cast<KeyInput *>(expander_.get());
    }
}

Status Display::open(int busNumber, const DisplayKind &kind, std::shared_ptr<Display> &display) {
    auto opened = std::make_shared<Display>(kind);
    if (const int error = opened->bus_.open(busNumber)) {
        return Status::failure(error, Step::OpenBus);
    }
    if (const Status status = opened->initialise(); status.failed()) {
        return status;
    }
    display = std::move(opened);
    return Status::done();
}

Status Display::initialise() {
    shown_.clear(); // the copy keeps its glyphs across an Init of the same display

    const std::uint8_t port = displayPort(*backpack_);
    controller_.useSteady(ledLevels(*backpack_, port, kWhite));
    expander_->setSideLeds(ledLevels(*backpack_, otherPort(port), kWhite), false);
    controller_.useCursor(0, 0);
    policy_.markLost(); // until the controller is in step again
    return bringIntoStep(true);
}

Status Display::bringIntoStep(bool clearing) {
    bool poweredUp = false;
    if (const int error = expander_->configure(controller_.idleLevel(), poweredUp)) {
        return Status::failure(error, Step::NoAnswer); // still lost, as it was
    }
    powerUpPending_ = powerUpPending_ || poweredUp;
    // An expander in its power-on state may have had power for long (it is
    // so until first written): a controller whose busy flag reads clear
    // has finished its power-on reset, and needs no wait.
    bool powerOnWait = powerUpPending_;
    if (powerUpPending_ && expander_->readsDisplay()) {
        if (const Status status = controller_.readBusy(powerOnWait); status.failed()) {
            return status;
        }
    }
    // A controller that kept its power may still show its text: unless the
    // display is to be cleared it is only brought back into step, so no
    // blank frame shows.
    const Status status =
        clearing || powerUpPending_ ? controller_.initialise(powerOnWait) : controller_.resynchronise();
    if (status.failed()) {
        return status;
    }
    powerUpPending_ = false;
    if (const Status glyphs = controller_.defineGlyphs(shown_); glyphs.failed()) {
        return glyphs;
    }
    if (!clearing) {
        ScreenCopy unknown(shown_.geometry());
        unknown.forget();
        if (const Status sent = controller_.update(unknown, shown_); sent.failed()) {
            return sent;
        }
    }
    policy_.markInStep();
    return Status::done();
}

Status Display::checkInStep(bool &inStep, bool &readBack) {
    readBack = readsController_ && expander_->readsDisplay();
    if (readBack) {
        return controller_.verify(inStep);
    }
    bool powerCycled = false;
    const Status status = policy_.attempt([&] { return expander_->lostConfiguration(powerCycled); }, Step::Transfer);
    inStep = !powerCycled;
    return status;
}

Status Display::ensureInStep(bool &rewritten) {
    rewritten = false;
    bool readBackMismatch = false;
    if (!policy_.lost() && policy_.powerCheckDue()) {
        bool inStep = true, readBack = false;
        if (const Status status = checkInStep(inStep, readBack); status.failed()) {
            return status;
        }
        inStep ? policy_.noteConfigured() : policy_.markLost();
        readBackMismatch = !inStep && readBack;
    }
    if (!policy_.lost()) {
        return Status::done();
    }
    const Status status = bringIntoStep(false);
    rewritten = !status.failed();
    if (rewritten && readBackMismatch) {
        // Just brought into step, so it must read back as such; if it does
        // not, the controller cannot be read and the expander's power-on
        // state is the check from now on.
        bool inStep = true;
        if (const Status verified = controller_.verify(inStep); verified.failed()) {
            return verified;
        }
        readsController_ = inStep;
    }
    return status;
}

template <typename Operation> Status Display::withRecovery(Operation operation) {
    bool rewritten = false;
    if (const Status status = ensureInStep(rewritten); status.failed()) {
        return status; // one attempt to bring it back per call
    }
    const Status status = operation(rewritten);
    if (!status.failed() || !policy_.lost()) {
        return status;
    }
    if (const Status again = ensureInStep(rewritten); again.failed()) {
        return again;
    }
    return operation(rewritten);
}

Status Display::update(const ScreenCopy &next) {
    const ScreenCopy before = shown_;
    shown_ = next;
    return withRecovery([&](bool rewritten) { return rewritten ? Status::done() : controller_.update(before, shown_); });
}

Status Display::clear() {
    shown_.clear();
    return withRecovery([&](bool rewritten) { return rewritten ? Status::done() : controller_.clear(); });
}

Status Display::write(int column, int line, const char *text) {
    ScreenCopy next = shown_;
    next.write(column, line, text);
    return update(next);
}

Status Display::showLines(const char *line0, const char *line1) {
    ScreenCopy next = shown_;
    next.setLine(0, line0);
    next.setLine(1, line1);
    return update(next);
}

Status Display::defineChar(int slot, const ScreenCopy::Glyph &rows) {
    if (!shown_.defineGlyph(slot, rows)) {
        return Status::done();
    }
    // A glyph on the glass changes at once: the controller draws its cells
    // from CGRAM, so no text is sent again.
    return withRecovery(
        [&](bool rewritten) { return rewritten ? Status::done() : controller_.defineGlyph(slot, shown_.glyph(slot)); });
}

Status Display::setColour(unsigned colour) {
    const std::uint8_t port = displayPort(*backpack_);
    const std::uint8_t steady = ledLevels(*backpack_, port, colour);
    const std::uint8_t side = ledLevels(*backpack_, otherPort(port), colour);
    controller_.useSteady(steady);
    expander_->setSideLeds(side, false); // a recovery configures it so
    return withRecovery([&](bool rewritten) {
        if (rewritten) {
            return Status::done();
        }
        if (const Status status = policy_.attempt([&] { return expander_->setSideLeds(side, true); }, Step::Transfer);
            status.failed()) {
            return status;
        }
        return controller_.setSteady(steady);
    });
}

Status Display::setCursor(int column, int line, std::uint8_t bits) {
    const std::uint8_t address = cellAddress(shown_.geometry(), column, line);
    controller_.useCursor(bits, address);
    return withRecovery([&](bool rewritten) { return rewritten ? Status::done() : controller_.setCursor(bits, address); });
}

Status Display::readKeys(std::uint8_t &levels) {
    return withRecovery([&](bool) { return sampler_.sample(*keys_, policy_, levels); });
}

} // namespace periph
