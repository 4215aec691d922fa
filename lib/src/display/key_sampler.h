// SPDX-License-Identifier: MIT
// Reading a backpack's keys at a steady pace.
#pragma once

#include <chrono>
#include <cstdint>

#include "backpack/backpack.h"
#include "support/clock.h"
#include "support/status.h"

namespace periph {

class KeySampler {
public:
    // Keys are sampled at most this often, the caller waiting for the next
    // sample: longer than a key's contact bounce (a few ms), so a sample
    // never sees one, and a loop that polls without a pause costs the bus
    // 133 bytes a second (the MCP23017's bare read), while a press reaches
    // the program within a frame of a 60 Hz screen (16.7 ms).
    static constexpr auto kInterval = std::chrono::milliseconds(15);

    explicit KeySampler(const Clock &clock) : clock_(clock) {}

    // How long until the next sample is due (zero or less: now). The
    // caller waits that long without holding the display.
    std::chrono::microseconds untilDue() const;
    // Reads the key levels (0 = pressed). A read that finds the chip
    // unconfigured fails (Step::LostConfiguration): it was power-cycled
    // underneath, and the display is lost like after any failed transfer.
    Status sample(KeyReader &keys, std::uint8_t &levels);

private:
    const Clock &clock_;
    Clock::TimePoint last_{};
};

} // namespace periph
