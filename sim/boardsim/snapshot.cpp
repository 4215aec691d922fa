// SPDX-License-Identifier: MIT
#include "snapshot.h"

#include <fstream>
#include <sstream>

namespace boardsim {
namespace {

constexpr int kDot = 3;                        // one dot, in SVG units
constexpr int kPitch = kDot + 1;               // dot plus gap
constexpr int kCellWidth = 5 * kPitch + 2;     // five dots plus gap between characters
constexpr int kCellHeight = 8 * kPitch + 4;
constexpr int kMargin = 14;
constexpr int kPanelWidth = 2 * kMargin + 16 * kCellWidth;
constexpr int kGlassHeight = 2 * kMargin + 2 * kCellHeight;
constexpr int kTitleHeight = 22;
constexpr int kKeysHeight = 44;

constexpr const char *kKeyLabels[5] = {"F1", "F2", "F3", "F4", "F5"};
constexpr const char *kKeyBindings[5] = {"1", "2", "3", "4", "5/Esc"};

Glyph glyphFor(const PanelPicture &panel, unsigned char code) {
    if (code < 0x10) {
        return panel.cgram[code & 0x07];
    }
    if (const std::optional<Glyph> glyph = romGlyph(code)) {
        return *glyph;
    }
    return Glyph{0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x00}; // not in this font table
}

std::string xmlText(const std::string &text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

void drawPanel(std::ostringstream &svg, const PanelPicture &panel, int top) {
    const char *glass = panel.backlight ? "#9ccd3c" : "#39461e";
    const char *dotOn = panel.backlight ? "#1a2a08" : "#10160a";
    const char *dotOff = panel.backlight ? "#8fbd36" : "#34401c";
    svg << "<text x=\"" << kMargin << "\" y=\"" << top + 15 << "\" font-family=\"sans-serif\" font-size=\"13\">"
        << xmlText(panel.title) << (panel.backlight ? "" : " (backlight off)") << "</text>\n";
    const int glassTop = top + kTitleHeight;
    svg << "<rect x=\"0\" y=\"" << glassTop << "\" width=\"" << kPanelWidth << "\" height=\"" << kGlassHeight
        << "\" rx=\"6\" fill=\"" << glass << "\"/>\n";
    // Unlit dots: one pattern over each line's cells; lit dots drawn on top.
    const std::string pattern = "dots" + std::to_string(top);
    svg << "<defs><pattern id=\"" << pattern << "\" width=\"" << kCellWidth << "\" height=\"" << kCellHeight
        << "\" patternUnits=\"userSpaceOnUse\" x=\"" << kMargin << "\" y=\"" << glassTop + kMargin << "\">";
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 5; ++x) {
            svg << "<rect x=\"" << x * kPitch << "\" y=\"" << y * kPitch << "\" width=\"" << kDot << "\" height=\""
                << kDot << "\" fill=\"" << dotOff << "\"/>";
        }
    }
    svg << "</pattern></defs>\n<rect x=\"" << kMargin << "\" y=\"" << glassTop + kMargin << "\" width=\""
        << 16 * kCellWidth << "\" height=\"" << 2 * kCellHeight << "\" fill=\"url(#" << pattern << ")\"/>\n";
    const std::string *lines[2] = {&panel.line0, &panel.line1};
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 16; ++column) {
            const std::string &line = *lines[row];
            const unsigned char code =
                panel.displayOn && column < static_cast<int>(line.size()) ? static_cast<unsigned char>(line[column]) : ' ';
            const Glyph glyph = glyphFor(panel, code);
            const int x0 = kMargin + column * kCellWidth;
            const int y0 = glassTop + kMargin + row * kCellHeight;
            for (int y = 0; y < 8; ++y) {
                for (int x = 0; x < 5; ++x) {
                    if ((glyph[static_cast<std::size_t>(y)] >> (4 - x)) & 1) {
                        svg << "<rect x=\"" << x0 + x * kPitch << "\" y=\"" << y0 + y * kPitch << "\" width=\""
                            << kDot << "\" height=\"" << kDot << "\" fill=\"" << dotOn << "\"/>";
                    }
                }
            }
        }
        svg << '\n';
    }
    if (!panel.withKeys) {
        return;
    }
    const int keysTop = glassTop + kGlassHeight + 8;
    const int keyWidth = (kPanelWidth - 4 * 10) / 5;
    for (int key = 0; key < 5; ++key) {
        const int x = key * (keyWidth + 10);
        svg << "<rect x=\"" << x << "\" y=\"" << keysTop << "\" width=\"" << keyWidth
            << "\" height=\"30\" rx=\"4\" fill=\"" << (panel.pressed[static_cast<std::size_t>(key)] ? "#555" : "#ddd")
            << "\" stroke=\"#444\"/>"
            << "<text x=\"" << x + keyWidth / 2 << "\" y=\"" << keysTop + 19
            << "\" text-anchor=\"middle\" font-family=\"sans-serif\" font-size=\"12\" fill=\""
            << (panel.pressed[static_cast<std::size_t>(key)] ? "#fff" : "#000") << "\">" << kKeyLabels[key] << " ["
            << xmlText(kKeyBindings[key]) << "]</text>\n";
    }
}

} // namespace

std::string renderSvg(const std::vector<PanelPicture> &panels) {
    int height = 0;
    for (const PanelPicture &panel : panels) {
        height += kTitleHeight + kGlassHeight + (panel.withKeys ? kKeysHeight : 0) + 12;
    }
    std::ostringstream svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kPanelWidth << "\" height=\"" << height
        << "\" viewBox=\"0 0 " << kPanelWidth << ' ' << height << "\">\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"#fafafa\"/>\n";
    int top = 0;
    for (const PanelPicture &panel : panels) {
        drawPanel(svg, panel, top);
        top += kTitleHeight + kGlassHeight + (panel.withKeys ? kKeysHeight : 0) + 12;
    }
    svg << "</svg>\n";
    return svg.str();
}

bool writeSvg(const std::string &path, const std::vector<PanelPicture> &panels) {
    std::ofstream out(path, std::ios::trunc);
    out << renderSvg(panels);
    return static_cast<bool>(out);
}

} // namespace boardsim
