// Board identity: which board this is and how its connector maps to GPIOs.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace periph {

inline constexpr int kHeaderPins = 40;

// Line offset on the SoC's GPIO controller for each physical pin 1..40,
// -1 where the pin carries no GPIO (power, ground, ID EEPROM).
using HeaderMap = std::array<std::int8_t, kHeaderPins>;

struct BoardType {
    std::string_view name;
    // Any one of these in the device tree's "compatible" list selects the board.
    std::span<const std::string_view> compatibles;
    // The label of the SoC's gpiochip, whose base is added to the offsets.
    std::span<const std::string_view> gpioLabels;
    const HeaderMap *header;
};

// The supported boards, in the order they are matched.
std::span<const BoardType> supportedBoards();

// Looks the device tree's "compatible" list (NUL-separated strings) up in
// the table; nullptr when no entry matches.
const BoardType *findBoard(std::string_view compatibleList);

} // namespace periph
