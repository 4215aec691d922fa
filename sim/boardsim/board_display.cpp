// SPDX-License-Identifier: MIT
#include "board_display.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace boardsim {
namespace {

using periphtables::BackpackRow;
using periphtables::DisplayGeometry;

std::vector<std::string_view> split(std::string_view text) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t colon = text.find(':', start);
        parts.push_back(text.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
        if (colon == std::string_view::npos) {
            return parts;
        }
        start = colon + 1;
    }
}

bool whole(std::string_view text, int base, unsigned long max, unsigned long &value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return !text.empty() && error == std::errc{} && end == text.data() + text.size() && value <= max;
}

// "0x27" or "39", as a description takes them.
bool address(std::string_view text, unsigned long &value) {
    const bool hex = text.starts_with("0x") || text.starts_with("0X");
    return (hex ? whole(text.substr(2), 16, 0x77, value) : whole(text, 10, 0x77, value)) && value >= 3;
}


// The addresses a backpack's chip can be set to, as runs: "0x20 to 0x27 or
// 0x38 to 0x3F", "0x20".
std::string addressRuns(const BackpackRow &row) {
    std::vector<std::uint16_t> sorted(row.addresses.begin(), row.addresses.end());
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::string> runs;
    for (std::size_t first = 0, last = 0; first < sorted.size(); first = last + 1) {
        for (last = first; last + 1 < sorted.size() && sorted[last + 1] == sorted[last] + 1; ++last) {
        }
        char run[24];
        if (last == first) {
            std::snprintf(run, sizeof run, "0x%02X", sorted[first]);
        } else {
            std::snprintf(run, sizeof run, "0x%02X to 0x%02X", sorted[first], sorted[last]);
        }
        runs.push_back(run);
    }
    std::string text;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == runs.size() ? " or " : ", ") + runs[i];
    }
    return text;
}

std::string backpackNames() {
    std::string text;
    for (const BackpackRow &row : periphtables::kBackpacks) {
        text += (text.empty() ? "" : ", ") + std::string(row.name);
    }
    return text;
}

std::string geometryNames() {
    std::string text;
    for (const DisplayGeometry &geometry : periphtables::kDisplayGeometries) {
        if (!geometry.halves) {
            text += (text.empty() ? "" : ", ") + std::string(geometry.name);
        }
    }
    return text;
}

} // namespace

std::optional<BoardDisplay> parseBoardDisplay(std::string_view text, std::string &error) {
    const std::string what = "--display " + std::string(text) + ": ";
    const auto fail = [&](const std::string &why) -> std::optional<BoardDisplay> {
        error = what + why;
        return std::nullopt;
    };
    BoardDisplay display{};
    if (const std::size_t equals = text.find('='); equals != std::string_view::npos) {
        display.name = std::string(text.substr(0, equals));
        if (display.name.empty() || display.name.find(':') != std::string::npos) {
            return fail("give NAME=DESCRIPTION, the name before the '=' (no colon in it)");
        }
        text.remove_prefix(equals + 1);
    }
    const std::vector<std::string_view> parts = split(text);
    unsigned long bus = 0, at = 0;
    if (!whole(parts[0], 10, 255, bus)) {
        return fail("the bus is a number from 0 to 255");
    }
    display.bus = static_cast<int>(bus);
    display.backpack = parts.size() > 2 ? periphtables::findBackpack(parts[2]) : &periphtables::kBackpacks[0];
    if (display.backpack == nullptr) {
        return fail("unknown backpack '" + std::string(parts[2]) + "' (" + backpackNames() + ")");
    }
    if (parts.size() > 1 && parts[1] != "auto") {
        if (!address(parts[1], at)) {
            return fail("the address is 0x03 to 0x77 (3 to 119 in decimal)");
        }
        display.address = static_cast<std::uint16_t>(at);
        // A chip cannot be set to another address: the library would find
        // nothing there on a real bus.
        const std::span<const std::uint16_t> can = display.backpack->addresses;
        if (std::find(can.begin(), can.end(), display.address) == can.end()) {
            unsigned long asHex = 0;
            const bool meant = !parts[1].starts_with("0x") && !parts[1].starts_with("0X") && whole(parts[1], 16, 0x77, asHex) &&
                               std::find(can.begin(), can.end(), asHex) != can.end();
            char hint[48] = "";
            if (meant) {
                std::snprintf(hint, sizeof hint, " (%.*s is decimal: did you mean 0x%02lX?)",
                              static_cast<int>(parts[1].size()), parts[1].data(), asHex);
            }
            char found[16];
            std::snprintf(found, sizeof found, "0x%02X", display.address);
            return fail("a " + std::string(display.backpack->name) + " backpack answers at " + addressRuns(*display.backpack) +
                        ", not " + found + hint);
        }
    } else {
        display.address = display.backpack->addresses.front(); // where the library looks first
    }
    bool halves = false;
    for (std::size_t i = 4; i < parts.size(); ++i) {
        if (periphtables::sameName(parts[i], "halves")) {
            halves = true;
        } else if (!periphtables::sameName(parts[i], "a00") && !periphtables::sameName(parts[i], "raw")) {
            // The old form put a name here.
            return fail("unknown option '" + std::string(parts[i]) +
                        "' (halves, a00, raw); a display is named as NAME=DESCRIPTION");
        }
    }
    const std::string_view shape = parts.size() > 3 && !parts[3].empty() ? parts[3] : display.backpack->geometry;
    display.geometry = periphtables::findGeometry(shape, halves);
    if (display.geometry == nullptr) {
        return fail(halves ? "option 'halves' is for a 16x1 module wired as 8x2"
                           : "unknown geometry '" + std::string(shape) + "' (" + geometryNames() + ")");
    }
    if (display.name.empty()) {
        display.name = std::string(display.backpack->name);
    }
    return display;
}

std::vector<BoardDisplay> defaultDisplays(int keysBus, int plainBus) {
    return {
        {keysBus, 0x20, &periphtables::backpackNamed("keys"), &periphtables::k16x2, "keys"},
        {plainBus, 0x27, &periphtables::backpackNamed("pcf8574"), &periphtables::k16x2, "plain"},
    };
}

} // namespace boardsim
