// SPDX-License-Identifier: MIT
// The character displays' geometries: the columns and lines of the glass,
// and the DDRAM address each line starts at. Data only: the library and the
// board simulator's models both read it, and share no code through it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "table_names.h"

namespace periphtables {

struct DisplayGeometry {
    std::string_view name; // as a description writes it: "20x4"
    int columns;
    int lines;
    // The DDRAM address of column 0 of each line.
    std::array<std::uint8_t, 4> lineStart;
    // Function set N = 1: two DDRAM lines of 40 cells, at 0x00 and 0x40;
    // else one line of 80 cells from 0x00.
    bool twoLineMode;
    // A 16x1 module wired as 8x2: columns 8..15 show the second DDRAM
    // line's first eight cells (0x40..0x47).
    bool halves;
};

// Lines 2 and 3 of a 4-line module continue lines 0 and 1 in DDRAM, so a
// write that runs past the end of line 0 lands on line 2, not line 1.
// (A 40x4 has two controllers and two E lines: no single-E backpack drives it.)
inline constexpr DisplayGeometry kDisplayGeometries[] = {
    {"8x1", 8, 1, {0x00, 0, 0, 0}, false, false},
    {"16x1", 16, 1, {0x00, 0, 0, 0}, false, false},
    {"16x1", 16, 1, {0x00, 0, 0, 0}, true, true},
    {"8x2", 8, 2, {0x00, 0x40, 0, 0}, true, false},
    {"16x2", 16, 2, {0x00, 0x40, 0, 0}, true, false},
    {"20x2", 20, 2, {0x00, 0x40, 0, 0}, true, false},
    {"24x2", 24, 2, {0x00, 0x40, 0, 0}, true, false},
    {"40x2", 40, 2, {0x00, 0x40, 0, 0}, true, false},
    {"16x4", 16, 4, {0x00, 0x40, 0x10, 0x50}, true, false},
    {"20x4", 20, 4, {0x00, 0x40, 0x14, 0x54}, true, false},
};

// The geometry of that name (wired in halves or not); a name that is not
// in the table does not compile where a constant is asked for.
consteval const DisplayGeometry &geometryNamed(std::string_view name, bool halves = false) {
    for (const DisplayGeometry &geometry : kDisplayGeometries) {
        if (geometry.name == name && geometry.halves == halves) {
            return geometry;
        }
    }
    throw "no such geometry";
}

// The geometry of that name, in any case, wired in halves or not; null when
// the table has none. The one lookup by name, for descriptions and the
// backpacks' own geometries alike.
constexpr const DisplayGeometry *findGeometry(std::string_view name, bool halves = false) {
    for (const DisplayGeometry &geometry : kDisplayGeometries) {
        if (sameName(geometry.name, name) && geometry.halves == halves) {
            return &geometry;
        }
    }
    return nullptr;
}

// The 16x2 module, what the LCD1602 functions drive.
inline constexpr const DisplayGeometry &k16x2 = geometryNamed("16x2");

} // namespace periphtables
