// SPDX-License-Identifier: MIT
// When a display counts as lost, and how hard a transfer is tried first.
// A failed transfer that can safely be repeated is tried again a few times,
// so that electrical noise does not cost a whole re-initialisation; only
// one that keeps failing marks the display lost, and the next call brings
// it back. A display that is checked for a power cycle at most once a
// second, unless something else already showed it configured.
#pragma once

#include <chrono>

#include "status.h"

namespace periph {

// The step named when an ordinary transfer keeps failing.
inline constexpr char kStepTransfer[] = "transfer failed";

class RecoveryPolicy {
public:
    using Clock = std::chrono::steady_clock;

    // Tries in all this many times. Every transfer of the driver can be
    // repeated: register writes and key reads; text runs, which start with
    // their set-address command; and the controller's initialisation, whose
    // function-set sequence brings it back into step from any state.
    static constexpr int kAttempts = 3;
    static constexpr auto kPowerCheckInterval = std::chrono::seconds(1);

    // Runs `transfer` (which returns 0 or an errno) until it succeeds, at
    // most kAttempts times; when it keeps failing the display is lost.
    template <typename Transfer> Status attempt(Transfer transfer, const char *step) {
        int error = 0;
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            error = transfer();
            if (error == 0) {
                return Status::done();
            }
        }
        lost_ = true;
        return Status::failure(error, step);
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
