// SPDX-License-Identifier: MIT
// The error record's C functions: one record per thread, set by the call
// that failed (or by the caller, for a message of its own).
#include <cstdarg>

#include "support/export.h"
#include "support/last_error.h"
#include "periph.h"

PERIPH_API void clearLastError(void) { periph::emptyLastError(); }

PERIPH_API int setLastError(const char *format, ...) {
    va_list args;
    va_start(args, format);
    const int stored = periph::recordErrorV(format, args);
    va_end(args);
    return stored;
}

PERIPH_API const char *getLastError(void) { return periph::lastErrorRecord; }
