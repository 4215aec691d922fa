// SPDX-License-Identifier: MIT
// The I2C port expanders that backpacks are built on: each chip's name and
// how it shows itself to a bare read. Data only: the library's probe, the
// board simulator and periph-probe all read it. A new chip is a row here,
// a driver in the library and a model in the simulator.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace periphtables {

// None: a module whose controller speaks I2C itself (its row's `native`
// says which), with no expander; no row of the chip table is of it.
enum class ExpanderChip { Pcf8574, Mcp23008, Mcp23017, None };

struct ChipRow {
    ExpanderChip chip;
    std::string_view name; // "MCP23008"
    // What a probe that sees this signature reports.
    std::string_view seenAs;
    // The signature: a bare read runs on through the chip's registers and
    // repeats after one of these many bytes (0: no second period). A chip
    // with no registers returns its pins every time: period 1.
    std::array<std::uint8_t, 2> periods;
    int ports; // 8-bit ports
    // Its first eight registers as a power-on reset leaves them, read from
    // address 0, where the reset leaves the pointer (none without registers).
    std::array<std::uint8_t, 8> powerOnRun{};
};

// An MCP23008 repeats after its 11 registers, an MCP23017 after its 22 (or,
// in bank 0 with SEQOP, after each A/B pair). An MCP that SEQOP holds on one
// register (as the library leaves them) reads like a PCF8574: only a write
// could tell, so period 1 is "registerless", not surely a PCF8574.
inline constexpr ChipRow kExpanderChips[] = {
    {ExpanderChip::Pcf8574, "PCF8574", "PCF8574 (or an MCP holding its register pointer)", {1, 0}, 1},
    // IODIR all inputs; IPOL, GPINTEN, DEFVAL, INTCON, IOCON, GPPU, INTF 0.
    {ExpanderChip::Mcp23008, "MCP23008", "MCP23008", {11, 0}, 1, {0xFF}},
    // Bank 0: IODIRA and IODIRB all inputs; IPOL, GPINTEN, DEFVAL (A, B) 0.
    {ExpanderChip::Mcp23017, "MCP23017", "MCP23017", {2, 22}, 2, {0xFF, 0xFF}},
};

constexpr const ChipRow &chipRow(ExpanderChip chip) {
    for (const ChipRow &row : kExpanderChips) {
        if (row.chip == chip) {
            return row;
        }
    }
    return kExpanderChips[0];
}

// Whether `rows` (a driver's or a model's table, each row with a `chip`)
// has a row for every chip of the table.
template <typename Rows> consteval bool coversEveryChip(const Rows &rows) {
    for (const ChipRow &chip : kExpanderChips) {
        bool found = false;
        for (const auto &row : rows) {
            found = found || row.chip == chip.chip;
        }
        if (!found) {
            return false;
        }
    }
    return true;
}

// A read of no registers: any chip's, for an MCP may hold its pointer.
constexpr bool registerless(const ChipRow &row) { return row.periods[0] == 1; }

} // namespace periphtables
