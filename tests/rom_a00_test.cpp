// SPDX-License-Identifier: MIT
// UTF-8 text into the codes of character ROM A00 (the codes written out
// from the ROM's table, not from the code under test).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/rom_a00.h"

namespace {

using Codes = std::vector<std::uint8_t>;

Codes codesOf(const std::string &text) {
    // One code per byte is room enough: a character takes at least one byte and fills one cell,
    // and a malformed byte gives at most one '?'.
    Codes codes(text.size());
    // toA00 returns the glyphs in the text, not the codes written, so the minimum keeps resize
    // from padding with zeros. The first case shrinks from 19 bytes to 14 codes.
    codes.resize(std::min(periph::toA00(text, codes), codes.size()));
    return codes;
}

TEST(RomA00, TranslatesWhatTheRomShowsAndReplacesTheRest) {
    struct Case {
        const char *what;
        std::string text;
        Codes codes;
    };
    // A truncated but so far valid sequence gives one '?' (E2 82), while bytes that can't form a
    // character give one each (ED A0 80 gives three). "\xE2\x82" "A" is split because a hex escape
    // would take the A as another digit.
    const Case cases[] = {
        {"degree sign, umlaut, sharp s, arrow", "23.5°C Grüße →",
         {'2', '3', '.', '5', 0xDF, 'C', ' ', 'G', 'r', 0xF5, 0xE2, 'e', ' ', 0x7E}},
        {"ASCII A00 lacks: backslash and tilde", "a\\b~", {'a', '?', 'b', '?'}},
        {"yen and the left arrow", "¥←", {0x5C, 0x7F}},
        {"halfwidth katakana, first and last", "｡ｱﾟ", {0xA1, 0xB1, 0xDF}},
        {"Greek and signs", "αβεμσρθΩΣπ√∞÷", {0xE0, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xF2, 0xF4, 0xF6, 0xF7, 0xE8, 0xF3, 0xFD}},
        {"custom characters 8..15 pass, other controls do not", "\x08\x0F\x01\x7F", {0x08, 0x0F, '?', '?'}},
        {"a character the ROM lacks, four bytes long, is one cell", "a\xF0\x9F\x98\x80z", {'a', '?', 'z'}},
        {"overlong lead and a stray continuation: two", "\xC0\xAF", {'?', '?'}},
        {"a sequence cut short, then ASCII", "\xE2\x82" "A", {'?', 'A'}},
        {"a sequence cut short at the end", "x\xE2\x82", {'x', '?'}},
        {"a surrogate: three", "\xED\xA0\x80", {'?', '?', '?'}},
        {"past U+10FFFF: four", "\xF4\x90\x80\x80", {'?', '?', '?', '?'}},
        {"bytes that never start a sequence", "\xF5\xFF", {'?', '?'}},
    };
    for (const Case &c : cases) {
        // EXPECT, not ASSERT, so one mismatch doesn't hide the later cases.
        EXPECT_EQ(codesOf(c.text), c.codes) << c.what;
    }
}

TEST(RomA00, CutsAtTheRoomGivenAndCountsEveryGlyph) {
    std::uint8_t codes[3] = {0, 0, 0};
    // Three codes fit, yet the result is 5, so a caller can detect the cut by comparing it with
    // the room.
    EXPECT_EQ(periph::toA00("ab°dé", codes), 5u) << "é is no A00 glyph, but a glyph all the same";
    EXPECT_EQ(codes[0], 'a');
    // The degree sign is two bytes but one cell, so it lands at index 2.
    EXPECT_EQ(codes[2], 0xDF);
    EXPECT_EQ(periph::toA00("", codes), 0u);
}

} // namespace
