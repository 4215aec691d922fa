// SPDX-License-Identifier: MIT
#include "support/clock.h"

#include "support/sleeper.h"

namespace periph {
namespace {

// Real time for the library: one stateless clock, built on the first systemClock() call
// (thread-safe since C++11) and shared by const reference.
class SystemClock final : public Clock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    void sleep(std::chrono::microseconds duration) const override { sleepAtLeast(duration); }
};

} // namespace

const Clock &systemClock() {
    static const SystemClock clock;
    return clock;
}

} // namespace periph
