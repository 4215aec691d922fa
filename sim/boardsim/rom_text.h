// SPDX-License-Identifier: MIT
// What a line of character codes shows on a display with ROM code A00, as
// Unicode text (UTF-8), for the log and the printed glass.
#pragma once

#include <string>
#include <string_view>

namespace boardsim {

// Each code as the glyph A00 draws for it: ASCII but 0x5C (¥), the arrows
// at 0x7E and 0x7F, the halfwidth katakana at 0xA1..0xDF, the Greek letters
// and signs of 0xE0..0xFF; U+FFFD for a code with no useful glyph. Custom
// characters (0x00..0x0F, CGRAM slots 0..7 twice over) are U+0000..U+0007,
// or, `printable`, U+2592 (a shaded cell) for a terminal.
std::string romText(std::string_view codes, bool printable = false);

} // namespace boardsim
