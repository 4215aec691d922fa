// SPDX-License-Identifier: MIT
// A display on the virtual board: where it answers, its backpack (which
// wires its model) and its geometry, all from the shared tables, and the
// name scripts and the log call it by.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backpacks.h"
#include "display_geometries.h"

namespace boardsim {

struct BoardDisplay {
    int bus;
    std::uint16_t address;
    const periphtables::BackpackRow *backpack;
    const periphtables::DisplayGeometry *geometry;
    std::string name;
};

// "[NAME=]BUS[:ADDRESS[:BACKPACK[:GEOMETRY[:OPTION...]]]]", as --display
// takes it: a display description in the tables' grammar, which the library
// opens by. Left out, the address is where the library looks first, the
// backpack pcf8574, the geometry the backpack's own; the option "halves"
// makes a 16x1 wired as two halves (the others are the program's concern
// and change nothing here). An address the backpack's chip cannot be set to
// is refused. Without NAME the backpack's name. nullopt with the reason in
// `error`.
std::optional<BoardDisplay> parseBoardDisplay(std::string_view text, std::string &error);

// The board's own two: the display with keys and the plain display.
std::vector<BoardDisplay> defaultDisplays(int keysBus, int plainBus);

} // namespace boardsim
