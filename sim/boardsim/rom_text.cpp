// SPDX-License-Identifier: MIT
#include "rom_text.h"

#include <cstdint>

namespace boardsim {
namespace {

constexpr char32_t kNoGlyph = U'\uFFFD';

// 0xE0..0xFF as the A00 table draws them; kNoGlyph where it draws nothing
// a reader could name.
constexpr char32_t kTopRow[32] = {
    U'\u03B1', U'\u00E4', U'\u03B2', U'\u03B5', U'\u03BC', U'\u03C3', U'\u03C1', kNoGlyph,  // E0 α ä β ε μ σ ρ
    U'\u221A', kNoGlyph,  kNoGlyph,  U'\u00A4', U'\u00A2', kNoGlyph,  U'\u00F1', U'\u00F6', // E8 √ ¤ ¢ ñ ö
    kNoGlyph,  kNoGlyph,  U'\u03B8', U'\u221E', U'\u03A9', U'\u00FC', U'\u03A3', U'\u03C0', // F0 θ ∞ Ω ü Σ π
    kNoGlyph,  kNoGlyph,  U'\u5343', U'\u4E07', U'\u5186', U'\u00F7', kNoGlyph,  U'\u2588', // F8 千 万 円 ÷ █
};

char32_t glyphOf(std::uint8_t code, bool printable) {
    if (code < 0x10) {
        return printable ? U'\u2592' : static_cast<char32_t>(code & 0x07);
    }
    if (code >= 0x20 && code <= 0x7D) {
        return code == 0x5C ? U'\u00A5' : static_cast<char32_t>(code);
    }
    if (code == 0x7E) {
        return U'\u2192';
    }
    if (code == 0x7F) {
        return U'\u2190';
    }
    if (code >= 0xA1 && code <= 0xDF) {
        return static_cast<char32_t>(U'\uFF61' + (code - 0xA1));
    }
    if (code >= 0xE0) {
        return kTopRow[code - 0xE0];
    }
    return code == 0xA0 ? U' ' : kNoGlyph;
}

void appendUtf8(std::string &text, char32_t c) {
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

std::string romText(std::string_view codes, bool printable) {
    std::string text;
    for (const char code : codes) {
        appendUtf8(text, glyphOf(static_cast<std::uint8_t>(code), printable));
    }
    return text;
}

} // namespace boardsim
