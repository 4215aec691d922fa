// SPDX-License-Identifier: MIT
#include "port/backpack.h"

namespace periph {

// Scans the table for an exact, case-sensitive name; an unknown one gets the first row.
const BackpackRow &backpackNamed(std::string_view name) {
    for (const BackpackRow &row : periphtables::kBackpacks) {
        if (row.name == name) {
            return row;
        }
    }
    return periphtables::kBackpacks[0];
}

} // namespace periph
