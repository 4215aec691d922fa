// SPDX-License-Identifier: MIT
// Opening a display for a handle: the bus routed as an interface number,
// the display located (read-only) when its address or backpack is left
// open, the same display found again when it is open already, else opened
// and initialised. Records the message on failure.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

#include "backpack/backpack_pins.h"
#include "display/display_description.h"
#include "controller/display_geometry.h"
#include "display/scrub_schedule.h"

namespace periph {

struct OpenRequest {
    const char *who; // "LCD1602", "LCD"
    int bus;         // the interface number
    // Null: any backpack whose chip the bus shows at one of `addresses`.
    const BackpackRow *backpack;
    // Tried in turn; a PCF8574 backpack that `locate` is false for looks for
    // itself (one read at each, the LCD1602 functions' way).
    std::span<const std::uint16_t> addresses;
    bool locate;
    const DisplayGeometry *geometry; // null: the backpack's own
    bool raw;                        // text as bytes rather than translated
    // A backpack and address named in full: the chip there is read first
    // (reading only), and the open fails before anything is written when
    // it shows that it is no such backpack's.
    bool checkChip = false;
    // The scrub's period, and whether the library's thread keeps it in step.
    std::chrono::milliseconds scrubPeriod = ScrubSchedule::kDefaultPeriod;
    bool keep = false;
    // The open leaves the glass as it is: no clear, the text read back
    // into the copy where the controller can be read.
    bool keepGlass = false;
    // The controller's contrast, where it sets one (none: its default).
    std::optional<int> contrast = std::nullopt;
};

// A handle on the display, or -1.
int openDisplay(const OpenRequest &request);

class Display;
// What describes an open display in full (its text taken raw or translated).
DisplayDescription describedAs(const Display &display, bool raw);

} // namespace periph
