// SPDX-License-Identifier: MIT
// When a display counts as lost. A failed transfer is tried again a few
// times (retry.h); only one that keeps failing marks the display lost, and
// the next call brings it back. A display in step is checked for a power
// cycle once kPowerCheckInterval has passed since it was last seen in step,
// whatever the calls in between wrote.
#pragma once

#include <chrono>

#include "retry.h"
#include "status.h"

namespace periph {

class RecoveryPolicy {
public:
    using Clock = std::chrono::steady_clock;

    // A little under a second, so that a program writing every 100 ms
    // still has its display back within 1.1 s of a power cycle.
    static constexpr auto kPowerCheckInterval = std::chrono::milliseconds(950);

    // Runs `transfer` (which returns 0 or an errno) until it succeeds, at
    // most kTransferAttempts times; when it keeps failing the display is lost.
    template <typename Transfer> Status attempt(Transfer transfer, Step step) {
        if (const int error = retried(transfer)) {
            lost_ = true;
            return Status::failure(error, step);
        }
        return Status::done();
    }

    bool lost() const { return lost_; }
    void markLost() { lost_ = true; }
    // The display was just brought into step: nothing to check for a while.
    void markInStep() {
        lost_ = false;
        verified_ = Clock::now();
    }
    bool powerCheckDue() const { return Clock::now() - verified_ >= kPowerCheckInterval; }
    // Something showed the expander still configured (a check, a key read).
    void noteConfigured() { verified_ = Clock::now(); }

private:
    bool lost_ = true; // until initialised
    Clock::time_point verified_;
};

} // namespace periph
