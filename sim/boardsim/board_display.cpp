// SPDX-License-Identifier: MIT
#include "board_display.h"

#include <charconv>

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

const BackpackRow *backpackNamed(std::string_view name) {
    for (const BackpackRow &row : periphtables::kBackpacks) {
        if (row.name == name) {
            return &row;
        }
    }
    return nullptr;
}

const DisplayGeometry *geometryNamed(std::string_view name) {
    const bool halves = name.ends_with('h');
    if (halves) {
        name.remove_suffix(1);
    }
    for (const DisplayGeometry &geometry : periphtables::kDisplayGeometries) {
        if (geometry.name == name && geometry.halves == halves) {
            return &geometry;
        }
    }
    return nullptr;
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
        text += (text.empty() ? "" : ", ") + std::string(geometry.name) + (geometry.halves ? "h" : "");
    }
    return text;
}

} // namespace

std::optional<BoardDisplay> parseBoardDisplay(std::string_view text, std::string &error) {
    const std::vector<std::string_view> parts = split(text);
    const std::string what = "--display " + std::string(text) + ": ";
    if (parts.size() < 4 || parts.size() > 5) {
        error = what + "give BUS:ADDRESS:BACKPACK:GEOMETRY[:NAME]";
        return std::nullopt;
    }
    BoardDisplay display{};
    unsigned long bus = 0, address = 0;
    if (!whole(parts[0], 10, 255, bus)) {
        error = what + "the bus is a number from 0 to 255";
        return std::nullopt;
    }
    const std::string_view hex = parts[1];
    if (!(hex.starts_with("0x") || hex.starts_with("0X")) || !whole(hex.substr(2), 16, 0x77, address) || address < 3) {
        error = what + "the address is 0x03 to 0x77";
        return std::nullopt;
    }
    display.bus = static_cast<int>(bus);
    display.address = static_cast<std::uint16_t>(address);
    display.backpack = backpackNamed(parts[2]);
    if (display.backpack == nullptr) {
        error = what + "unknown backpack (" + backpackNames() + ")";
        return std::nullopt;
    }
    display.geometry = geometryNamed(parts[3]);
    if (display.geometry == nullptr) {
        error = what + "unknown geometry (" + geometryNames() + ")";
        return std::nullopt;
    }
    display.name = parts.size() == 5 ? std::string(parts[4]) : std::string(parts[2]);
    if (display.name.empty()) {
        error = what + "the name is empty";
        return std::nullopt;
    }
    return display;
}

std::vector<BoardDisplay> defaultDisplays(int keysBus, int plainBus) {
    return {
        {keysBus, 0x20, backpackNamed("keys"), &periphtables::k16x2, "keys"},
        {plainBus, 0x27, backpackNamed("pcf8574"), &periphtables::k16x2, "plain"},
    };
}

} // namespace boardsim
