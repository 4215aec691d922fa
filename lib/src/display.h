// SPDX-License-Identifier: MIT
// One 16x2 display: the controller behind its expander, the copy of what it
// should show, and the way back after it was lost. Results are a Status.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>

#include "hd44780.h"
#include "i2c_bus.h"
#include "port_expander.h"

namespace periph {

struct Status {
    int error = 0;              // 0, or the errno of the failed step
    const char *step = nullptr; // what failed, for the message
    explicit operator bool() const { return error != 0; }
};

// The steps of Display::open whose failures get a message of their own
// (arrays, so each has one address to compare the step with).
inline constexpr char kStepOpenBus[] = "cannot open the bus";
inline constexpr char kStepNoAnswer[] = "no answer from the display's expander";

enum class ExpanderKind { Pcf8574, Mcp23017 };

class Display {
public:
    Display(const Display &) = delete;
    Display &operator=(const Display &) = delete;

    // Opens the bus, finds the expander, initialises the controller and
    // clears the display with the backlight on.
    static Status open(int busNumber, ExpanderKind kind, std::unique_ptr<Display> &display);

    Status clear();
    // Writes text from (line, column), clipped at the last column; only the
    // cells that change go to the bus.
    Status write(int line, int column, const char *text);
    // Shows exactly these two texts, each clipped and padded with blanks.
    Status showLines(const char *line0, const char *line1);
    Status readKeys(std::uint8_t &levels);

    bool hasKeys() const { return kind_ == ExpanderKind::Mcp23017; }
    int busNumber() const { return bus_.number(); }
    std::uint16_t address() const { return expander_->address(); }

private:
    using Line = std::array<char, hd44780::kColumns>;
    using Clock = std::chrono::steady_clock;

    explicit Display(ExpanderKind kind);

    // True when the display must be initialised again before the next
    // operation: it was lost, or it was power-cycled underneath.
    bool needsRestore(Status &status);
    // Re-initialises a display that needs it, putting the copy back;
    // `restored` tells that the whole copy was just sent.
    Status recoverIfNeeded(bool &restored);
    // Runs the initialisation by instruction, then puts the copy back.
    Status initialise();
    Status send(PortStream &stream, const char *step);
    Status sendCommandAndWait(std::uint8_t instruction, std::chrono::microseconds wait, const char *step);
    // Appends the cells of `line` that differ from `from`, one address
    // command per run; flushes when the stream runs out of room.
    Status appendChanges(PortStream &stream, int line, const Line &from, const Line &to);
    Status fail(Status status);
    // Puts the new contents in the copy and sends what changed (or, when the
    // display must be restored, everything).
    Status update(const std::array<Line, hd44780::kLines> &next);

    ExpanderKind kind_;
    I2cBus bus_;
    std::unique_ptr<PortExpander> expander_;
    PortState port_;
    std::array<Line, hd44780::kLines> shown_; // what the display should show
    bool lost_ = false;
    Clock::time_point lastPowerCheck_;
    Clock::time_point lastKeySample_;
};

} // namespace periph
