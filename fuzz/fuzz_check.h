// SPDX-License-Identifier: MIT
// What the fuzz targets assert: a promise of the library's C API.
#pragma once

#include <cstdio>

#include "periph.h"

// A broken promise of the library: say which, then stop as a crash.
#define check(condition)                                                                                           \
    do {                                                                                                           \
        if (!(condition)) {                                                                                        \
            std::fprintf(stderr, "%s:%d: broken: %s (last error \"%s\")\n", __FILE__, __LINE__, #condition,        \
                         getLastError());                                                                          \
            __builtin_trap();                                                                                      \
        }                                                                                                          \
    } while (0)
