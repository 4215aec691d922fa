// SPDX-License-Identifier: MIT
// The controller's 5x8 character font (ROM code A00): 0x20..0x7F and every
// code of the upper half that a translation to A00 uses. Seven rows of five
// dots, bit 4 the leftmost; the eighth row is the cursor line.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace boardsim {

using Glyph = std::array<std::uint8_t, 8>;

// The glyph of a character code, or nullopt for the codes the table does
// not hold (0x00..0x0F come from CGRAM; 0x10..0x1F, 0x80..0xA0 and a few
// of the upper half show nothing text is translated to).
std::optional<Glyph> romGlyph(std::uint8_t code);

} // namespace boardsim
