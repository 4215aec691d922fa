// SPDX-License-Identifier: MIT
// Why a display cannot be opened, in words: the library records these
// messages, and periph-probe shows them for the programs' interface
// numbers, word for word, after looking for the display without writing.
#pragma once

#include <cstdint>
#include <span>

#include "board.h"
#include "i2c_route.h"

namespace periph {

// The steps of opening a display whose failures get a message of their own
// (arrays, so each has one address to compare the step with).
inline constexpr char kStepOpenBus[] = "cannot open the bus";
inline constexpr char kStepNoAnswer[] = "no answer from the display's expander";

// What a look for a display found: nothing failed (step null), or the step
// that failed and its errno.
struct DisplaySearch {
    const char *step = nullptr;
    int error = 0;
    std::uint16_t address = 0; // the address that answered
};

// Opens the route's bus and reads one byte at each address in turn until
// one answers; it writes nothing, so a display in use is not disturbed.
DisplaySearch searchDisplay(const I2cRoute &route, std::span<const std::uint16_t> addresses);

// The message for a display looked for at `addresses` along `route` that
// failed at `step` with `error` (a route with no bus needs neither), cut to
// fit `out` as the error record cuts it.
void describeOpenFailure(std::span<char> out, const I2cRoute &route, std::span<const std::uint16_t> addresses,
                         const BoardType *board, const char *step, int error);

} // namespace periph
