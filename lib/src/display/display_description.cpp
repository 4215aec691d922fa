// SPDX-License-Identifier: MIT
#include "display/display_description.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

namespace periph {
namespace {

using periphtables::BackpackRow;
using periphtables::DisplayGeometry;

template <typename Number> bool parseWhole(std::string_view text, int base, Number &value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return !text.empty() && error == std::errc{} && end == text.data() + text.size();
}

// "0x20 to 0x27, 0x38 to 0x3F": a backpack's addresses, runs joined.
std::string addressRanges(std::span<const std::uint16_t> addresses) {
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

std::string geometryNames() {
    std::string names;
    for (const DisplayGeometry &geometry : periphtables::kDisplayGeometries) {
        if (names.find(geometry.name) == std::string::npos) {
            names += names.empty() ? "" : ", ";
            names += geometry.name;
        }
    }
    return names;
}

bool anyBackpackAt(unsigned address, const BackpackRow *only) {
    for (const BackpackRow &row : periphtables::kBackpacks) {
        if ((only == nullptr || &row == only) &&
            std::find(row.addresses.begin(), row.addresses.end(), address) != row.addresses.end()) {
            return true;
        }
    }
    return false;
}

// A 7-bit address as "0x27" or "39".
bool parseAddress(std::string_view text, unsigned &value) {
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    return (hex ? parseWhole(text.substr(2), 16, value) : parseWhole(text, 10, value)) && value >= 0x03 &&
           value <= 0x77;
}

constexpr std::string_view kScrub = "scrub=";
// A round at most every half second: what the bus carries for it stays a
// small share; at least every hour.
constexpr std::chrono::milliseconds kShortestScrub{500};
constexpr std::chrono::milliseconds kLongestScrub{3'600'000};

} // namespace

std::string backpackNames() {
    std::string names;
    for (const BackpackRow &row : periphtables::kBackpacks) {
        names += names.empty() ? "" : ", ";
        names += row.name;
    }
    return names;
}

std::optional<DisplayDescription> parseDisplayDescription(std::string_view text, std::span<char> error) {
    const auto fail = [&](const std::string &why) -> std::optional<DisplayDescription> {
        std::snprintf(error.data(), error.size(), "LCD description '%.*s': %s", static_cast<int>(text.size()),
                      text.data(), why.c_str());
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
        description.backpack = periphtables::findBackpack(backpack);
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
            const std::span<const std::uint16_t> allowed = description.backpack->addresses;
            if (std::find(allowed.begin(), allowed.end(), value) == allowed.end()) {
                char hexAddress[8], meant[32] = "";
                std::snprintf(hexAddress, sizeof hexAddress, "0x%02X", value);
                if (description.meantAddress) {
                    std::snprintf(meant, sizeof meant, "; did you mean 0x%02X?", *description.meantAddress);
                }
                return fail("a " + std::string(description.backpack->name) + " backpack does not answer at " +
                            hexAddress + " (" + addressRanges(allowed) + ")" + meant);
            }
        }
    }
    bool halves = false;
    for (std::size_t i = 4; i < parts.size(); ++i) {
        const std::string_view option = parts[i];
        if (periphtables::sameName(option, "a00")) {
            description.text = DisplayDescription::Text::A00;
        } else if (periphtables::sameName(option, "raw")) {
            description.text = DisplayDescription::Text::Raw;
        } else if (periphtables::sameName(option, "halves")) {
            halves = true;
        } else if (periphtables::sameName(option, "keep")) {
            description.keep = true;
        } else if (periphtables::sameName(option, "noclear")) {
            description.keepGlass = true;
        } else if (option.size() > kScrub.size() && periphtables::sameName(option.substr(0, kScrub.size()), kScrub)) {
            const std::string_view period = option.substr(kScrub.size());
            long milliseconds = 0;
            if (!parseWhole(period, 10, milliseconds) || milliseconds < kShortestScrub.count() ||
                milliseconds > kLongestScrub.count()) {
                return fail("scrub period '" + std::string(period) + "' is not a whole number of milliseconds from " +
                            std::to_string(kShortestScrub.count()) + " to " + std::to_string(kLongestScrub.count()));
            }
            description.scrubPeriod = std::chrono::milliseconds(milliseconds);
        } else {
            return fail("unknown option '" + std::string(option) + "' (a00, raw, halves, scrub=MS, keep, noclear)");
        }
    }
    if (!geometry.empty()) {
        description.geometry = periphtables::findGeometry(geometry, halves);
        if (description.geometry == nullptr) {
            if (halves && periphtables::findGeometry(geometry, false) != nullptr) {
                return fail("option 'halves' is for a 16x1 module wired as 8x2, not " + std::string(geometry));
            }
            const std::string hint = periphtables::sameName(geometry, "40x4") ? "; a 40x4 has two controllers, which no backpack drives" : "";
            return fail("unsupported geometry '" + std::string(geometry) + "' (" + geometryNames() + ")" + hint);
        }
    } else if (halves) {
        return fail("option 'halves' needs the geometry 16x1");
    }
    return description;
}

int formatDisplayDescription(const DisplayDescription &description, std::span<char> out) {
    const periphtables::DisplayGeometry *geometry = description.geometry;
    char scrub[32] = "";
    if (description.scrubPeriod != ScrubSchedule::kDefaultPeriod) {
        std::snprintf(scrub, sizeof scrub, ":scrub=%lld", static_cast<long long>(description.scrubPeriod.count()));
    }
    return std::snprintf(out.data(), out.size(), "%d:0x%02X:%.*s:%.*s:%s%s%s%s", description.bus,
                         description.address.value_or(0), static_cast<int>(description.backpack->name.size()),
                         description.backpack->name.data(), static_cast<int>(geometry->name.size()),
                         geometry->name.data(), description.text == DisplayDescription::Text::Raw ? "raw" : "a00",
                         geometry->halves ? ":halves" : "", scrub, description.keep ? ":keep" : "");
}

} // namespace periph
