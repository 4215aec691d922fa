// SPDX-License-Identifier: MIT
// Board identity: which board this is, how its connector maps to GPIO chips
// and lines, and which I2C bus its header carries.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace periph {

inline constexpr int kHeaderPins = 40;
// The most GPIO chips a board's header may span.
inline constexpr std::size_t kMaxHeaderChips = 4;

// One GPIO chip of a board, as the kernel shows it in sysfs: found by its
// device's device-tree compatible, else by its label (never by its index,
// which kernels renumber).
struct GpioChipId {
    std::span<const std::string_view> compatibles;
    std::span<const std::string_view> labels;
};

// Where a connector pin's GPIO is: a line on one of the board's chips.
struct PinLine {
    std::int8_t chip = -1; // index into BoardType::chips; -1: the pin has no GPIO
    std::uint16_t line = 0;
    std::string_view supply = {}; // what a pin without GPIO carries: "ground", "5 V power"
};

// Physical pins 1..40, in order.
using HeaderMap = std::array<PinLine, kHeaderPins>;

struct BoardType {
    std::string_view name;
    // Any one of these in the device tree's "compatible" list selects the board.
    std::span<const std::string_view> compatibles;
    std::span<const GpioChipId> chips; // at most kMaxHeaderChips
    const HeaderMap *header;
    // The I2C bus on the header's SDA/SCL pins (/dev/i2c-<n>), -1 if none,
    // and how a user makes it appear.
    int headerI2cBus;
    std::string_view enableI2c;
    // boardsim's board, whose missing bus a --display option makes.
    bool simulated = false;
};

// Looks the device tree's "compatible" list (NUL-separated strings) up in
// the table, most specific entry first; nullptr when no entry matches.
const BoardType *findBoard(std::string_view compatibleList);

// What boardInit() found: the board, and the first GPIO number of each of
// its header chips (none without GPIO sysfs).
struct IdentifiedBoard {
    const BoardType *type = nullptr;
    std::array<std::optional<long>, kMaxHeaderChips> bases;
};

// Identifies the board (forgetting the one before); 0, or -1 with the
// reason recorded. It may throw std::bad_alloc.
int identifyBoard();
IdentifiedBoard identifiedBoard();

// The board boardInit() identified, or nullptr.
const BoardType *activeBoard();

} // namespace periph
