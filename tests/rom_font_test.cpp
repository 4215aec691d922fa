// SPDX-License-Identifier: MIT
// The library's translation to ROM A00 against boardsim's view of the same
// ROM: every code the translation produces has a glyph in the snapshot's
// font, and boardsim's log reads it back as the character it came from
// (or as the ROM's own glyph that stands in for it).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "display/rom_a00.h"
#include "font5x8.h"
#include "rom_text.h"

namespace {

std::string utf8(char32_t c) {
    std::string text;
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (c >> 18));
        text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
    return text;
}

TEST(RomA00, EveryCodeTheTranslationUsesIsDrawnAndReadBack) {
    // The characters A00 shows through another's glyph.
    const std::map<char32_t, char32_t> standIns = {
        {U'\u00B0', U'\uFF9F'}, // ° as the semi-voiced mark
        {U'\u00B5', U'\u03BC'}, // micro sign as μ
        {U'\u00DF', U'\u03B2'}, // ß as β
        {U'\u2126', U'\u03A9'}, // ohm sign as Ω
    };
    int translated = 0;
    for (char32_t c = 0x20; c < 0x110000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) {
            continue; // no UTF-8 of its own
        }
        const std::string text = utf8(c);
        std::array<std::uint8_t, 2> codes{};
        ASSERT_EQ(periph::toA00(text, codes), 1u);
        if (codes[0] == periph::kA00Replacement && c != U'?') {
            continue;
        }
        ++translated;
        SCOPED_TRACE(static_cast<unsigned>(c));
        EXPECT_TRUE(boardsim::romGlyph(codes[0]).has_value()) << "code " << static_cast<int>(codes[0]) << " is drawn";
        const auto standIn = standIns.find(c);
        EXPECT_EQ(boardsim::romText(std::string(1, static_cast<char>(codes[0]))),
                  utf8(standIn != standIns.end() ? standIn->second : c));
    }
    EXPECT_GT(translated, 95 + 63 + 20) << "ASCII, the katakana and the upper half";
}

} // namespace
