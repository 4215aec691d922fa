// SPDX-License-Identifier: MIT
#include "display.h"

#include <cerrno>

#include "hd44780_timing.h"
#include "sleeper.h"

namespace periph {
namespace {

using namespace std::chrono_literals;
namespace lcd = hd44780;

// How often a display that seems fine is asked whether it lost power.
constexpr auto kPowerCheckInterval = 1s;

constexpr char kBlank = ' '; // what a clear leaves in DDRAM

// Keys are sampled at most this often, the caller waiting for the next
// sample: longer than a key's contact bounce (a few ms), so a sample never
// sees one, and a loop that polls without a pause no longer fills the bus.
constexpr auto kKeySampleInterval = 5ms;

} // namespace

Display::Display(ExpanderKind kind) : kind_(kind) {
    for (Line &line : shown_) {
        line.fill(kBlank);
    }
}

Status Display::open(int busNumber, ExpanderKind kind, std::unique_ptr<Display> &display) {
    std::unique_ptr<Display> opened(new Display(kind));
    if (const int error = opened->bus_.open(busNumber)) {
        return {error, kStepOpenBus};
    }
    if (kind == ExpanderKind::Pcf8574) {
        opened->expander_ = std::make_unique<Pcf8574>(opened->bus_);
    } else {
        opened->expander_ = std::make_unique<Mcp23017>(opened->bus_);
    }
    if (const Status status = opened->initialise()) {
        return status;
    }
    display = std::move(opened);
    return {};
}

Status Display::fail(Status status) {
    lost_ = true;
    return status;
}

Status Display::send(PortStream &stream, const char *step) {
    if (stream.empty()) {
        return {};
    }
    const int error = expander_->writePort(stream);
    stream.reset();
    if (error != 0) {
        return fail({error, step});
    }
    return {};
}

Status Display::sendCommandAndWait(std::uint8_t instruction, std::chrono::microseconds wait, const char *step) {
    PortStream stream(kBackpackWiring, port_);
    stream.command(instruction);
    if (const Status status = send(stream, step)) {
        return status;
    }
    sleepAtLeast(wait);
    return {};
}

Status Display::initialise() {
    port_ = PortState{};
    PortStream idle(kBackpackWiring, port_);
    idle.idle();
    bool poweredUp = false;
    if (const int error = expander_->configure(idle.bytes()[0], poweredUp)) {
        return fail({error, kStepNoAnswer});
    }
    if (poweredUp) {
        sleepAtLeast(lcd::kPowerOnWait);
    }
    // Initialisation by instruction: three 8-bit function sets bring the
    // controller into step from any state (8-bit, or 4-bit at either
    // nibble), then the switch to 4-bit.
    const char *step = "initialisation failed";
    PortStream stream(kBackpackWiring, port_);
    stream.nibble(lcd::kFunctionSet8Bit, false);
    if (const Status status = send(stream, step)) {
        return status;
    }
    sleepAtLeast(lcd::kAfterFirstFunctionSet);
    stream.nibble(lcd::kFunctionSet8Bit, false);
    if (const Status status = send(stream, step)) {
        return status;
    }
    sleepAtLeast(lcd::kAfterSecondFunctionSet);
    stream.nibble(lcd::kFunctionSet8Bit, false);
    stream.nibble(lcd::kFunctionSet4Bit, false);
    stream.command(lcd::kFunctionSet4Bit2Lines);
    stream.command(lcd::kDisplayOff);
    stream.command(lcd::kClearDisplay);
    if (const Status status = send(stream, step)) {
        return status;
    }
    sleepAtLeast(lcd::kClearHomeTime);
    stream.command(lcd::kEntryModeIncrement);
    stream.command(lcd::kDisplayOn);
    // Put back what the display should show; the clear left it blank.
    Line blank;
    blank.fill(kBlank);
    for (int line = 0; line < lcd::kLines; ++line) {
        if (const Status status = appendChanges(stream, line, blank, shown_[static_cast<std::size_t>(line)])) {
            return status;
        }
    }
    if (const Status status = send(stream, step)) {
        return status;
    }
    lost_ = false;
    lastPowerCheck_ = Clock::now();
    return {};
}

bool Display::needsRestore(Status &status) {
    if (lost_) {
        return true;
    }
    const Clock::time_point now = Clock::now();
    if (now - lastPowerCheck_ < kPowerCheckInterval) {
        return false;
    }
    lastPowerCheck_ = now;
    bool powerCycled = false;
    if (const int error = expander_->lostConfiguration(powerCycled)) {
        status = fail({error, "transfer failed"});
        return true;
    }
    return powerCycled;
}

Status Display::appendChanges(PortStream &stream, int line, const Line &from, const Line &to) {
    const auto differs = [&](int column) {
        return from[static_cast<std::size_t>(column)] != to[static_cast<std::size_t>(column)];
    };
    int column = 0;
    while (column < lcd::kColumns) {
        if (!differs(column)) {
            ++column;
            continue;
        }
        if (stream.room() < PortStream::kLongestRun) {
            if (const Status status = send(stream, "transfer failed")) {
                return status;
            }
        }
        stream.command(static_cast<std::uint8_t>(lcd::kSetDdramAddress | (lcd::kLineStart[line] + column)));
        // A single unchanged cell inside a run is cheaper to send again (one
        // character) than a new address command with its RS changes.
        while (column < lcd::kColumns &&
               (differs(column) || (column + 1 < lcd::kColumns && differs(column + 1)))) {
            stream.data(static_cast<std::uint8_t>(to[static_cast<std::size_t>(column)]));
            ++column;
        }
    }
    return {};
}

Status Display::recoverIfNeeded(bool &restored) {
    Status status;
    restored = needsRestore(status);
    if (!restored) {
        return {};
    }
    return status ? status : initialise();
}

Status Display::clear() {
    for (Line &line : shown_) {
        line.fill(kBlank);
    }
    bool restored = false;
    if (const Status status = recoverIfNeeded(restored); status || restored) {
        return status;
    }
    return sendCommandAndWait(lcd::kClearDisplay, lcd::kClearHomeTime, "transfer failed");
}

Status Display::update(const std::array<Line, lcd::kLines> &next) {
    const std::array<Line, lcd::kLines> before = shown_;
    shown_ = next;
    bool restored = false;
    if (const Status status = recoverIfNeeded(restored); status || restored) {
        return status;
    }
    PortStream stream(kBackpackWiring, port_);
    for (int line = 0; line < lcd::kLines; ++line) {
        const auto row = static_cast<std::size_t>(line);
        if (const Status failed = appendChanges(stream, line, before[row], next[row])) {
            return failed;
        }
    }
    return send(stream, "transfer failed");
}

Status Display::write(int line, int column, const char *text) {
    std::array<Line, lcd::kLines> next = shown_;
    Line &row = next[static_cast<std::size_t>(line)];
    for (int cell = column; cell < lcd::kColumns && *text != '\0'; ++cell, ++text) {
        row[static_cast<std::size_t>(cell)] = *text;
    }
    return update(next);
}

Status Display::showLines(const char *line0, const char *line1) {
    std::array<Line, lcd::kLines> next;
    const char *texts[lcd::kLines] = {line0, line1};
    for (std::size_t line = 0; line < next.size(); ++line) {
        const char *text = texts[line];
        for (char &cell : next[line]) {
            cell = *text != '\0' ? *text++ : kBlank;
        }
    }
    return update(next);
}

Status Display::readKeys(std::uint8_t &levels) {
    const Clock::time_point due = lastKeySample_ + kKeySampleInterval;
    if (const Clock::time_point now = Clock::now(); now < due) {
        sleepAtLeast(std::chrono::duration_cast<std::chrono::microseconds>(due - now));
    }
    lastKeySample_ = Clock::now();
    bool restored = false;
    if (const Status status = recoverIfNeeded(restored)) {
        return status;
    }
    if (const int error = expander_->readKeys(levels)) {
        return fail({error, "transfer failed"});
    }
    return {};
}

} // namespace periph
