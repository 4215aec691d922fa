// SPDX-License-Identifier: MIT
// UTF-8 text as the codes that show it on a display with character ROM A00,
// the ROM of nearly every cheap HD44780 module. One glyph, one code: a
// character A00 lacks becomes kA00Replacement, and so does each ill-formed
// UTF-8 sequence (once per maximal ill-formed part, as Unicode recommends),
// so no stray byte reaches the glass and no sequence is split across cells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace periph {

inline constexpr std::uint8_t kA00Replacement = '?';

// Writes the codes of `text` into `codes`, as many as fit; returns how many
// glyphs `text` holds (more than codes.size() when it was cut). Allocates
// nothing.
//   - ASCII 0x20..0x7D as itself, except the backslash, which A00 shows as
//     a yen sign: "\" becomes the replacement, "¥" 0x5C; "~" has no glyph
//     either (0x7E is an arrow);
//   - U+0008..U+000F as codes 8..15, the custom characters (as the LCD1602
//     functions take them); other control characters become the replacement;
//   - the arrows → ← (0x7E, 0x7F), the halfwidth katakana U+FF61..U+FF9F
//     (0xA1..0xDF), the degree sign ° as 0xDF (A00's stand-in for it), and
//     the Greek letters, umlauts and signs of the ROM's upper half (ß shows
//     as its β, µ as its μ, the ohm sign as its Ω).
std::size_t toA00(std::string_view text, std::span<std::uint8_t> codes);

} // namespace periph
