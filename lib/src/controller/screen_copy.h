// SPDX-License-Identifier: MIT
// What a display should show, cell by cell, and the runs of cells in which
// two copies differ.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <span>

#include "controller/display_geometry.h"

namespace periph {

class ScreenCopy {
public:
    explicit ScreenCopy(const DisplayGeometry &geometry) : geometry_(&geometry) { clear(); }

    const DisplayGeometry &geometry() const { return *geometry_; }
    void clear();
    // Cells that match no text (a C string cannot hold 0): every cell of a
    // copy differs from this one.
    void forget();
    // The same for one line: every cell of it differs from any text.
    void forgetLine(int line);
    // A cell that matches no text is not known, and a copy sent to the
    // display leaves it as it is (see forEachChange): blanks from now on.
    void blankUnknown();
    // Text from (column, line), clipped at the last column.
    void write(int column, int line, const char *text);
    // The whole line: the text, clipped, then blanks.
    void setLine(int line, const char *text);
    std::span<const char> line(int line) const {
        return {cells_[static_cast<std::size_t>(line)].data(), static_cast<std::size_t>(geometry_->columns)};
    }
    bool operator==(const ScreenCopy &other) const;

    // Custom characters: eight rows of five dots each, top row first. A
    // clear leaves them, as it leaves the controller's CGRAM.
    static constexpr int kGlyphs = 8;
    using Glyph = std::array<std::uint8_t, 8>;
    // Stores the glyph; false when the slot already held these rows.
    bool defineGlyph(int slot, const Glyph &rows);
    bool defined(int slot) const { return defined_[static_cast<std::size_t>(slot)]; }
    bool anyGlyph() const { return defined_.any(); }
    const Glyph &glyph(int slot) const { return glyphs_[static_cast<std::size_t>(slot)]; }

    static constexpr char kBlank = ' '; // what a clear leaves in DDRAM

private:
    const DisplayGeometry *geometry_;
    std::array<std::array<char, kMaxColumns>, kMaxLines> cells_{};
    std::array<Glyph, kGlyphs> glyphs_{};
    std::bitset<kGlyphs> defined_;
};

// Calls run(column, line, cells) for each run of `to` that differs from
// `from`, leaving out the cells `to` does not know. A single unchanged cell
// inside a run stays in it: sending it again costs one character, less than
// a new address command.
template <typename Run> void forEachChange(const ScreenCopy &from, const ScreenCopy &to, Run run) {
    const int columns = to.geometry().columns;
    for (int line = 0; line < to.geometry().lines; ++line) {
        const std::span<const char> before = from.line(line);
        const std::span<const char> after = to.line(line);
        const auto differs = [&](int column) {
            const char cell = after[static_cast<std::size_t>(column)];
            return cell != '\0' && before[static_cast<std::size_t>(column)] != cell;
        };
        int column = 0;
        while (column < columns) {
            if (!differs(column)) {
                ++column;
                continue;
            }
            const int first = column;
            const auto known = [&](int cell) { return after[static_cast<std::size_t>(cell)] != '\0'; };
            while (column < columns &&
                   (differs(column) || (known(column) && column + 1 < columns && differs(column + 1)))) {
                ++column;
            }
            run(first, line, after.subspan(static_cast<std::size_t>(first), static_cast<std::size_t>(column - first)));
        }
    }
}

} // namespace periph
