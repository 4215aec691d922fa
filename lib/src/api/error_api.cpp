// SPDX-License-Identifier: MIT
// The error record's C functions: one record per thread, set by the call
// that failed (or by the caller, for a message of its own).
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "support/export.h"
#include "support/last_error.h"
#include "periph.h"

PERIPH_API void clearLastError(void) { periph::emptyLastError(); }

PERIPH_API int setLastError(const char *format, ...) {
    if (format == nullptr) {
        periph::lastErrorRecord[0] = '\0';
        return -1;
    }
    // Formatted into scratch space first: an argument may be the record
    // itself (setLastError("init: %s", getLastError())).
    char scratch[periph::kLastErrorCapacity];
    va_list args;
    va_start(args, format);
    const int wanted = std::vsnprintf(scratch, sizeof scratch, format, args);
    va_end(args);
    if (wanted < 0) {
        periph::lastErrorRecord[0] = '\0';
        return -1;
    }
    constexpr int kLongest = static_cast<int>(periph::kLastErrorCapacity) - 1;
    const int stored = wanted < kLongest ? wanted : kLongest;
    std::memcpy(periph::lastErrorRecord, scratch, static_cast<std::size_t>(stored) + 1);
    return stored;
}

PERIPH_API const char *getLastError(void) { return periph::lastErrorRecord; }
