// SPDX-License-Identifier: MIT
#include "expanders/chip_probe.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace periph {
namespace {

// Two whole periods of the longest register map.
constexpr std::size_t kRunLength = 44;
// What confirms a named registerless chip.
constexpr std::size_t kShortRunLength = 8;

// Checked at compile time: a period of 22 needs 44 bytes, just what the long run holds, so a
// longer period in the chip table stops the build.
consteval bool runHoldsTwoPeriods() {
    for (const ChipRow &row : periphtables::kExpanderChips) {
        for (const std::uint8_t period : row.periods) {
            if (2 * period > kRunLength) {
                return false;
            }
        }
    }
    return true;
}
static_assert(runHoldsTwoPeriods(), "a probe reads two whole periods of every chip's registers");

// Compares each byte with the one a period later; for 22 that is 22 pairs. A period as long as the
// run would compare nothing and pass.
bool repeatsAfter(const std::array<std::uint8_t, kRunLength> &run, std::size_t period) {
    for (std::size_t i = 0; i + period < run.size(); ++i) {
        if (run[i] != run[i + period]) {
            return false;
        }
    }
    return true;
}

// The first registerless row stands for all such chips, as one repeated byte cannot tell them
// apart.
const ChipRow *registerlessRow() {
    for (const ChipRow &row : periphtables::kExpanderChips) {
        if (registerless(row)) {
            return &row;
        }
    }
    return nullptr;
}

} // namespace

int identifyChip(I2cBus &bus, std::uint16_t address, ChipSeen &seen, std::uint8_t *first,
                 std::optional<ExpanderChip> expected) {
    if (expected) {
        std::array<std::uint8_t, kShortRunLength> run{};
        if (const int error = bus.read(address, run)) {
            return error;
        }
        const ChipRow &named = periphtables::chipRow(*expected);
        const bool same = std::all_of(run.begin(), run.end(), [&](std::uint8_t byte) { return byte == run[0]; });
        // Eight differing bytes are accepted only if they match the named chip's power-on
        // registers exactly; anything else falls through to the long read.
        if (same || (!registerless(named) && run == named.powerOnRun)) {
            if (first != nullptr) {
                *first = run[0];
            }
            // One repeated byte is reported as registerless even when the named chip has
            // registers, and mayBe() still accepts that.
            seen = same ? registerlessRow() : &named;
            return 0;
        }
    }
    std::array<std::uint8_t, kRunLength> run{};
    if (const int error = bus.read(address, run)) {
        return error;
    }
    if (first != nullptr) {
        *first = run[0];
    }
    // The shortest period first: a run that repeats after 2 repeats after
    // 22 as well.
    seen = nullptr;
    // A repeat that no row lists does not end the search; longer periods are still tried, and seen
    // stays null if none up to 22 fits.
    for (std::size_t period = 1; period <= kRunLength / 2 && seen == nullptr; ++period) {
        if (!repeatsAfter(run, period)) {
            continue;
        }
        for (const ChipRow &row : periphtables::kExpanderChips) {
            if (row.periods[0] == period || row.periods[1] == period) {
                seen = &row;
                break;
            }
        }
    }
    return 0;
}

bool mayBe(ChipSeen seen, ExpanderChip chip) {
    return seen != nullptr && (registerless(*seen) || seen->chip == chip);
}

// Stricter than mayBe(): a registerless sighting never settles a chip whose own row has registers.
bool surelyIs(ChipSeen seen, ExpanderChip chip) {
    return seen != nullptr && seen->chip == chip && registerless(*seen) == registerless(periphtables::chipRow(chip));
}

const char *chipName(ChipSeen seen) {
    return seen != nullptr ? seen->seenAs.data() : "a chip that is no port expander";
}

} // namespace periph
