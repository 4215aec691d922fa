// SPDX-License-Identifier: MIT
// An SVG picture of the displays as they look: the 5x8 dot matrix of each
// character, the backlight in its colour, and the keys with their terminal
// bindings.
#pragma once

#include <string>
#include <vector>

#include "font5x8.h"

namespace boardsim {

struct PanelKey {
    std::string label;
    bool pressed = false;
};

struct PanelPicture {
    std::string title;
    int columns = 16;
    std::vector<std::string> lines;
    std::array<bool, 3> leds{}; // red, green, blue lit
    bool rgb = false;           // three LEDs (else one, lit in all three)
    bool displayOn = false;
    std::array<Glyph, 8> cgram{}; // custom characters 0..7
    std::vector<PanelKey> keys;   // bound to the terminal's 1, 2, ... in turn
};

// The name of a backlight colour: "on"/"off" for one LED, else "red",
// "yellow", ... "white", "off".
const char *colourName(const std::array<bool, 3> &leds, bool rgb);

std::string renderSvg(const std::vector<PanelPicture> &panels);

// Writes the picture to `path`; false when the file cannot be written.
bool writeSvg(const std::string &path, const std::vector<PanelPicture> &panels);

} // namespace boardsim
