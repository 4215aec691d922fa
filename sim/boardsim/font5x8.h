// SPDX-License-Identifier: MIT
// The controller's 5x8 character font (ROM code A00) for 0x20..0x7F: seven
// rows of five dots, bit 4 the leftmost; the eighth row is the cursor line.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace boardsim {

using Glyph = std::array<std::uint8_t, 8>;

// The glyph of a character code, or nullopt for codes outside 0x20..0x7F
// (0x00..0x0F come from CGRAM; the rest the font table here does not hold).
std::optional<Glyph> romGlyph(std::uint8_t code);

} // namespace boardsim
