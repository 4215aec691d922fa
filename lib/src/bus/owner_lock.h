// SPDX-License-Identifier: MIT
// One process drives a display at a time: an advisory lock (flock) on a
// file per bus node and address in /run/lock, which the kernel drops when
// the descriptor closes or the process ends, however it ends. The file
// holds the owner's pid, for the message of a process that finds it taken.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "bus/i2c_bus.h"
#include "support/unique_fd.h"

namespace periph {

class OwnerLock {
public:
    static constexpr const char *kDirectory = "/run/lock";

    // Takes the lock of the display at `address` on `node`: 0, or EBUSY
    // with `holder` the owning process's pid (0 when it cannot be read).
    // Where no lock file can be had (no such directory, a read-only
    // system), the display goes unlocked: the lock is advisory.
    int take(const BusNode &node, std::uint16_t address, pid_t &holder);
    bool held() const { return fd_.valid(); }

private:
    UniqueFd fd_;
};

} // namespace periph
