// SPDX-License-Identifier: MIT
// When a display in step is checked for a power cycle: once kInterval has
// passed since it was last seen in step, whatever the calls in between
// wrote (a write cannot tell).
#pragma once

#include <algorithm>
#include <chrono>

#include "support/clock.h"

namespace periph {

class PowerCheck {
public:
    // A little under a second, so that a program writing every 100 ms
    // still has its display back within 1.1 s of a power cycle.
    static constexpr auto kInterval = std::chrono::milliseconds(950);

    explicit PowerCheck(const Clock &clock) : clock_(clock) {}
    bool due() const { return clock_.now() - seen_ >= kInterval; }
    std::chrono::microseconds untilDue() const {
        return std::max(std::chrono::microseconds(0),
                        std::chrono::duration_cast<std::chrono::microseconds>(seen_ + kInterval - clock_.now()));
    }
    // Something showed the display in step: a check, a bring-back, a key
    // read; at `when` it began, for what may have fallen while it ran.
    void seen() { seen_ = clock_.now(); }
    void seenAt(Clock::TimePoint when) { seen_ = when; }

private:
    const Clock &clock_;
    Clock::TimePoint seen_{};
};

} // namespace periph
