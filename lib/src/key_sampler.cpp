// SPDX-License-Identifier: MIT
#include "key_sampler.h"

#include <cerrno>

namespace periph {

// Paces key reads: sample() stamps last_, and untilDue() counts kInterval on from it, going
// negative once overdue.
std::chrono::microseconds KeySampler::untilDue() const {
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration_cast<std::chrono::microseconds>(last_ + kInterval - Clock::now());
}

Status KeySampler::sample(KeyInput &keys, RecoveryPolicy &policy, std::uint8_t &levels) {
    // Stamped before the read, so a failed sample also delays the next one.
    last_ = std::chrono::steady_clock::now();
    bool unconfigured = false;
    const Status status = policy.attempt([&] { return keys.readKeys(levels, unconfigured); }, Step::Transfer);
    if (status.failed()) {
        return status;
    }
    // The read itself succeeded here, but it left levels unset.
    if (unconfigured) {
        policy.markLost();
        return Status::failure(EIO, Step::LostConfiguration);
    }
    policy.noteConfigured();
    return status;
}

} // namespace periph
