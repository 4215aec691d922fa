// SPDX-License-Identifier: MIT
// Every transfer to a display goes through here: tried again a few times
// (retry.h), since noise on the bus rarely lasts, and a failure only when
// it keeps failing. A failed result means the display is lost (gone, or
// out of step): whoever holds it brings it back before its next transfer.
#pragma once

#include "support/retry.h"
#include "support/status.h"

namespace periph {

// Runs `transfer` (which returns 0 or an errno) until it succeeds, at most
// kTransferAttempts times; when it keeps failing, its failure at `step`.
template <typename Transfer> Status attempt(Transfer transfer, Step step) {
    if (const int error = retried(transfer)) {
        return Status::failure(error, step);
    }
    return Status::done();
}

} // namespace periph
