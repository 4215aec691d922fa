// SPDX-License-Identifier: MIT
#include "expanders/expander_probe.h"

#include <array>
#include <cstddef>

namespace periph {
namespace {

// Two whole periods of the longest register map.
constexpr std::size_t kRunLength = 44;

// `period` must stay below 44, or no pair is compared and the answer is true.
bool repeatsAfter(const std::array<std::uint8_t, kRunLength> &run, std::size_t period) {
    for (std::size_t i = 0; i + period < run.size(); ++i) {
        if (run[i] != run[i + period]) {
            return false;
        }
    }
    return true;
}

} // namespace

// On a failed read `seen` is left as it was, so it means something only after a 0.
int identifyChip(I2cBus &bus, std::uint16_t address, ChipSeen &seen) {
    std::array<std::uint8_t, kRunLength> run{};
    if (const int error = bus.read(address, run)) {
        return error;
    }
    // The order decides: a run of equal bytes passes all four tests, so 1 comes first, and a run
    // that repeats after 11 also repeats after 22, so 11 comes before 22. A byte that changes
    // during the read can break every match and give Unknown.
    seen = repeatsAfter(run, 1)    ? ChipSeen::Registerless
           : repeatsAfter(run, 2)  ? ChipSeen::Mcp23017
           : repeatsAfter(run, 11) ? ChipSeen::Mcp23008
           : repeatsAfter(run, 22) ? ChipSeen::Mcp23017
                                   : ChipSeen::Unknown;
    return 0;
}

bool mayBe(ChipSeen seen, periphtables::ExpanderChip chip) {
    using periphtables::ExpanderChip;
    switch (seen) {
    case ChipSeen::Registerless: return true;
    case ChipSeen::Mcp23008: return chip == ExpanderChip::Mcp23008;
    case ChipSeen::Mcp23017: return chip == ExpanderChip::Mcp23017;
    case ChipSeen::Unknown: return false;
    }
    // Reached only by a value outside the enumerators, as every enumerator returns above.
    return false;
}

const char *chipName(ChipSeen seen) {
    switch (seen) {
    case ChipSeen::Registerless: return "PCF8574 (or an MCP holding its register pointer)";
    case ChipSeen::Mcp23008: return "MCP23008";
    case ChipSeen::Mcp23017: return "MCP23017";
    case ChipSeen::Unknown: return "a chip that is no port expander";
    }
    return "?";
}

} // namespace periph
