// SPDX-License-Identifier: MIT
// Telling the expanders apart without writing to them: a bare read runs on
// through a chip's registers and repeats after a period that is the chip's
// signature (the chip table's `periods`).
#pragma once

#include <cstdint>
#include <optional>

#include "bus/i2c_bus.h"
#include "expander_chips.h"

namespace periph {

using periphtables::ChipRow;
using periphtables::ExpanderChip;

// The row whose signature a read showed; null for a device that shows
// none (no port expander).
using ChipSeen = const ChipRow *;

// Reads a run of bytes at `address`; 0 or the errno of the read. `first`,
// when given, is the run's first byte (a registerless chip's pins).
// `expected`, a named backpack's chip: a short run of a fifth of the long
// one is taken where it shows one byte repeated (a registerless read, as
// the long run would show it: a register map shows such a run only where
// eight registers in a row hold one value) or the named chip's registers
// as a power-on reset leaves them; a run that shows otherwise is read again
// whole.
int identifyChip(I2cBus &bus, std::uint16_t address, ChipSeen &seen, std::uint8_t *first = nullptr,
                 std::optional<ExpanderChip> expected = std::nullopt);

// Whether a chip seen so may be `chip`: a registerless read may be any.
bool mayBe(ChipSeen seen, ExpanderChip chip);
// Whether it surely is: its own signature, and one no other chip can show.
bool surelyIs(ChipSeen seen, ExpanderChip chip);

// For messages: "MCP23008", or what a registerless read may be.
const char *chipName(ChipSeen seen);

} // namespace periph
