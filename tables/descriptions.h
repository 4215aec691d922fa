// SPDX-License-Identifier: MIT
// What a display description names: "BUS[:ADDRESS[:BACKPACK[:COLUMNSxLINES[:OPTION...]]]]",
// for instance "1", "1:0x27", "1:0x3f:pcf8574:20x4", "1:auto:mcp23008:16x2:raw",
// "1:0x27:pcf8574:16x2:scrub=5000:keep", "1:0x3e:st7032i:16x2:contrast=30".
// The one grammar: the library opens
// by it and boardsim puts displays on its board by it.
// An absent or empty part, and the address "auto", is left to the open to
// find; the parse checks every part against the backpack and geometry
// tables, and says what is accepted when a part is not. Names are taken in
// any case, addresses in hex ("0x27") or decimal ("39").
#pragma once

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "backpacks.h"
#include "display_geometries.h"

namespace periphtables {

// How long the scrub takes to send everything a display owns again:
// "scrub=MS". A round at most every half second (what the bus carries for
// it stays a small share), at least every hour.
inline constexpr std::chrono::milliseconds kDefaultScrubPeriod{2000};
inline constexpr std::chrono::milliseconds kShortestScrub{500};
inline constexpr std::chrono::milliseconds kLongestScrub{3'600'000};
inline constexpr std::string_view kScrub = "scrub=";
inline constexpr std::string_view kContrast = "contrast=";
// The options, as messages list them.
inline constexpr std::string_view kOptionNames = "a00, raw, halves, scrub=MS, keep, noclear, contrast=N";

struct DisplayDescription {
    enum class Text { A00, Raw };

