// SPDX-License-Identifier: MIT
#include "support/last_error.h"

#include <cstdio>
#include <cstring>

namespace periph {
// Holds a terminated string whenever either recorder returns; recordError only packs its arguments
// for recordErrorV, which does the writing.
thread_local constinit char lastErrorRecord[kLastErrorCapacity] = {};

int recordErrorV(const char *format, std::va_list args) {
    if (format == nullptr) {
        lastErrorRecord[0] = '\0';
        return -1;
    }
    // Formatted into scratch space first: an argument may be the record
    // itself ("init: %s", getLastError()).
    char scratch[kLastErrorCapacity];
    const int wanted = std::vsnprintf(scratch, sizeof scratch, format, args);
    if (wanted < 0) {
        lastErrorRecord[0] = '\0';
        return -1;
    }
    constexpr int kLongest = static_cast<int>(kLastErrorCapacity) - 1;
    // vsnprintf returns the uncut length: a 300-byte message gives 300, but 255 is stored and
    // returned.
    const int stored = wanted < kLongest ? wanted : kLongest;
    // The extra byte is the terminator, which vsnprintf writes even after cutting; older bytes may
    // remain beyond it.
    std::memcpy(lastErrorRecord, scratch, static_cast<std::size_t>(stored) + 1);
    return stored;
}

int recordError(const char *format, ...) {
    std::va_list args;
    va_start(args, format);
    // The count is held so that va_end runs before the return.
    const int stored = recordErrorV(format, args);
    va_end(args);
    return stored;
}

} // namespace periph
