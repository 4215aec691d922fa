// SPDX-License-Identifier: MIT
// Why a display cannot be opened, in words: the library records these
// messages, and periph-probe shows them for the programs' interface
// numbers, word for word, after looking for the display without writing.
#pragma once

#include <cstdint>
#include <span>

#include "board/board.h"
#include "bus/i2c_route.h"
#include "support/status.h"

namespace periph {

// What a look for a display found: nothing failed (Step::None), or the
// step that failed and its errno.
struct DisplaySearch {
    Step step = Step::None;
    int error = 0;
    std::uint16_t address = 0; // the address that answered
};

// Opens the route's bus and reads one byte at each address in turn until
// one answers; it writes nothing, so a display in use is not disturbed.
DisplaySearch searchDisplay(const I2cRoute &route, std::span<const std::uint16_t> addresses);

// What a user who may not open /dev/i2c-<n> (EACCES) does about it.
inline constexpr const char *kI2cPermissionHint =
    "add yourself to group i2c (sudo usermod -aG i2c $USER, then log in again) or run as root";

// The display asked for as a description, "1:0x27:pcf8574:20x4", for the
// message's hints.
void describeWanted(std::span<char> out, int bus, std::uint16_t address, std::string_view backpack,
                    std::string_view geometry);

// The message for a display looked for at `addresses` along `route` that
// failed at `step` with `error` (a route with no bus needs neither), cut to
// fit `out` as the error record cuts it. `who` starts it: "LCD1602", "LCD".
// `wanted`, where known, describes the display asked for
// ("1:0x27:pcf8574:20x4"): on boardsim's board, the --display that puts it
// on a missing bus.
void describeOpenFailure(std::span<char> out, const char *who, const I2cRoute &route,
                         std::span<const std::uint16_t> addresses, const BoardType *board, Step step, int error,
                         const char *wanted = nullptr);

} // namespace periph