    int bus = -1;                                      // the interface number, as LCD1602Init's
    std::optional<std::uint16_t> address;              // none: look for it
    const BackpackRow *backpack = nullptr;             // null: any kind
    const DisplayGeometry *geometry = nullptr;         // null: the backpack's own
    Text text = Text::A00;                             // "a00": UTF-8 translated; "raw": bytes as given
    std::chrono::milliseconds scrubPeriod = kDefaultScrubPeriod; // "scrub=MS"
    bool keep = false;                                 // "keep": the library's thread keeps it in step
    bool keepGlass = false;                            // "noclear": the open leaves the glass as it is
    std::optional<int> contrast;                       // "contrast=N", where the controller sets it
    // An address written in decimal that no backpack answers at, whose
    // digits read as hex are a backpack's address ("39" meant, "27"
    // written): that one, for "did you mean 0x27?".
    std::optional<std::uint16_t> meantAddress;
};

template <typename Number> inline bool parseWhole(std::string_view text, int base, Number &value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return !text.empty() && error == std::errc{} && end == text.data() + text.size();
}

// "0x20 to 0x27, 0x38 to 0x3F": a backpack's addresses, runs joined.
inline std::string addressRanges(std::span<const std::uint16_t> addresses) {
    std::vector<std::uint16_t> sorted(addresses.begin(), addresses.end());
    std::sort(sorted.begin(), sorted.end());
    std::string text;
    for (std::size_t i = 0; i < sorted.size();) {
        std::size_t last = i;
        while (last + 1 < sorted.size() && sorted[last + 1] == sorted[last] + 1) {
            ++last;
        }
        char run[24];
        if (last == i) {
            std::snprintf(run, sizeof run, "0x%02X", sorted[i]);
        } else {
            std::snprintf(run, sizeof run, "0x%02X to 0x%02X", sorted[i], sorted[last]);
        }
        text += text.empty() ? "" : ", ";
        text += run;
        i = last + 1;
    }
    return text;
}

inline std::string geometryNames() {
    std::string names;
    for (const DisplayGeometry &geometry : kDisplayGeometries) {
        if (names.find(geometry.name) == std::string::npos) {
            names += names.empty() ? "" : ", ";
            names += geometry.name;
        }
    }
    return names;
}

inline bool anyBackpackAt(unsigned address, const BackpackRow *only) {
    for (const BackpackRow &row : kBackpacks) {
        if ((only == nullptr || &row == only) &&
            std::find(row.addresses.begin(), row.addresses.end(), address) != row.addresses.end()) {
            return true;
        }
    }
    return false;
}

// A 7-bit address as "0x27" or "39".
inline bool parseAddress(std::string_view text, unsigned &value) {
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    return (hex ? parseWhole(text.substr(2), 16, value) : parseWhole(text, 10, value)) && value >= 0x03 &&
           value <= 0x77;
}

// Why `row` cannot answer at `address` (its chip cannot be set so), or ""
// where it can; `meant`, the hex reading of a decimal address, as a hint.
inline std::string addressRefusal(const BackpackRow &row, unsigned address, std::optional<std::uint16_t> meant) {
    if (std::find(row.addresses.begin(), row.addresses.end(), address) != row.addresses.end()) {
        return "";
    }
    char hexAddress[8], hint[32] = "";
    std::snprintf(hexAddress, sizeof hexAddress, "0x%02X", address);
    if (meant) {
        std::snprintf(hint, sizeof hint, "; did you mean 0x%02X?", *meant);
    }
    return "a " + std::string(row.name) + " backpack does not answer at " + hexAddress + " (" +
           addressRanges(row.addresses) + ")" + hint;
}

// The backpacks' names, for messages: "pcf8574, mcp23008, plate, keys, ...";
// with `contrastOnly`, those whose controller sets a contrast.
inline std::string backpackNames(bool contrastOnly = false) {
    std::string names;
    for (const BackpackRow &row : kBackpacks) {
        if (!contrastOnly || row.native.contrastMax > 0) {
            names += names.empty() ? "" : ", ";
            names += row.name;
        }
    }
    return names;
}

// The names of the backpacks on `chip`, for messages: "plate, keys".
inline std::string backpackNamesOn(ExpanderChip chip) {
    std::string names;
    for (const BackpackRow &row : kBackpacks) {
        if (row.chip == chip) {
            names += names.empty() ? "" : ", ";
            names += row.name;
        }
    }
    return names;
}

// What to pass to LCDOpen for `chip` seen at `address` of bus `bus`: a call
// for each backpack on it, in its own geometry ("LCDOpen("1:0x20:plate:16x2")
// or LCDOpen("1:0x20:keys:16x2"), as it is wired").
inline std::string openCallsFor(ExpanderChip chip, int bus, std::uint16_t address) {
    std::string calls;
    int rows = 0;
    for (const BackpackRow &row : kBackpacks) {
        if (row.chip != chip) {
            continue;
        }
        char call[96];
        std::snprintf(call, sizeof call, "LCDOpen(\"%d:0x%02X:%.*s:%.*s\")", bus, address,
                      static_cast<int>(row.name.size()), row.name.data(), static_cast<int>(row.geometry.size()),
                      row.geometry.data());
        calls += rows++ > 0 ? " or " : "";
        calls += call;
    }
    if (rows > 1) {
        calls += ", as it is wired";
    }
    return calls;
}

// Parses `text`; on a malformed or unsupported part, nullopt with `why`
// naming the part and what is accepted.
inline std::optional<DisplayDescription> parseDescription(std::string_view text, std::string &why) {
    const auto fail = [&](const std::string &reason) -> std::optional<DisplayDescription> {
        why = reason;
        return std::nullopt;
    };
    // The parts between colons: bus, address, backpack, geometry, options.
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t colon = text.find(':', start);
        parts.push_back(text.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
        if (colon == std::string_view::npos) {
            break;
        }
        start = colon + 1;
    }
    parts.resize(std::max<std::size_t>(parts.size(), 4));
    DisplayDescription description;
    const std::string_view bus = parts[0], address = parts[1], backpack = parts[2], geometry = parts[3];
    if (!parseWhole(bus, 10, description.bus) || description.bus < 0) {
        return fail("bus '" + std::string(bus) + "' is not an I2C bus number (0 or more, as in /dev/i2c-1)");
    }
    if (!backpack.empty()) {
        description.backpack = findBackpack(backpack);
        if (description.backpack == nullptr) {
            return fail("unknown backpack '" + std::string(backpack) + "' (" + backpackNames() + ")");
        }
    }
    if (!address.empty() && address != "auto") {
        unsigned value = 0;
        if (!parseAddress(address, value)) {
            return fail("address '" + std::string(address) +
                        "' is not a 7-bit I2C address (0x03 to 0x77, 3 to 119 in decimal, or auto)");
        }
        description.address = static_cast<std::uint16_t>(value);
        unsigned asHex = 0;
        if (!address.starts_with("0x") && !address.starts_with("0X") && parseWhole(address, 16, asHex) &&
            !anyBackpackAt(value, nullptr) && anyBackpackAt(asHex, description.backpack)) {
            description.meantAddress = static_cast<std::uint16_t>(asHex);
        }
        if (description.backpack != nullptr) {
            if (const std::string refusal = addressRefusal(*description.backpack, value, description.meantAddress);
                !refusal.empty()) {
                return fail(refusal);
            }
        }
    }
    bool halves = false;
    std::string_view contrast;
    for (std::size_t i = 4; i < parts.size(); ++i) {
        const std::string_view option = parts[i];
        if (sameName(option, "a00")) {
            description.text = DisplayDescription::Text::A00;
        } else if (sameName(option, "raw")) {
            description.text = DisplayDescription::Text::Raw;
        } else if (sameName(option, "halves")) {
            halves = true;
        } else if (sameName(option, "keep")) {
            description.keep = true;
        } else if (sameName(option, "noclear")) {
            description.keepGlass = true;
        } else if (option.size() > kScrub.size() && sameName(option.substr(0, kScrub.size()), kScrub)) {
            const std::string_view period = option.substr(kScrub.size());
            long milliseconds = 0;
            if (!parseWhole(period, 10, milliseconds) || milliseconds < kShortestScrub.count() ||
                milliseconds > kLongestScrub.count()) {
                return fail("scrub period '" + std::string(period) + "' is not a whole number of milliseconds from " +
                            std::to_string(kShortestScrub.count()) + " to " + std::to_string(kLongestScrub.count()));
            }
            description.scrubPeriod = std::chrono::milliseconds(milliseconds);
        } else if (option.size() > kContrast.size() && sameName(option.substr(0, kContrast.size()), kContrast)) {
            contrast = option.substr(kContrast.size());
        } else {
            return fail("unknown option '" + std::string(option) + "' (" + std::string(kOptionNames) + ")");
        }
    }
    if (!contrast.empty()) {
        const BackpackRow *row = description.backpack;
        if (row == nullptr || row->native.contrastMax == 0) {
            return fail("option 'contrast=' is for a display whose controller sets its contrast, named as such (" +
                        backpackNames(true) + ")");
        }
        int value = 0;
        if (!parseWhole(contrast, 10, value) || value < 0 || value > row->native.contrastMax) {
            return fail("contrast '" + std::string(contrast) + "' is not a whole number from 0 to " +
                        std::to_string(row->native.contrastMax) + " (the " + std::string(row->name) + "'s range)");
        }
        description.contrast = value;
    }
    if (!geometry.empty()) {
        description.geometry = findGeometry(geometry, halves);
        if (description.geometry == nullptr) {
            if (halves && findGeometry(geometry, false) != nullptr) {
                return fail("option 'halves' is for a 16x1 module wired as 8x2, not " + std::string(geometry));
            }
            const std::string hint = sameName(geometry, "40x4") ? "; a 40x4 has two controllers, which no backpack drives" : "";
            return fail("unsupported geometry '" + std::string(geometry) + "' (" + geometryNames() + ")" + hint);
        }
    } else if (halves) {
        return fail("option 'halves' needs the geometry 16x1");
    }
    if (description.geometry != nullptr && description.backpack != nullptr &&
        description.geometry->lines > description.backpack->native.maxLines) {
        return fail("a " + std::string(description.backpack->name) + " drives at most " +
                    std::to_string(description.backpack->native.maxLines) + " lines, not " +
                    std::string(description.geometry->name));
    }
    return description;
}

} // namespace periphtables
