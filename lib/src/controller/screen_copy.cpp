// SPDX-License-Identifier: MIT
#include "controller/screen_copy.h"

#include <algorithm>

namespace periph {

// Keeps a grid of characters and the glyph slots in memory, where code 0 marks a cell as unknown
// and a blank is known content. Text stops at the geometry's columns, and callers must pass a line
// and slot in range. Equality covers the visible cells, not the glyphs.
void ScreenCopy::clear() {
    for (auto &line : cells_) {
        line.fill(kBlank);
    }
}

void ScreenCopy::forget() {
    for (auto &line : cells_) {
        line.fill('\0');
    }
}

void ScreenCopy::forgetLine(int line) { cells_[static_cast<std::size_t>(line)].fill('\0'); }

void ScreenCopy::blankUnknown() {
    for (auto &line : cells_) {
        std::replace(line.begin(), line.end(), '\0', kBlank);
    }
}

void ScreenCopy::write(int column, int line, const char *text) {
    auto &cells = cells_[static_cast<std::size_t>(line)];
    for (int cell = column; cell < geometry_->columns && *text != '\0'; ++cell, ++text) {
        cells[static_cast<std::size_t>(cell)] = *text;
    }
}

void ScreenCopy::setLine(int line, const char *text) {
    auto &cells = cells_[static_cast<std::size_t>(line)];
    for (int cell = 0; cell < geometry_->columns; ++cell) {
        // A text of 3 characters on 16 columns gives 13 blanks; the pointer stays on the
        // terminator.
        cells[static_cast<std::size_t>(cell)] = *text != '\0' ? *text++ : kBlank;
    }
}

bool ScreenCopy::defineGlyph(int slot, const Glyph &rows) {
    const auto index = static_cast<std::size_t>(slot);
    // Without the defined bit, a first glyph of all-zero rows would pass for one already stored.
    if (defined_[index] && glyphs_[index] == rows) {
        return false;
    }
    glyphs_[index] = rows;
    defined_[index] = true;
    return true;
}

bool ScreenCopy::operator==(const ScreenCopy &other) const {
    for (int line = 0; line < geometry_->lines; ++line) {
        if (!std::ranges::equal(this->line(line), other.line(line))) {
            return false;
        }
    }
    return true;
}

} // namespace periph
