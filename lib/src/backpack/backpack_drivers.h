// SPDX-License-Identifier: MIT
// The backpack driver of each expander chip: one row per chip of the chip
// table, each making the driver that wires its chip as a backpack row says.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "backpack/backpack.h"
#include "bus/i2c_bus.h"
#include "port/instruction_link.h"
#include "support/clock.h"

namespace periph {

// The driver of `row`'s chip on `bus`. A chip whose driver finds its own
// address (the PCF8574: one read at each) is given every candidate in
// turn; the others the first, where it was found.
// A module whose controller speaks I2C itself is its own driver's.
std::unique_ptr<Backpack> makeBackpack(I2cBus &bus, const BackpackRow &row, std::span<const std::uint16_t> addresses);

// The link that carries the controller's instructions on `backpack`: the
// expander's pins, or the controller's own control byte on `bus`, with
// `byteFunctionSet` (DL = 1) where it takes whole bytes. `twoLines`: the
// geometry's function set N.
std::unique_ptr<InstructionLink> makeLink(I2cBus &bus, Backpack &backpack, std::uint8_t byteFunctionSet,
                                          bool twoLines, const Clock &clock);

// Whether a chip that the driver of `row` set up may answer a bare read
// with no registers and every pin high, as a PCF8574 at power-on does (the
// register it holds its pointer on reading 0xFF). Where it cannot, such a
// read tells that the chip is no such backpack.
bool setUpMayReadAllHigh(const BackpackRow &row);

} // namespace periph
