// SPDX-License-Identifier: MIT
#include "display/rom_a00.h"

#include <algorithm>
#include <array>

namespace periph {
namespace {

struct Glyph {
    char32_t codePoint;
    std::uint8_t code;
};

// Beyond ASCII, sorted by code point (the katakana block is a range).
constexpr Glyph kUpperHalf[] = {
    {U'\u00A2', 0xEC}, // ¢
    {U'\u00A4', 0xEB}, // ¤
    {U'\u00A5', 0x5C}, // ¥
    {U'\u00B0', 0xDF}, // ° (the semi-voiced mark, A00's usual degree sign)
    {U'\u00B5', 0xE4}, // µ micro sign, as μ
    {U'\u00DF', 0xE2}, // ß, as β
    {U'\u00E4', 0xE1}, // ä
    {U'\u00F1', 0xEE}, // ñ
    {U'\u00F6', 0xEF}, // ö
    {U'\u00F7', 0xFD}, // ÷
    {U'\u00FC', 0xF5}, // ü
    {U'\u03A3', 0xF6}, // Σ
    {U'\u03A9', 0xF4}, // Ω
    {U'\u03B1', 0xE0}, // α
    {U'\u03B2', 0xE2}, // β
    {U'\u03B5', 0xE3}, // ε
    {U'\u03B8', 0xF2}, // θ
    {U'\u03BC', 0xE4}, // μ
    {U'\u03C0', 0xF7}, // π
    {U'\u03C1', 0xE6}, // ρ
    {U'\u03C3', 0xE5}, // σ
    {U'\u2126', 0xF4}, // Ω ohm sign
    {U'\u2190', 0x7F}, // ←
    {U'\u2192', 0x7E}, // →
    {U'\u221A', 0xE8}, // √
    {U'\u221E', 0xF3}, // ∞
    {U'\u2588', 0xFF}, // █ full block
    {U'\u4E07', 0xFB}, // 万
    {U'\u5186', 0xFC}, // 円
    {U'\u5343', 0xFA}, // 千
};
static_assert(std::is_sorted(std::begin(kUpperHalf), std::end(kUpperHalf),
                             [](const Glyph &a, const Glyph &b) { return a.codePoint < b.codePoint; }));

constexpr char32_t kKatakanaFirst = U'\uFF61', kKatakanaLast = U'\uFF9F';
constexpr std::uint8_t kKatakanaCode = 0xA1;

std::uint8_t codeOf(char32_t codePoint) {
    if (codePoint >= 0x08 && codePoint <= 0x0F) {
        return static_cast<std::uint8_t>(codePoint); // the custom characters
    }
    if (codePoint >= 0x20 && codePoint <= 0x7D) {
        return codePoint == U'\\' ? kA00Replacement : static_cast<std::uint8_t>(codePoint);
    }
    if (codePoint >= kKatakanaFirst && codePoint <= kKatakanaLast) {
        return static_cast<std::uint8_t>(kKatakanaCode + (codePoint - kKatakanaFirst));
    }
    const Glyph *found = std::lower_bound(std::begin(kUpperHalf), std::end(kUpperHalf), codePoint,
                                          [](const Glyph &glyph, char32_t wanted) { return glyph.codePoint < wanted; });
    return found != std::end(kUpperHalf) && found->codePoint == codePoint ? found->code : kA00Replacement;
}

// The range a continuation byte may take after `lead` at position `index`
// (1-based), per Unicode's table of well-formed UTF-8.
bool continues(unsigned char lead, std::size_t index, unsigned char byte) {
    unsigned char low = 0x80, high = 0xBF;
    if (index == 1) {
        if (lead == 0xE0) {
            low = 0xA0;
        } else if (lead == 0xED) {
            high = 0x9F;
        } else if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F;
        }
    }
    return byte >= low && byte <= high;
}

// How many bytes a sequence with this lead byte has; 0 for no lead byte.
std::size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

} // namespace

std::size_t toA00(std::string_view text, std::span<std::uint8_t> codes) {
    std::size_t glyphs = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = sequenceLength(lead);
        std::uint8_t code = kA00Replacement;
        std::size_t used = 1;
        if (length == 1) {
            code = codeOf(lead);
        } else if (length > 1) {
            char32_t codePoint = lead & (0x7F >> length);
            while (used < length && at + used < text.size() &&
                   continues(lead, used, static_cast<unsigned char>(text[at + used]))) {
                codePoint = codePoint << 6 | (static_cast<unsigned char>(text[at + used]) & 0x3F);
                ++used;
            }
            // Cut short: the part read so far is one replacement, and the
            // byte that broke it starts afresh.
            if (used == length) {
                code = codeOf(codePoint);
            }
        }
        if (glyphs < codes.size()) {
            codes[glyphs] = code;
        }
        ++glyphs;
        at += used;
    }
    return glyphs;
}

} // namespace periph
