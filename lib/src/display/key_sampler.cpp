// SPDX-License-Identifier: MIT
#include "display/key_sampler.h"

#include <cerrno>

#include "port/transport.h"

namespace periph {

// Goes negative once a sample is overdue, since nothing clamps it here.
std::chrono::microseconds KeySampler::untilDue() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(last_ + kInterval - clock_.now());
}

Status KeySampler::sample(KeyReader &keys, std::uint8_t &levels) {
    // Stamped before the read, so a failed sample also starts a new interval and the pace runs
    // from start to start.
    last_ = clock_.now();
    bool unconfigured = false;
    if (const Status status = attempt([&] { return keys.readKeys(levels, unconfigured); }, Step::Transfer);
        status.failed()) {
        return status;
    }
    return unconfigured ? Status::failure(EIO, Step::LostConfiguration) : Status::done();
}

} // namespace periph
