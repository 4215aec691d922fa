// SPDX-License-Identifier: MIT
// The per-thread last-error record behind clearLastError/setLastError.
#pragma once

#include <cerrno>
#include <cstdarg>
#include <cstddef>

#include "support/error_text.h"

namespace periph {

// Capacity of the record, terminating zero included.
inline constexpr std::size_t kLastErrorCapacity = 256;

// The record itself: per thread, like errno. initial-exec: a direct
// thread-pointer access instead of a __tls_get_addr call; the record is
// small enough for the static TLS reserve. constinit: no dynamic
// initialisation, so no TLS wrapper call is checked for on each access.
extern thread_local constinit char lastErrorRecord[kLastErrorCapacity] __attribute__((tls_model("initial-exec")));

// Empties the record: a single store, inlined into every library call
// (clearLastError() is the same for applications).
inline void emptyLastError() { lastErrorRecord[0] = '\0'; }

// Records the message, formatted as printf formats it and cut to the
// record's capacity; an argument may be the record itself. The number of
// bytes stored, or -1 (the record then empty) for a null format or one that
// cannot be formatted. setLastError() is the same for applications.
int recordError(const char *format, ...) __attribute__((format(printf, 1, 2)));
int recordErrorV(const char *format, std::va_list args);

// Leaves `error`, the errno of the system call that failed, in errno for
// the caller once the message is recorded (formatting it may have changed
// errno meanwhile). 0 leaves errno as it is.
inline void keepErrno(int error) {
    if (error != 0) {
        errno = error;
    }
}

} // namespace periph
