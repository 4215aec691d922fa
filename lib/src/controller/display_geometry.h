// SPDX-License-Identifier: MIT
// The shape of a character display (the shared geometry table's rows), and
// where each of its cells is in the controller's DDRAM.
#pragma once

#include <cstdint>

#include "display_geometries.h"

namespace periph {

using periphtables::DisplayGeometry;

// Room for the largest single-controller displays (40x2, 20x4).
inline constexpr int kMaxColumns = 40;
inline constexpr int kMaxLines = 4;

using periphtables::k16x2;

// The DDRAM address of a cell. A 16x1 wired as two halves shows its
// columns 8..15 from the second DDRAM line.
constexpr std::uint8_t cellAddress(const DisplayGeometry &geometry, int column, int line) {
    const int half = geometry.columns / 2;
    if (geometry.halves && column >= half) {
        return static_cast<std::uint8_t>(0x40 + column - half);
    }
    return static_cast<std::uint8_t>(geometry.lineStart[static_cast<std::size_t>(line)] + column);
}

// The column after the last one reached from `column` by the controller's
// address counter alone: a run of text never crosses it.
constexpr int contiguousEnd(const DisplayGeometry &geometry, int column) {
    const int half = geometry.columns / 2;
    return geometry.halves && column < half ? half : geometry.columns;
}

// Where the address counter moves after a character at `address`: in
// 2-line mode 0x00..0x27, then 0x40..0x67, and round; in 1-line mode
// 0x00..0x4F and round.
constexpr std::uint8_t afterCharacter(const DisplayGeometry &geometry, std::uint8_t address) {
    if (!geometry.twoLineMode) {
        return address == 0x4F ? 0x00 : static_cast<std::uint8_t>(address + 1);
    }
    return address == 0x27 ? 0x40 : address == 0x67 ? 0x00 : static_cast<std::uint8_t>(address + 1);
}

consteval bool everyGeometryFits() {
    for (const DisplayGeometry &geometry : periphtables::kDisplayGeometries) {
        if (geometry.columns > kMaxColumns || geometry.lines > kMaxLines) {
            return false;
        }
    }
    return true;
}
static_assert(everyGeometryFits(), "the screen copy has room for every geometry of the table");

} // namespace periph
