// SPDX-License-Identifier: MIT
#include "key_sampler.h"

#include <cerrno>

#include "sleeper.h"

namespace periph {

Status KeySampler::sample(Mcp23017 &keys, RecoveryPolicy &policy, std::uint8_t &levels) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point due = last_ + kInterval;
    if (const Clock::time_point now = Clock::now(); now < due) {
        sleepAtLeast(std::chrono::duration_cast<std::chrono::microseconds>(due - now));
    }
    last_ = Clock::now();
    bool unconfigured = false;
    const Status status = policy.attempt([&] { return keys.readKeys(levels, unconfigured); }, kStepTransfer);
    if (status.failed()) {
        return status;
    }
    if (unconfigured) {
        policy.markLost();
        return Status::failure(EIO, "the expander lost its configuration");
    }
    policy.noteConfigured();
    return status;
}

} // namespace periph
