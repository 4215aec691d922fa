// SPDX-License-Identifier: MIT
// Repeating a transfer that failed. Every transfer of the driver can be
// repeated as it is: register writes and reads, text runs (which start with
// their set-address command), the port values of the controller's
// initialisation and status reads. Electrical noise that makes one fail
// then costs a repeat instead of a whole re-initialisation.
#pragma once

namespace periph {

// Tries in all this many times.
inline constexpr int kTransferAttempts = 3;

// Runs `transfer` (which returns 0 or an errno) until it succeeds, at most
// kTransferAttempts times; the last errno when it keeps failing.
template <typename Transfer> int retried(Transfer transfer) {
    int error = 0;
    for (int attempt = 0; attempt < kTransferAttempts; ++attempt) {
        error = transfer();
        if (error == 0) {
            return 0;
        }
    }
    return error;
}

} // namespace periph
