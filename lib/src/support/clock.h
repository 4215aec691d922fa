// SPDX-License-Identifier: MIT
// Time as the library sees it: the steady clock and the waits it takes,
// behind one interface, so that tests of timing run on a clock of their own
// with no real sleeps.
#pragma once

#include <chrono>

namespace periph {

class Clock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
    // Waits at least `duration`; a signal does not shorten it.
    virtual void sleep(std::chrono::microseconds duration) const = 0;
};

// The system's: the steady clock, and sleepAtLeast.
const Clock &systemClock();

} // namespace periph
