// SPDX-License-Identifier: MIT
#include "snapshot.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace boardsim {
namespace {

// Draws display pictures as one SVG document, the panels stacked from top to bottom. renderSvg
// goes over the panels twice: first for the total height and the widest width, which the svg
// element states before its content, then to let drawPanel append each one at a running `top`.
// Both passes rely on panelHeight, so whatever drawPanel adds must fit in that height or it runs
// into the next panel. writeSvg puts the same text in a file.
constexpr int kDot = 3;                        // one dot, in SVG units
constexpr int kPitch = kDot + 1;               // dot plus gap
// 5 * 4 + 2 = 22 units. The last dot's own gap counts too, so 3 units separate neighbouring
// characters.
constexpr int kCellWidth = 5 * kPitch + 2;     // five dots plus gap between characters
constexpr int kCellHeight = 8 * kPitch + 4;
constexpr int kMargin = 14;
constexpr int kTitleHeight = 22;
constexpr int kKeysHeight = 44;

constexpr const char *kKeyBindings[5] = {"1", "2", "3", "4", "5/Esc"};

int panelWidth(const PanelPicture &panel) { return 2 * kMargin + panel.columns * kCellWidth; }
int glassHeight(const PanelPicture &panel) { return 2 * kMargin + static_cast<int>(panel.lines.size()) * kCellHeight; }
// Two lines without keys take 22 + (28 + 72) + 12 = 134 units, and 178 with keys. The key row
// starts 8 below the glass and is 30 high, so it fits in kKeysHeight.
int panelHeight(const PanelPicture &panel) {
    return kTitleHeight + glassHeight(panel) + (panel.keys.empty() ? 0 : kKeysHeight) + 12;
}

// The glass lit by the backlight's colour: its fill, the lit and the unlit
// dots.
struct GlassColours {
    const char *glass, *dotOn, *dotOff;
};

GlassColours glassColours(const PanelPicture &panel) {
    // Red is bit 0, green bit 1 and blue bit 2, so red and green together give 3, the yellow
    // entry. kRgb here and kNames in colourName must both keep this order.
    const int colour = panel.leds[0] | panel.leds[1] << 1 | panel.leds[2] << 2;
    if (!panel.rgb) {
        return colour != 0 ? GlassColours{"#9ccd3c", "#1a2a08", "#8fbd36"} : GlassColours{"#39461e", "#10160a", "#34401c"};
    }
    // An RGB module's negative glass: the dots show in the LED's colour.
    static constexpr GlassColours kRgb[8] = {
        {"#20242a", "#2c3138", "#262a31"}, {"#20242a", "#ff5a4a", "#3a2a2a"}, {"#20242a", "#5ad26a", "#2a3a2c"},
        {"#20242a", "#f2d84a", "#3a372a"}, {"#20242a", "#4a8cff", "#2a2f3e"}, {"#20242a", "#e060e0", "#382a3a"},
        {"#20242a", "#4ae0e0", "#2a3a3a"}, {"#20242a", "#f4f6f8", "#34383e"},
    };
    return kRgb[colour];
}

Glyph glyphFor(const PanelPicture &panel, unsigned char code) {
    // Codes 8 to 15 repeat the custom characters 0 to 7: 0x0A shows slot 2.
    if (code < 0x10) {
        return panel.cgram[code & 0x07];
    }
    if (const std::optional<Glyph> glyph = romGlyph(code)) {
        return *glyph;
    }
    return Glyph{0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x00}; // not in this font table
}

// For text between tags only: quotes pass unchanged, so the result does not suit an attribute
// value. Going character by character keeps the `&` of an inserted entity from being escaped
// again.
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
    const auto [glass, dotOn, dotOff] = glassColours(panel);
    const std::string colour = colourName(panel.leds, panel.rgb);
    const std::string state = colour == "on" ? "" : " (backlight " + colour + ")";
    svg << "<text x=\"" << kMargin << "\" y=\"" << top + 15 << "\" font-family=\"sans-serif\" font-size=\"13\">"
        << xmlText(panel.title) << state << "</text>\n";
    const int glassTop = top + kTitleHeight;
    const int widthPx = panelWidth(panel);
    const int glassPx = glassHeight(panel);
    svg << "<rect x=\"0\" y=\"" << glassTop << "\" width=\"" << widthPx << "\" height=\"" << glassPx
        << "\" rx=\"6\" fill=\"" << glass << "\"/>\n";
    // Unlit dots: one pattern over each line's cells; lit dots drawn on top.
    const std::string pattern = "dots" + std::to_string(top);
    // The id carries `top`, which differs for each panel, because ids are shared across the
    // document and a repeated one could give a panel another's unlit colour. A tile is one
    // character cell, and its origin at the first cell puts the unlit dots exactly under the lit
    // ones.
    svg << "<defs><pattern id=\"" << pattern << "\" width=\"" << kCellWidth << "\" height=\"" << kCellHeight
        << "\" patternUnits=\"userSpaceOnUse\" x=\"" << kMargin << "\" y=\"" << glassTop + kMargin << "\">";
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 5; ++x) {
            svg << "<rect x=\"" << x * kPitch << "\" y=\"" << y * kPitch << "\" width=\"" << kDot << "\" height=\""
                << kDot << "\" fill=\"" << dotOff << "\"/>";
        }
    }
    svg << "</pattern></defs>\n<rect x=\"" << kMargin << "\" y=\"" << glassTop + kMargin << "\" width=\""
        << panel.columns * kCellWidth << "\" height=\"" << static_cast<int>(panel.lines.size()) * kCellHeight
        << "\" fill=\"url(#" << pattern << ")\"/>\n";
    for (int row = 0; row < static_cast<int>(panel.lines.size()); ++row) {
        for (int column = 0; column < panel.columns; ++column) {
            const std::string &line = panel.lines[static_cast<std::size_t>(row)];
            // Lines shorter than the panel are filled with spaces, and a display that is off is
            // all spaces. The cast keeps codes from 0x80 up from turning negative.
            const unsigned char code =
                panel.displayOn && column < static_cast<int>(line.size()) ? static_cast<unsigned char>(line[column]) : ' ';
            const Glyph glyph = glyphFor(panel, code);
            const int x0 = kMargin + column * kCellWidth;
            const int y0 = glassTop + kMargin + row * kCellHeight;
            for (int y = 0; y < 8; ++y) {
                for (int x = 0; x < 5; ++x) {
                    // Bit 4 is the leftmost dot: a row of 0x11 lights x = 0 and x = 4.
                    if ((glyph[static_cast<std::size_t>(y)] >> (4 - x)) & 1) {
                        svg << "<rect x=\"" << x0 + x * kPitch << "\" y=\"" << y0 + y * kPitch << "\" width=\""
                            << kDot << "\" height=\"" << kDot << "\" fill=\"" << dotOn << "\"/>";
                    }
                }
            }
        }
        svg << '\n';
    }
    if (panel.keys.empty()) {
        return;
    }
    const int keysTop = glassTop + glassPx + 8;
    const int count = static_cast<int>(panel.keys.size());
    // The early return keeps `count` above zero. Five keys on a 16-column panel, 380 units wide,
    // get (380 - 40) / 5 = 68 units each.
    const int keyWidth = (widthPx - (count - 1) * 10) / count;
    // kKeyBindings has five entries, so a sixth key would not be drawn.
    for (int key = 0; key < count && key < 5; ++key) {
        const PanelKey &shown = panel.keys[static_cast<std::size_t>(key)];
        const int x = key * (keyWidth + 10);
        svg << "<rect x=\"" << x << "\" y=\"" << keysTop << "\" width=\"" << keyWidth
            << "\" height=\"30\" rx=\"4\" fill=\"" << (shown.pressed ? "#555" : "#ddd") << "\" stroke=\"#444\"/>"
            << "<text x=\"" << x + keyWidth / 2 << "\" y=\"" << keysTop + 19
            << "\" text-anchor=\"middle\" font-family=\"sans-serif\" font-size=\"12\" fill=\""
            << (shown.pressed ? "#fff" : "#000") << "\">" << xmlText(shown.label) << " ["
            << xmlText(kKeyBindings[key]) << "]</text>\n";
    }
}

} // namespace

const char *colourName(const std::array<bool, 3> &leds, bool rgb) {
    const int colour = leds[0] | leds[1] << 1 | leds[2] << 2;
    if (!rgb) {
        return colour != 0 ? "on" : "off";
    }
    static constexpr const char *kNames[8] = {"off", "red", "green", "yellow", "blue", "magenta", "cyan", "white"};
    return kNames[colour];
}

std::string renderSvg(const std::vector<PanelPicture> &panels) {
    int height = 0;
    int widthPx = 0;
    for (const PanelPicture &panel : panels) {
        height += panelHeight(panel);
        widthPx = std::max(widthPx, panelWidth(panel));
    }
    std::ostringstream svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << widthPx << "\" height=\"" << height
        << "\" viewBox=\"0 0 " << widthPx << ' ' << height << "\">\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"#fafafa\"/>\n";
    int top = 0;
    for (const PanelPicture &panel : panels) {
        drawPanel(svg, panel, top);
        top += panelHeight(panel);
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
