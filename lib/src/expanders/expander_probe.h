// SPDX-License-Identifier: MIT
// Telling the expanders apart without writing to them. A bare read runs on
// through a chip's registers: an MCP23008 repeats after its 11 registers,
// an MCP23017 after its 22 (or, in bank 0 with SEQOP, after each A/B pair),
// while a PCF8574 has no registers and returns its pins every time. An MCP
// that SEQOP holds on one register (as this library leaves them) reads like
// a PCF8574: only a write could tell, so such a run is "registerless".
#pragma once

#include <cstdint>

#include "backpacks.h"
#include "bus/i2c_bus.h"

namespace periph {

enum class ChipSeen { Registerless, Mcp23008, Mcp23017, Unknown };

// Reads a run of bytes at `address`; 0 or the errno of the read.
int identifyChip(I2cBus &bus, std::uint16_t address, ChipSeen &seen);

// Whether a chip seen so may be that backpack's expander.
bool mayBe(ChipSeen seen, periphtables::ExpanderChip chip);

const char *chipName(ChipSeen seen);

} // namespace periph
