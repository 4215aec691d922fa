// SPDX-License-Identifier: MIT
// An SVG picture of the displays as they look: the 5x8 dot matrix of each
// character, the backlight, and the keys with their terminal bindings.
#pragma once

#include <string>
#include <vector>

#include "font5x8.h"

namespace boardsim {

struct PanelPicture {
    std::string title;
    std::string line0, line1;
    bool backlight = false;
    bool displayOn = false;
    std::array<Glyph, 8> cgram{}; // custom characters 0..7
    bool withKeys = false;
    std::array<bool, 5> pressed{};
};

std::string renderSvg(const std::vector<PanelPicture> &panels);

// Writes the picture to `path`; false when the file cannot be written.
bool writeSvg(const std::string &path, const std::vector<PanelPicture> &panels);

} // namespace boardsim
