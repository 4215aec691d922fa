// SPDX-License-Identifier: MIT
#include "backpack/backpack_drivers.h"

#include "backpack/mcp23008_backpack.h"
#include "backpack/mcp23017_backpack.h"
#include "backpack/native_module.h"
#include "backpack/pcf8574_backpack.h"
#include "port/control_byte_link.h"
#include "port/pin_link.h"

namespace periph {
namespace {

using periphtables::ExpanderChip;
using Make = std::unique_ptr<Backpack> (*)(I2cBus &, const BackpackRow &, std::span<const std::uint16_t>);

// Chooses the driver object for a backpack row, and then the link that carries instructions to its
// display. A constant table pairs an expander chip with a factory and with the answer to whether a
// bare read may show every pin high; both lookups scan it by row.chip. Native modules have no
// table row and branch off first in makeBackpack().
struct DriverRow {
    ExpanderChip chip;
    Make make;
    bool (*mayReadAllHigh)(const BackpackRow &row);
};

constexpr DriverRow kDrivers[] = {
    {ExpanderChip::Pcf8574,
     [](I2cBus &bus, const BackpackRow &row, std::span<const std::uint16_t> addresses) -> std::unique_ptr<Backpack> {
         return std::make_unique<Pcf8574Backpack>(bus, row, addresses);
     },
     [](const BackpackRow &) { return true; }},
    {ExpanderChip::Mcp23008,
     [](I2cBus &bus, const BackpackRow &row, std::span<const std::uint16_t> addresses) -> std::unique_ptr<Backpack> {
         // front() needs a non-empty span; only the first address is used.
         return std::make_unique<Mcp23008Backpack>(bus, row, addresses.front());
     },
     // It rests on OLAT (E low), on IODIR (the spare input alone) or on GPIO
     // as it configures.
     [](const BackpackRow &) { return false; }},
    {ExpanderChip::Mcp23017,
     [](I2cBus &bus, const BackpackRow &row, std::span<const std::uint16_t> addresses) -> std::unique_ptr<Backpack> {
         return std::make_unique<Mcp23017Backpack>(bus, row, addresses.front());
     },
     Mcp23017PortA::mayReadAllHigh},
};

static_assert(periphtables::coversEveryChip(kDrivers), "each chip of the chip table has a backpack driver here");

} // namespace

std::unique_ptr<Backpack> makeBackpack(I2cBus &bus, const BackpackRow &row, std::span<const std::uint16_t> addresses) {
    // Tested ahead of the table, so row.chip plays no part for a native module.
    if (row.isNative()) {
        return std::make_unique<NativeModule>(bus, row, addresses);
    }
    for (const DriverRow &driver : kDrivers) {
        if (driver.chip == row.chip) {
            return driver.make(bus, row, addresses);
        }
    }
    return nullptr;
}

bool setUpMayReadAllHigh(const BackpackRow &row) {
    for (const DriverRow &driver : kDrivers) {
        if (driver.chip == row.chip) {
            return driver.mayReadAllHigh(row);
        }
    }
    // A row that matches no table entry gets true, the answer under which an all-high read rules
    // nothing out.
    return true;
}

} // namespace periph

namespace periph {

std::unique_ptr<InstructionLink> makeLink(I2cBus &bus, Backpack &backpack, std::uint8_t byteFunctionSet,
                                          bool twoLines, const Clock &clock) {
    if (DisplayPort *port = backpack.port()) {
        return std::make_unique<PinLink>(*port, backpack.bits(), twoLines, clock);
    }
    // The cast is unchecked: a null port() is taken to mean NativeModule, so another class
    // returning null there would make this undefined behaviour.
    auto &module = static_cast<NativeModule &>(backpack);
    return std::make_unique<ControlByteLink>(bus, module.controllerAddress(), byteFunctionSet);
}

} // namespace periph
