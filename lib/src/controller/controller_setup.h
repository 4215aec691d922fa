// SPDX-License-Identifier: MIT
// What a controller needs besides the HD44780's own instructions, sent
// after the function set whenever it is brought into step: the settings of
// its extended instruction tables (a COG controller's bias, booster,
// follower and contrast; an OLED controller's regulator, ROM, segment pins
// and contrast), and how long it takes to come out of its power-on reset.
// An HD44780 needs nothing more.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "backpacks.h"

namespace periph {

using periphtables::BackpackRow;

struct SetupByte {
    enum class Kind : std::uint8_t {
        Command,
        Data,
        // What came before goes out, and the controller is given `settle`
        // where it has just had power (a booster's voltage rising, say).
        Settle,
    };
    Kind kind;
    std::uint8_t value;
};

struct ControllerSetup {
    static constexpr std::size_t kCapacity = 48;
    std::array<SetupByte, kCapacity> bytes{};
    std::size_t size = 0;
    std::chrono::microseconds settle{0};
    // From power to the first instruction.
    std::chrono::microseconds powerOnWait{15'000};
    // The function set of a controller that takes whole bytes (DL = 1),
    // with the geometry's lines.
    std::uint8_t byteFunctionSet = 0x38;

    void command(std::uint8_t value) { bytes[size++] = {SetupByte::Kind::Command, value}; }
    void data(std::uint8_t value) { bytes[size++] = {SetupByte::Kind::Data, value}; }
    void settleFor(std::chrono::microseconds wait) {
        bytes[size++] = {SetupByte::Kind::Settle, 0};
        settle = wait;
    }
};

// The set-up of `row`'s controller for a display of one or two DDRAM lines
// (`twoLines`), with `contrast` (0 to the row's contrastMax) or the row's
// default.
ControllerSetup setupFor(const BackpackRow &row, bool twoLines, std::optional<int> contrast);

} // namespace periph
