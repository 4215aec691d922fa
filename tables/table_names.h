// SPDX-License-Identifier: MIT
// How the tables' names are matched: as a description writes them, in any
// case ("PCF8574", "20X4").
#pragma once

#include <cstddef>
#include <string_view>

namespace periphtables {

// Names are taken in any case: "PCF8574" is the "pcf8574" row.
constexpr bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace periphtables
