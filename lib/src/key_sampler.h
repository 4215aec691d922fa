// SPDX-License-Identifier: MIT
// Reading a backpack's keys at a steady pace.
#pragma once

#include <chrono>
#include <cstdint>

#include "port_expander.h"
#include "recovery_policy.h"
#include "status.h"

namespace periph {

class KeySampler {
public:
    // Keys are sampled at most this often, the caller waiting for the next
    // sample: longer than a key's contact bounce (a few ms), so a sample
    // never sees one, and a loop that polls without a pause does not fill
    // the bus.
    static constexpr auto kInterval = std::chrono::milliseconds(5);

    // How long until the next sample is due (zero or less: now). The
    // caller waits that long without holding the display.
    std::chrono::microseconds untilDue() const;
    // Reads the key levels (0 = pressed). A read that finds the
    // chip unconfigured marks the display lost: it was power-cycled
    // underneath.
    Status sample(KeyInput &keys, RecoveryPolicy &policy, std::uint8_t &levels);

private:
    std::chrono::steady_clock::time_point last_;
};

} // namespace periph
