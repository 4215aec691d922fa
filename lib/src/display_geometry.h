// SPDX-License-Identifier: MIT
// The shape of a character display: how many lines of how many columns,
// and where each line starts in the controller's DDRAM.
#pragma once

#include <array>
#include <cstdint>

namespace periph {

// Room for the largest HD44780 displays (20x4).
inline constexpr int kMaxColumns = 20;
inline constexpr int kMaxLines = 4;

struct DisplayGeometry {
    int columns;
    int lines;
    std::array<std::uint8_t, kMaxLines> lineStart;
};

// The board's 16x2 displays: line 0 at DDRAM 0x00, line 1 at 0x40.
inline constexpr DisplayGeometry k16x2{16, 2, {0x00, 0x40, 0x00, 0x00}};

} // namespace periph
