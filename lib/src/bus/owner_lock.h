// SPDX-License-Identifier: MIT
// One process drives a display at a time: an open-file-description lock
// (F_OFD_SETLK) on the byte of the display's address in the open bus node
// itself. Only who may open the node can take it, there is no path anyone
// could plant a file at, and it never waits. It is the descriptor's: the
// kernel drops it when the bus descriptor closes, however the process ends,
// and a forked child's inherited descriptor shares it (so the child's
// inherited handles go on working), while an open of the child's own
// competes like any other.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "bus/i2c_bus.h"

namespace periph {

class OwnerLock {
public:
    // Takes the lock of the display at `address` on `bus`: 0, or EBUSY with
    // `holder` the pid of a process holding it where the system tells it
    // (its descriptors' fdinfo, which only the holder's own user and root
    // may read), else 0. A node that takes no lock (some emulated ones)
    // goes unlocked: the lock is advisory.
    int take(const I2cBus &bus, std::uint16_t address, pid_t &holder);
    bool held() const { return held_; }

private:
    bool held_ = false;
};

} // namespace periph
